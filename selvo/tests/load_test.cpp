/*
 * Exercises selvo::load_endpoint_configs with real files and compares either the loaded records or
 * the exact error. JSON text is written through the temp-dir fixture and the returned path goes to
 * the loader, so reading, parsing and the record checks run as one chain. The last two tests also
 * cap the address space around the call, and there the order matters: the input is prepared first,
 * then the cap is set, then the loader runs under it.
 */
#include "selvo/endpoint_config.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corvex/json_config.hpp"
#include "test_support/address_space.hpp"
#include "test_support/selvo_records.hpp"
#include "test_support/temp_dir.hpp"

namespace {

using selvo::endpoint_config;
using test_support::named;
using test_support::reader_error;

class LoadEndpoints : public test_support::temp_dir_test {};

TEST_F(LoadEndpoints, EmptyPath) {
  const auto loaded = selvo::load_endpoint_configs("");
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), reader_error("config path must not be empty"));
}

TEST_F(LoadEndpoints, MissingFileHasTheNotFoundCode) {
  const auto loaded = selvo::load_endpoint_configs((dir() / "absent.json").string());
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), reader_error("config file not found", 2));
}

// A row expects either an error or records. Failing rows stop after message and leave expected at
// its default; the empty array row does the same with an empty message, which makes it mean a
// successful load of no records.
struct file_case {
  const char* name;
  std::string_view text;
  std::string_view message;  // empty: the file reads as `expected`
  std::vector<endpoint_config> expected = {};
};

TEST_F(LoadEndpoints, FileText) {
  const file_case cases[] = {
      {"valid document",
       R"({
  "endpoints": [
    {"name": "portal", "protocol": "http", "bind": "0.0.0.0:80"},
    {"name": "cloud", "connect": "cloud.example.com:443", "timeout_ms": 8000,
     "security": {"mode": "tls", "verify": "peer", "ca_file": "/etc/ca.pem"}}
  ]
}
)",
       "",
       {named("portal",
              [](endpoint_config& e) {
                e.protocol = selvo::protocol::http;
                e.bind = "0.0.0.0:80";
              }),
        named("cloud",
              [](endpoint_config& e) {
                e.connect = "cloud.example.com:443";
                e.timeout_ms = std::chrono::milliseconds(8000);
                e.security.mode = selvo::security_mode::tls;
                e.security.verify = selvo::verify_mode::peer;
                e.security.ca_file = "/etc/ca.pem";
              })}},
      {"empty array", R"({"endpoints":[]})", ""},
      {"empty file", "", "incomplete JSON"},
      {"cut short", R"({"endpoints":[)", "incomplete JSON"},
      {"text after the document", R"({"endpoints":[]} {})", "extra data"},
      {"comment", "// endpoints\n{\"endpoints\":[]}", "syntax error"},
      {"trailing comma", R"({"endpoints":[],})", "syntax error"},
      {"invalid UTF-8", "{\"endpoints\":[{\"name\":\"\xff\"}]}", "syntax error"},
      {"root is an array", R"([])", "config root must be an object"},
      {"an endpoint fails", R"({"endpoints":[{"name":"a","udp":{"max_in_flight":4294967296}}]})",
       "max_in_flight is out of range"},
  };
  for (const file_case& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string path = write_file("endpoints.json", row.text);
    test_support::expect_outcome(selvo::load_endpoint_configs(path), row.message, row.expected);
  }
}

TEST_F(LoadEndpoints, MissingArrayKeepsItsOwnLocation) {
  // {} is valid JSON with an object root, so reading and parsing succeed and the failure comes
  // from the record step. The error must still name parse_endpoint_configs, which holds only if
  // the loader passes that location on.
  const auto loaded = selvo::load_endpoint_configs(write_file("empty.json", "{}"));
  ASSERT_FALSE(loaded.has_value());
  test_support::expect_library_error(loaded.error(), "parse_endpoint_configs",
                                     "config endpoints array is required");
}

// A file far larger than memory, or larger than a string can hold, is one the library cannot
// load.
TEST_F(LoadEndpoints, FileTooLargeForMemory) {
  for (const test_support::too_large_size& row : test_support::too_large_sizes()) {
    SCOPED_TRACE(row.name);
    const std::string path = too_large_file(row);
    if (path.empty()) continue;
    // The braces make 16 a 64-bit value before the shift; the result is 16 GiB, 17179869184 bytes,
    // which a 32-bit int could not hold.
    const test_support::address_space_limit bound(std::uint64_t{16} << 30);
    const auto loaded = selvo::load_endpoint_configs(path);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), reader_error("config file is too large to load", 2));
  }
}

// A file that is read and parsed under the bound (checked first) and then fails at its
// records: too large when the records of 100 000 endpoints do not fit, and at its first element
// when a million of them are wrong, since nothing is asked for before an element is read.
TEST_F(LoadEndpoints, MemoryForTheRecords) {
  const std::string unavailable = test_support::address_space_bound_unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  constexpr std::uint64_t mib = std::uint64_t{1} << 20;
  const struct {
    const char* name;
    std::string text;
    // Bytes allowed on top of what the process already uses when the row runs. Both texts are
    // built with the table, so they count as already in use.
    std::uint64_t headroom;
    corvex::error expected;
  } rows[] = {
      {"100 000 endpoints in 40 MiB", test_support::endpoint_list(100000, R"({"name": "a"})"),
       40 * mib, reader_error("config file is too large to load", 2)},
      {"a million numbers in 128 MiB", test_support::endpoint_list(1000000, "0"), 128 * mib,
       reader_error("endpoint must be an object")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = write_file("list.json", row.text);
    // The lambda confines the cap to the two calls, so the assertions and the next row's file
    // write run without it.
    const auto [parsed, loaded] = [&] {
      const test_support::address_space_limit bound(test_support::address_space_in_use() +
                                                    row.headroom);
      // Only the bool is kept: the parsed value is destroyed at the end of this statement, so it
      // does not hold memory while the loader runs.
      const bool fits = corvex::json_config::load_value(path, {.category = "test"}).has_value();
      return std::pair(fits, selvo::load_endpoint_configs(path));
    }();
    // Without this check a cap too small even for parsing could give the same too-large message,
    // and the first row would pass without reaching its records.
    ASSERT_TRUE(parsed) << "the bound leaves too little to parse the file";
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), row.expected);
  }
}

}  // namespace
