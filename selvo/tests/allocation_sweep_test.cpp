// Memory running out at each allocation in turn, in every function of the endpoint library
// that allocates: each run returns its value or its documented error, throws nothing and
// leaves nothing allocated.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "selvo/endpoint_config.hpp"
#include "test_support/address_space.hpp"
#include "test_support/allocation_sweep.hpp"
#include "test_support/at_once.hpp"
#include "test_support/error_facts.hpp"
#include "test_support/json.hpp"
#include "test_support/selvo_records.hpp"
#include "test_support/temp_dir.hpp"

namespace {

using test_support::error_facts;
using test_support::reader_facts;
using test_support::report_points;
using test_support::sweep_allocations;
using test_support::sweep_result;

// Every string longer than a string holds in itself, so that each needs memory of its own.
constexpr const char* full_endpoint = R"({
  "name": "an endpoint with a long name", "protocol": "http", "bind": "0.0.0.0:8080",
  "connect": "api.example.com:443", "timeout_ms": 2500,
  "security": {"mode": "tls", "verify": "peer", "peer_name": "api.example.com",
               "ca_file": "/etc/ssl/certs/ca.pem", "certificate_chain_file": "/etc/chain.pem",
               "private_key_file": "/etc/private/key.pem"},
  "http": {"max_body_size": 1024},
  "udp": {"resend_interval_ms": 10, "max_in_flight": 8, "session_timeout_ms": 900}})";

