#include "vitrine/config.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "corvex/config.hpp"
#include "corvex/read_file.hpp"
#include "selvo/endpoint_config.hpp"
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

// The base class supplies the temporary directory and the helpers that make files and FIFOs in it.
class LoadConfig : public test_support::temp_dir_test {};

// Gives depth opening brackets and then as many closing ones: 2 gives "[[]]". The depth must not
// be negative, since the cast would turn it into a huge length.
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
  // The paths fail at different points, yet all must give the same kind of error, with the path
  // exactly as passed, spaces and tab included.
  const std::vector<std::string> paths = {
      (dir() / "missing.json").string(),
      dir().string(),           // opens, then the read fails
      regular + "/inner.json",  // a path through a regular file
      (dir() / " spaced name\t.json").string(),
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const auto loaded = load_config(path);
    // A failed ASSERT leaves the whole test, not just this row, so that error() is not read from a
    // result that holds a value.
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
  // The 33-level row pairs with the 32-level row of the next test: together they pin the deepest
  // nesting accepted at 32.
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
  // Each text parses, so the error must come from a reader. The 32 nested arrays get past the
  // parser and fail only because the root is not an object.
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
  // The one setting sits between two runs of 1 MiB of spaces and the closing brace comes last, so
  // a read that stops early cannot parse.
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
  // Two bytes a turn make a path of 2,000,000 characters: small as text, but a million separate
  // components once it is held as a path.
  for (int i = 0; i < 1000000; ++i) components += "a/";
  const std::string path =
      write_file("config.json", R"({"runtime": {"assets_path": ")" + components + R"("}})");
  // The bound lives only inside the lambda, so the checks and their messages run after it has
  // gone.
  const auto [parsed, loaded] = [&] {
    // The bound is what the process uses now plus 24 MiB, so it must be taken after the strings
    // above are built.
    const test_support::address_space_limit bound(test_support::address_space_in_use() +
                                                  (std::uint64_t{24} << 20));
    // Only the yes or no is kept: the parsed document is destroyed at the end of this statement,
    // so it takes no memory from the load that follows.
    const bool fits = corvex::read_json_file(path).has_value();
    return std::pair(fits, load_config(path));
  }();
  // Without this check, a failure in reading or parsing could pass for one in the readers, as the
  // error looks the same.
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
  // 200 KiB of spaces, 204,800 bytes, ahead of the only setting.
  const std::string padding(200 << 10, ' ');
  const auto loaded = [&] {
    // The writer must exist before the load opens the FIFO and stay until it has finished reading;
    // it is destroyed only after the returned result has been made.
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
  // Compares whole configurations, so a field left out of operator== would go unnoticed here.
  EXPECT_EQ(*first, *second);
}

// What examples/vitrine-non-defaults.json sets, key by key.
config example_config() {
  using namespace std::chrono_literals;
  return config{
      .corvex = {.logging = {.level = corvex::log_level::warn},
                 .errors = {.include_category = false,
                            .include_code = false,
                            .include_message = false,
                            .include_location = false}},
      .runtime = {.hardware = hardware_mode::real,
                  .exit_after_startup = true,
                  .assets_path = "/opt/product-vitrine/assets",
                  .heartbeat_path = "/run/product-vitrine/alive"},
      .database = {.path = "/var/lib/product-vitrine/frames.db",
                   .migrations_path = "/opt/product-vitrine/sql"},
      .cloud = {.endpoint = {.name = "cloud-eu1",
                             .protocol = selvo::protocol::udp,
                             .bind = "0.0.0.0:0",
                             .connect = "eu.product-vitrine.example:443",
                             .timeout_ms = 8000ms,
                             .security = {.mode = selvo::security_mode::dtls,
                                          .verify = selvo::verify_mode::defaulted,
                                          .peer_name = "eu.product-vitrine.example",
                                          .ca_file = "/etc/ssl/cloud-ca.pem",
                                          .certificate_chain_file =
                                              "/var/lib/product-vitrine/chain.pem",
                                          .private_key_file = "/var/lib/product-vitrine/key.pem"},
                             .http = {.max_body_size = 8388608},
                             .udp = {.resend_interval_ms = 100ms,
                                     .max_in_flight = 32,
                                     .session_timeout_ms = 10000ms}},
                .device_id_path = "/var/lib/product-vitrine/device.id",
                .pairing_token_path = "/var/lib/product-vitrine/pairing.token"},
      .portal = {.enabled = false,
                 .endpoint = {.name = "portal",
                              .protocol = selvo::protocol::udp,
                              .bind = "192.168.4.1:443",
                              .connect = "192.168.4.2:443",
                              .timeout_ms = 3000ms,
                              .security = {.mode = selvo::security_mode::dtls,
                                           .verify = selvo::verify_mode::peer,
                                           .peer_name = "setup.local",
                                           .ca_file = "/etc/ssl/portal-ca.pem",
                                           .certificate_chain_file = "/etc/ssl/portal.pem",
                                           .private_key_file = "/etc/ssl/portal.key"},
                              .http = {.max_body_size = 1048576},
                              .udp = {.resend_interval_ms = 25ms,
                                      .max_in_flight = 16,
                                      .session_timeout_ms = 2500ms}},
                 .setup_ssid = "Ostra Vitrine 4F2A",
                 .setup_passphrase = "harbour-lantern-27"},
      .wifi = {.manager = "networkmanager", .interface = "wlan1"},
      .cache = {.media_path = "/srv/product-vitrine/media",
                .rendered_path = "/var/cache/product-vitrine/rendered",
                .max_bytes = 4294967296},
      .display = {.orientation = orientation::landscape,
                  .layout = layout_mode::two_up,
                  .randomize = false,
                  .dither = false,
                  .gutter_pixels = 16,
                  .margin_pixels = 8,
                  .sync_interval_minutes = 30,
                  .frames_to_publish = 24,
                  .photopainter_path = "/mnt/painter"},
  };
}

boost::json::value example_document() {
  std::ifstream in(test_support::source_path("examples/vitrine-non-defaults.json"));
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return test_support::json(text);
}

// A plain TEST, since it reads a file of the source tree and needs no temporary directory.
TEST(ExampleConfig, LoadsWithEveryKeySet) {
  const auto loaded = load_config(test_support::source_path("examples/vitrine-non-defaults.json"));
  ASSERT_TRUE(loaded.has_value()) << loaded.error().describe();
  test_support::expect_config(*loaded, example_config());
}

// Key for key what the writer writes, so that a key added to the configuration and not to the
// example shows here.
TEST(ExampleConfig, IsWhatTheWriterWrites) {
  EXPECT_EQ(example_document(), boost::json::value(to_json(example_config())));
}

// The values of the keys under `object`, at any depth, by dotted name ("cloud.endpoint.name").
using leaves = std::map<std::string, boost::json::value>;

void collect_leaves(const boost::json::object& object, const std::string& prefix, leaves& out) {
  for (const auto& [key, value] : object) {
    const std::string name = prefix + std::string(key);
    if (const boost::json::object* inner = value.if_object()) {
      collect_leaves(*inner, name + ".", out);
    } else {
      out.emplace(name, value);
    }
  }
}

leaves leaves_of(const boost::json::value& document) {
  leaves out;
  if (const boost::json::object* root = document.if_object()) collect_leaves(*root, "", out);
  return out;
}

// The only key whose one accepted value is its default.
constexpr std::string_view wifi_manager = "wifi.manager";
// The one endpoint key held to the section's default alone: the only value unlike both its
// defaults, "none", switches off checking the cloud's certificate, which an example that a
// device may copy must not do; "defaulted" is unlike the section's "peer".
constexpr std::string_view cloud_verify = "cloud.endpoint.security.verify";

// The defaults a key of the file can hold: the writer's output of the default configuration,
// and for the endpoints' keys also the endpoint library's own defaults, which a key left out of
// an endpoint object takes.
struct default_leaves {
  leaves configuration = leaves_of(boost::json::value(to_json(config{})));
  leaves endpoint_library = [] {
    leaves out;
    const boost::json::value endpoint = selvo::to_json(selvo::endpoint_config{});
    collect_leaves(endpoint.as_object(), "cloud.endpoint.", out);
    collect_leaves(endpoint.as_object(), "portal.endpoint.", out);
    return out;
  }();

  // The defaults of `key`, one or two.
  std::vector<boost::json::value> of(const std::string& key) const {
    std::vector<boost::json::value> values{configuration.at(key)};
    if (const auto library = endpoint_library.find(key);
        library != endpoint_library.end() && key != cloud_verify) {
      values.push_back(library->second);
    }
    return values;
  }
};

// What keeps `document` from setting every key to a value other than its default, one line per
// key: a key of the configuration that it leaves out or sets to one of its defaults; a key that
// is none of the configuration's.
std::vector<std::string> unlike_the_defaults_faults(const boost::json::value& document) {
  const default_leaves defaults;
  const leaves set = leaves_of(document);
  std::vector<std::string> faults;
  for (const auto& entry : defaults.configuration) {
    const std::string& key = entry.first;
    const auto in_document = set.find(key);
    if (in_document == set.end()) {
      faults.push_back(key + " is missing");
      continue;
    }
    const std::vector<boost::json::value> values = defaults.of(key);
    if (key != wifi_manager && std::ranges::find(values, in_document->second) != values.end()) {
      faults.push_back(key + " holds its default " + boost::json::serialize(in_document->second));
    }
  }
  for (const auto& entry : set) {
    if (!defaults.configuration.contains(entry.first)) {
      faults.push_back(entry.first + " is not a key");
    }
  }
  return faults;
}

// The object that holds `key` in `document`, and the key's last part.
std::pair<boost::json::object*, std::string> place_of(boost::json::value& document,
                                                      std::string_view key) {
  boost::json::object* object = &document.as_object();
  for (std::size_t dot; (dot = key.find('.')) != std::string_view::npos;
       key.remove_prefix(dot + 1)) {
    object = &object->at(key.substr(0, dot)).as_object();
  }
  return {object, std::string(key)};
}

// Every key but wifi.manager, which accepts "networkmanager" alone.
TEST(ExampleConfig, SetsEveryKeyToAValueOtherThanItsDefault) {
  std::string faults;
  for (const std::string& fault : unlike_the_defaults_faults(example_document())) {
    faults += fault + "\n";
  }
  EXPECT_EQ(faults, "");
}

// The key is named when the example sets it back to one of its defaults, or leaves it out, or
// holds a key that the configuration does not have.
TEST(ExampleConfig, EachKeySetToItsDefaultOrLeftOutIsNamed) {
  const boost::json::value example = example_document();
  ASSERT_TRUE(example.is_object());
  boost::json::value misspelt = example;
  misspelt.as_object()["display"].as_object()["dithr"] = false;
  EXPECT_EQ(unlike_the_defaults_faults(misspelt),
            std::vector<std::string>{"display.dithr is not a key"});
  const default_leaves defaults;
  for (const auto& entry : defaults.configuration) {
    const std::string& key = entry.first;
    SCOPED_TRACE(key);
    for (const boost::json::value& back : defaults.of(key)) {
      if (key == wifi_manager) break;
      boost::json::value edited = example;
      const auto [object, last] = place_of(edited, key);
      // As a file writes it: the text of the default, read back.
      (*object)[last] = test_support::json(boost::json::serialize(back));
      EXPECT_EQ(
          unlike_the_defaults_faults(edited),
          std::vector<std::string>{key + " holds its default " + boost::json::serialize(back)});
    }
    boost::json::value edited = example;
    const auto [object, last] = place_of(edited, key);
    object->erase(last);
    EXPECT_EQ(unlike_the_defaults_faults(edited), std::vector<std::string>{key + " is missing"});
  }
}

}  // namespace
}  // namespace vitrine
