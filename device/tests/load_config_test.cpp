#include "vitrine/config.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corvex/read_file.hpp"
#include "test_support/address_space.hpp"
#include "test_support/device_records.hpp"
#include "test_support/error_facts.hpp"
#include "test_support/fifo.hpp"
#include "test_support/json.hpp"
#include "test_support/temp_dir.hpp"

namespace vitrine {
namespace {

using test_support::config_invalid;
using test_support::endpoint_invalid;
using test_support::error_facts;
using test_support::facts_of;
using test_support::foundation_invalid;
using test_support::open_failed;

class LoadConfig : public test_support::temp_dir_test {};

std::string nested_arrays(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST_F(LoadConfig, EmptyPath) {
  const auto loaded = load_config("");
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(facts_of(loaded.error()), config_invalid("config path must not be empty"));
}

TEST_F(LoadConfig, FilesThatCannotBeOpened) {
  const std::string regular = write_file("regular.json", "{}");
  const std::vector<std::string> paths = {
      (dir() / "missing.json").string(),
      dir().string(),           // opens, then the read fails
      regular + "/inner.json",  // a path through a regular file
      (dir() / " spaced name\t.json").string(),
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const auto loaded = load_config(path);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(facts_of(loaded.error()), open_failed(path));
  }
}

TEST_F(LoadConfig, TextThatIsNotOneJsonValue) {
  struct row {
    const char* name;
    std::string text;
    const char* message;
  };
  const std::vector<row> rows = {
      {"empty file", "", "config JSON parse failed: incomplete JSON"},
      {"white space only", " \n\t\r\n", "config JSON parse failed: incomplete JSON"},
      {"cut short", R"({"runtime": {)", "config JSON parse failed: incomplete JSON"},
      {"text after the value", "{} x", "config JSON parse failed: extra data"},
      {"two values", "{}{}", "config JSON parse failed: extra data"},
      {"comment", "// device\n{}", "config JSON parse failed: syntax error"},
      {"trailing comma", R"({"wifi": {"interface": "wlan0",}})",
       "config JSON parse failed: syntax error"},
      {"invalid UTF-8", "{\"wifi\": {\"interface\": \"wl\xff\"}}",
       "config JSON parse failed: syntax error"},
      {"NaN literal", R"({"cache": {"max_bytes": NaN}})", "config JSON parse failed: syntax error"},
      {"33 levels", nested_arrays(33), "config JSON parse failed: too deep"},
      {"exponent overflow", "1e999999999999999999", "config JSON parse failed: exponent overflow"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto loaded = load_config(write_file("config.json", r.text));
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(facts_of(loaded.error()), config_invalid(r.message));
  }
}

TEST_F(LoadConfig, ParsedDocumentGoesToTheSectionReaders) {
  struct row {
    const char* name;
    std::string text;
    error_facts expected;
  };
  const std::vector<row> rows = {
      {"array root", "[]", config_invalid("config must be an object")},
      {"32 levels parse", nested_arrays(32), config_invalid("config must be an object")},
      {"foundation error unchanged", R"({"corvex": null})",
       foundation_invalid("config root must be an object")},
      {"endpoint error unchanged", R"({"portal": {"endpoint": {"name": "p", "bind": 1}}})",
       endpoint_invalid("bind must be a string")},
      {"device section error unchanged", R"({"cache": {"max_bytes": 0}})",
       config_invalid("max_bytes is below the minimum")},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto loaded = load_config(write_file("config.json", r.text));
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(facts_of(loaded.error()), r.expected);
  }
}

TEST_F(LoadConfig, EmptyObjectGivesTheDefaults) {
  const auto loaded = load_config(write_file("config.json", " {}\n"));
  ASSERT_TRUE(loaded.has_value()) << loaded.error().describe();
  test_support::expect_config(*loaded, config{});
}

TEST_F(LoadConfig, LargeFileIsReadWhole) {
  // Far beyond any single read, so that the text must grow in several steps.
  const std::string padding(1 << 20, ' ');
  const std::string path = write_file(
      "config.json", "{" + padding + R"("wifi": {"interface": "wlan7"})" + padding + "}");
  const auto loaded = load_config(path);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().describe();
  EXPECT_EQ(loaded->wifi.interface, "wlan7");
}

// A document that fits can still leave too little memory for the records made from it: a
// path of a million components, whose record holds each one apart. The bound lets the file be
// read and parsed (checked first), not the records be made.
TEST_F(LoadConfig, MemoryRunsOutInTheReaders) {
  const std::string unavailable = test_support::address_space_bound_unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  std::string components;
  for (int i = 0; i < 1000000; ++i) components += "a/";
  const std::string path =
      write_file("config.json", R"({"runtime": {"assets_path": ")" + components + R"("}})");
  const auto [parsed, loaded] = [&] {
    const test_support::address_space_limit bound(test_support::address_space_in_use() +
                                                  (std::uint64_t{24} << 20));
    const bool fits = corvex::read_json_file(path).has_value();
    return std::pair(fits, load_config(path));
  }();
  ASSERT_TRUE(parsed) << "the bound leaves too little to parse the file";
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(facts_of(loaded.error()), test_support::too_large(path));
}

// The message of an unknown key of 4 MiB in the foundation's section holds the whole key, about
// what the parse needed once the text is released: the bound climbs (see
// test_support::climb_address_space) until the key is reported, and wherever memory runs out on
// the way the load reports the file as too large to load.
TEST_F(LoadConfig, MemoryRunsOutAnywhereInTheLoad) {
  const std::string unavailable = test_support::address_space_bound_unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  constexpr std::size_t key_size = std::size_t{4} << 20;
  const std::string key(key_size, 'k');
  const std::string path = write_file("config.json", R"({"corvex": {")" + key + R"(": 1}})");
  // Under the bound the attempt only loads and looks at the message, which allocates nothing;
  // the outcomes are compared once the bound is lifted.
  std::optional<corvex::error> too_large;
  std::optional<corvex::result<config>> loaded;
  const bool reported =
      test_support::climb_address_space(key_size / 2, key_size * 16, key_size / 32, [&] {
        loaded.emplace(load_config(path));
        if (!*loaded && loaded->error().message().starts_with("config file is too large to load")) {
          if (!too_large) too_large.emplace(std::move(*loaded).error());
          return false;
        }
        return true;
      });
  const bool ran_out = too_large.has_value();
  if (too_large) {
    EXPECT_EQ(facts_of(*too_large), test_support::too_large(path));
  }
  if (reported) {
    ASSERT_TRUE(loaded.has_value());
    ASSERT_FALSE(loaded->has_value());
    EXPECT_EQ(std::string(loaded->error().message()), "config root has unknown key: " + key);
  }
  EXPECT_TRUE(ran_out) << "the first bound leaves enough to load the file";
  EXPECT_TRUE(reported) << "the last bound leaves too little to load the file";
}

// A FIFO has no size to read ahead of time: a text many times the first read must grow.
TEST_F(LoadConfig, LargeFifoIsReadWhole) {
  const std::string path = make_fifo("fifo");
  const std::string padding(200 << 10, ' ');
  const auto loaded = [&] {
    const test_support::fifo_writer writer(path,
                                           "{" + padding + R"("wifi": {"interface": "wlan7"}})");
    return load_config(path);
  }();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().describe();
  EXPECT_EQ(loaded->wifi.interface, "wlan7");
}

TEST_F(LoadConfig, SameFileTwiceGivesEqualResults) {
  const std::string path = write_file("config.json", R"({"display": {"layout": "2-up"}})");
  const auto first = load_config(path);
  const auto second = load_config(path);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(*first, *second);
}

// What examples/vitrine-non-defaults.json sets, key by key.
config example_config() {
  using namespace std::chrono_literals;
  config c;
  c.corvex = {{corvex::log_level::info}, {true, true, true, true}};
  c.runtime = {hardware_mode::real, false, "/usr/share/product-vitrine",
               "/run/product-vitrine/heartbeat.json"};
  c.database = {"/var/lib/product-vitrine/vitrine.db", "/usr/share/product-vitrine/migrations"};
  c.cloud = {selvo::endpoint_config{"product-vitrine-api",
                                    selvo::protocol::http,
                                    "",
                                    "eu.api.product-vitrine.example:443",
                                    8000ms,
                                    {selvo::security_mode::tls,
                                     selvo::verify_mode::peer,
                                     "eu.api.product-vitrine.example",
                                     "/etc/ssl/certs/ca-certificates.crt",
                                     "/var/lib/product-vitrine/device-chain.pem",
                                     "/var/lib/product-vitrine/device-key.pem",
                                     {}},
                                    {8388608},
                                    {100ms, 32, 10000ms}},
             "/var/lib/product-vitrine/device-id", "/var/lib/product-vitrine/pairing-token"};
  c.portal = {true,
              selvo::endpoint_config{
                  "setup-portal",
                  selvo::protocol::http,
                  "192.168.4.1:80",
                  "",
                  3000ms,
                  {selvo::security_mode::none, selvo::verify_mode::defaulted, "", "", "", "", {}},
                  {1048576},
                  {50ms, 64, 5000ms}},
              "Ostra Vitrine Setup 4F2A", "harbour-lantern-27"};
  c.wifi = {"networkmanager", "wlan1"};
  c.cache = {"/var/lib/product-vitrine/media", "/var/cache/product-vitrine/rendered", 4294967296};
  c.display = {orientation::landscape, layout_mode::two_up, false, true, 16, 8, 30, 24,
               "/mnt/photopainter"};
  return c;
}

TEST(ExampleConfig, LoadsWithEveryKeySet) {
  const auto loaded = load_config(test_support::source_path("examples/vitrine-non-defaults.json"));
  ASSERT_TRUE(loaded.has_value()) << loaded.error().describe();
  test_support::expect_config(*loaded, example_config());
}

// Key for key what the writer writes, so that a key added to the configuration and not to the
// example shows here.
TEST(ExampleConfig, IsWhatTheWriterWrites) {
  std::ifstream in(test_support::source_path("examples/vitrine-non-defaults.json"));
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(test_support::json(text), boost::json::value(to_json(example_config())));
}

}  // namespace
}  // namespace vitrine
