/*
 * Checks that the endpoint parser reports errors in a fixed order that does not depend on where
 * keys stand in the text. A table lists, for each kind of object, its checks in the order they
 * must happen, each with a wrong value and the message it causes, and a shared helper runs the
 * parser on documents made from it. Two further tests cover the order of array elements, one of
 * them with little memory to spare.
 */
#include "selvo/endpoint_config.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/address_space.hpp"
#include "test_support/json.hpp"
#include "test_support/read_order.hpp"
#include "test_support/selvo_records.hpp"

namespace {

using test_support::object_reads;
using test_support::read_step;
using test_support::unknown_key;
using test_support::wrong;

// An object inside the one endpoint of a list.
object_reads in_endpoint(std::string key, std::vector<read_step> steps) {
  // For http the pieces join to {"endpoints": [{"name": "e", "http": followed by the object and
  // }]}. The endpoint needs its name, as a missing one is reported before any nested object is
  // read.
  return {.name = "endpoint " + key,
          .category = "selvo",
          .before = R"({"endpoints": [{"name": "e", ")" + key + R"(": )",
          .after = "}]}",
          .steps = std::move(steps)};
}

TEST(ReadOrder, EarlierReadWinsWhateverTheOrderOfKeys) {
  // The sequence of steps is the expected order, so a changed read order in the parser needs the
  // same change here. Strings and objects use 5 as the wrong value; for the integers 5 would be
  // valid, so they use 0.
  const std::vector<object_reads> objects = {
      {.name = "document",
       .category = "selvo",
       .steps = {unknown_key("config root"),
                 wrong("endpoints", "5", "config endpoints array is required")}},
      {.name = "endpoint",
       .category = "selvo",
       .before = R"({"endpoints": [)",
       .after = "]}",
       .steps = {unknown_key("endpoint"), wrong("name", "5", "endpoint name is required"),
                 wrong("protocol", "5", "protocol must be a string"),
                 wrong("bind", "5", "bind must be a string"),
                 wrong("connect", "5", "connect must be a string"),
                 wrong("timeout_ms", "0", "timeout_ms must be positive"),
                 wrong("security", "5", "endpoint security must be an object"),
                 wrong("http", "5", "endpoint http must be an object"),
                 wrong("udp", "5", "endpoint udp must be an object")},
       .valid_members = R"("name": "e", )"},
      in_endpoint("security",
                  {unknown_key("endpoint security"), wrong("mode", "5", "mode must be a string"),
                   wrong("verify", "5", "verify must be a string"),
                   wrong("peer_name", "5", "peer_name must be a string"),
                   wrong("ca_file", "5", "ca_file must be a string"),
                   wrong("certificate_chain_file", "5", "certificate_chain_file must be a string"),
                   wrong("private_key_file", "5", "private_key_file must be a string")}),
      in_endpoint("http", {unknown_key("endpoint http"),
                           wrong("max_body_size", "0", "max_body_size must be positive")}),
      in_endpoint("udp", {unknown_key("endpoint udp"),
                          wrong("resend_interval_ms", "0", "resend_interval_ms must be positive"),
                          wrong("max_in_flight", "0", "max_in_flight must be positive"),
                          wrong("session_timeout_ms", "0", "session_timeout_ms must be positive")}),
  };
  test_support::expect_earlier_reads_win(objects, [](const boost::json::value& document) {
    return selvo::parse_endpoint_configs(document);
  });
}

// Endpoints are read in array order: of two wrong ones, the first one's error is reported.
TEST(ReadOrder, FirstWrongEndpointWins) {
  // The three elements are good, empty-named and wrongly typed. The third would give "endpoint
  // name is required", so the message shows which element was reached first.
  const auto read = selvo::parse_endpoint_configs(
      test_support::json(R"({"endpoints": [{"name": "a"}, {"name": ""}, {"name": 5}]})"));
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), test_support::reader_error("endpoint name must not be empty"));
}

// However long the list, its first wrong element wins: with memory for a few records only, a
// million numbers fail at the first, as records for all of them are not asked for up front.
TEST(ReadOrder, FirstWrongEndpointWinsInALongList) {
  const std::string unavailable = test_support::address_space_bound_unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  // Parsed before the cap is set, so the document counts as memory in use and not against the
  // headroom.
  const boost::json::value document = test_support::json(test_support::endpoint_list(1000000, "0"));
  const auto read = [&] {
    // 16 MiB is 16777216 bytes, under 17 bytes for each of the million elements: far too little to
    // reserve a record for each. The cap ends with the lambda, before the assertions run.
    const test_support::address_space_limit bound(test_support::address_space_in_use() +
                                                  (std::uint64_t{16} << 20));
    return selvo::parse_endpoint_configs(document);
  }();
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), test_support::reader_error("endpoint must be an object"));
}

}  // namespace