// Each row is run once with memory to spare and then swept against that outcome. An error row such
// as timeout_ms 0 therefore passes with its usual error or with the shortage error, and with
// nothing else.
TEST(AllocationSweep, Readers) {
  const boost::json::value endpoint = test_support::json(full_endpoint);
  const boost::json::value list = test_support::json(std::string(R"({"endpoints": [)") +
                                                     full_endpoint + "," + full_endpoint + "]}");
  const boost::json::value unknown_key =
      test_support::json(R"({"name": "x", "a key that no endpoint has": 1})");
  const boost::json::value bad_rule = test_support::json(R"({"name": "x", "timeout_ms": 0})");
  const selvo::endpoint_config unnamed{};
  const error_facts shortage[] = {reader_facts("selvo", "out of memory", 2)};
  const struct {
    const char* name;
    // success_or_error turns results of different value types into result<void>, so that one table
    // can hold every row. The parsed value is lost on the way, which is why the record gets its
    // own sweep after the loop.
    std::function<corvex::result<void>()> call;
  } rows[] = {
      {"validate, no name", [&] { return selvo::validate(unnamed); }},
      {"parse_endpoint_config, every key",
       [&] { return test_support::success_or_error(selvo::parse_endpoint_config(endpoint)); }},
      {"parse_endpoint_config, an unknown key",
       [&] { return test_support::success_or_error(selvo::parse_endpoint_config(unknown_key)); }},
      {"parse_endpoint_config, a broken rule",
       [&] { return test_support::success_or_error(selvo::parse_endpoint_config(bad_rule)); }},
      {"parse_endpoint_configs, two endpoints",
       [&] { return test_support::success_or_error(selvo::parse_endpoint_configs(list)); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Taken before the sweep, while allocations still succeed; the table itself does not say which
    // rows end in an error.
    const corvex::result<void> expected = row.call();
    report_points(row.name, sweep_result(row.call, expected, shortage).points);
  }

  // Here the value is compared too, so a run that reports success with a half-filled record fails.
  const corvex::result<selvo::endpoint_config> read = selvo::parse_endpoint_config(endpoint);
  ASSERT_TRUE(read.has_value());
  report_points(
      "parse_endpoint_config, the record",
      sweep_result([&] { return selvo::parse_endpoint_config(endpoint); }, read, shortage).points);
}

class AllocationSweepFiles : public test_support::temp_dir_test {};

TEST_F(AllocationSweepFiles, LoadEndpointConfigs) {
  // Written before the sweep, so that only the loader's own allocations are made to fail.
  const std::string path =
      write_file("endpoints.json", std::string(R"({"endpoints": [)") + full_endpoint + "]}");
  // The loader has two documented answers to a shortage, the size message and the general one, and
  // the sweep accepts either.
  const error_facts shortage[] = {
      reader_facts("selvo", "config file is too large to load", 2),
      reader_facts("selvo", "out of memory", 2),
  };
  const corvex::result<std::vector<selvo::endpoint_config>> expected =
      selvo::load_endpoint_configs(path);
  // Without this stop, a load that fails for an ordinary reason would become the expected outcome,
  // and the sweep would pass without a list ever being read.
  ASSERT_TRUE(expected.has_value());
  report_points(
      "load_endpoint_configs",
      sweep_result([&] { return selvo::load_endpoint_configs(path); }, expected, shortage).points);
}

// A writer whose memory runs out gives a null value; every other outcome is the whole object.
TEST(AllocationSweep, Writers) {
  const corvex::result<selvo::endpoint_config> read =
      selvo::parse_endpoint_config(test_support::json(full_endpoint));
  ASSERT_TRUE(read.has_value());
  const selvo::endpoint_config& endpoint = *read;
  const std::vector<selvo::endpoint_config> endpoints{endpoint, endpoint};
  const struct {
    const char* name;
    std::function<boost::json::value()> call;
  } rows[] = {
      {"to_json, udp", [&] { return selvo::to_json(endpoint.udp); }},
      {"to_json, http", [&] { return selvo::to_json(endpoint.http); }},
      {"to_json, security", [&] { return selvo::to_json(endpoint.security); }},
      {"to_json, endpoint", [&] { return selvo::to_json(endpoint); }},
      {"to_json, list", [&] { return selvo::to_json(endpoints); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const boost::json::value whole = row.call();
    report_points(row.name,
                  sweep_allocations(row.call, [&](const boost::json::value& got, bool failed) {
                    // The whole value is accepted even in a run where an allocation failed.
                    // Anything else needs both a failed allocation and null, so an object with one
                    // member left out is reported.
                    if (got == whole) return;
                    EXPECT_TRUE(failed);
                    EXPECT_TRUE(got.is_null()) << got;
                  }));
  }
}

// What the loader returns is an ordinary value: many threads copy, write and read the same
// const result at once (the records' handles counted from every thread), and ThreadSanitizer
// sees no race.
TEST_F(AllocationSweepFiles, SharedLoadEndpointConfigs) {
  const std::string path =
      write_file("endpoints.json", std::string(R"({"endpoints": [)") + full_endpoint + "]}");
  corvex::result<std::vector<selvo::endpoint_config>> read = selvo::load_endpoint_configs(path);
  ASSERT_TRUE(read.has_value());
  // The parser has no key for handle, so the test puts a shared_ptr in by hand. Without it the
  // copies below would not touch a shared reference count, and the count at the end would show
  // nothing.
  read->front().security.handle = std::make_shared<int>(7);
  const corvex::result<std::vector<selvo::endpoint_config>>& loaded = read;
  const std::string written = boost::json::serialize(selvo::to_json(*loaded));
  test_support::at_once(8, [&](std::size_t) {
    for (int round = 0; round < 50; ++round) {
      // Each round takes a reference on the handle and drops it at the end of the loop body, while
      // other threads do the same: 8 calls of 50 rounds make 400 copies.
      const corvex::result<std::vector<selvo::endpoint_config>> copy = loaded;
      EXPECT_EQ(copy, loaded);
      EXPECT_EQ(boost::json::serialize(selvo::to_json(*loaded)), written);
      EXPECT_EQ(loaded->front().timeout_ms.count(), 2500);
    }
  });
  // The count is back to the one owner in read once every copy is gone. use_count is only exact
  // with no other thread at work, so this has to stay after at_once.
  EXPECT_EQ(loaded->front().security.handle.use_count(), 1);
}

// The cases as they were first found: memory really running out, under a bound on the address
// space, with a document of 16 MiB made before it.
TEST(AddressSpaceBound, AHugeUnknownKey) {
  const std::string unavailable = test_support::address_space_bound_unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  // The key is 16,777,216 characters long, and the message for an unknown key repeats the key, so
  // the full error text needs a block of about that size.
  const std::string endpoint =
      R"({"name": "x", ")" + std::string(std::size_t{16} << 20, 'k') + R"(": 1})";
  const boost::json::value one = test_support::json(endpoint);
  const boost::json::value list = test_support::json(R"({"endpoints": [)" + endpoint + "]}");
  // Declared outside the block, so that the results outlive the limit and the assertions, which
  // may allocate, run after it is gone.
  std::optional<corvex::result<selvo::endpoint_config>> read_one;
  std::optional<corvex::result<std::vector<selvo::endpoint_config>>> read_list;
  {
    // 4 MiB above what is in use already: room for small allocations, but not for a fresh copy of
    // the 16 MiB key.
    const test_support::address_space_limit bound(test_support::address_space_in_use() +
                                                  (std::size_t{4} << 20));
    read_one.emplace(selvo::parse_endpoint_config(one));
    read_list.emplace(selvo::parse_endpoint_configs(list));
  }
  const error_facts shortage = reader_facts("selvo", "out of memory", 2);
  ASSERT_FALSE(read_one->has_value());
  EXPECT_EQ(test_support::facts_of(read_one->error()), shortage);
  ASSERT_FALSE(read_list->has_value());
  EXPECT_EQ(test_support::facts_of(read_list->error()), shortage);
}

}  // namespace
