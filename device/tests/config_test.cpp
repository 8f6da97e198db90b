/*
 * Checks how JSON text becomes the device's configuration: the built-in defaults, the values that
 * are accepted, the errors for those that are refused, and both ends of the integer ranges. The
 * tables of accepted documents compare whole records that start from shipped_defaults(), so a row
 * that changes one field also proves that the rest kept their defaults. Refused files go through
 * load_config from a temporary directory, while the other tests hand parsed JSON straight to
 * parse_config. The table of integer limits is itself held against the keys that to_json writes.
 */
#include "vitrine/config.hpp"

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/device_records.hpp"
#include "test_support/error_facts.hpp"
#include "test_support/invalid_configs.hpp"
#include "test_support/json.hpp"
#include "test_support/temp_dir.hpp"
#include "vitrine/build_settings.hpp"

namespace vitrine {
namespace {

using namespace std::chrono_literals;
using test_support::config_invalid;
using test_support::error_facts;
using test_support::expect_config;
using test_support::facts_of;
using test_support::json;

// Builds an endpoint from the parts that differ between the tests and fills in the rest with the
// common values: a timeout of 5000 ms, a body limit of 16777216 (16 * 1024 * 1024), no certificate
// files and the UDP timings. A row that needs other values for these assigns them afterwards, as
// "portal endpoint in full" does.
selvo::endpoint_config endpoint(std::string name, selvo::protocol protocol, std::string bind,
                                std::string connect, selvo::security_mode mode,
                                selvo::verify_mode verify, std::string peer_name) {
  // Filled by position, so the order here has to follow the declaration order of the selvo
  // records. Neighbouring strings such as bind and connect would change places without a compile
  // error.
  return selvo::endpoint_config{
      std::move(name),
      protocol,
      std::move(bind),
      std::move(connect),
      5000ms,
      selvo::security_config{mode, verify, std::move(peer_name), "", "", "", {}},
      selvo::http_config{16777216},
      selvo::udp_reliability_config{50ms, 64, 5000ms},
  };
}

// Every value the device ships with, written out field by field.
config shipped_defaults() {
  // Used twice below: with ":443" appended as the address to connect to, and alone as the peer
  // name. Both follow the build setting, so the expected record fits whatever host the build was
  // given.
  const std::string host(build_settings::cloud_api_host);
  // Also filled by position. In display_config the numbers are the gutter 12, the margin 0, the
  // sync interval 60 and the 48 frames to publish; in cache_config 2147483648 is 2 * 1024 * 1024 *
  // 1024, one more than a signed 32-bit integer can hold.
  return config{
      corvex::config{corvex::logging_config{corvex::log_level::info},
                     corvex::error_config{true, true, true, true}},
      runtime_config{hardware_mode::fake, false, "/usr/share/product-vitrine",
                     "/run/product-vitrine/heartbeat.json"},
      database_config{"/var/lib/product-vitrine/vitrine.db",
                      "/usr/share/product-vitrine/migrations"},
      cloud_config{endpoint("product-vitrine-api", selvo::protocol::http, "", host + ":443",
                            selvo::security_mode::tls, selvo::verify_mode::peer, host),
                   "/var/lib/product-vitrine/device-id", "/var/lib/product-vitrine/pairing-token"},
      portal_config{true,
                    endpoint("setup-portal", selvo::protocol::http, "0.0.0.0:8080", "",
                             selvo::security_mode::none, selvo::verify_mode::defaulted, ""),
                    "Ostra Vitrine Setup", std::string(build_settings::default_setup_passphrase)},
      wifi_config{"networkmanager", "wlan0"},
      cache_config{"/var/lib/product-vitrine/media", "/var/lib/product-vitrine/rendered",
                   2147483648},
      display_config{orientation::portrait, layout_mode::one_up, true, true, 12, 0, 60, 48,
                     "/mnt/photopainter"},
  };
}

// The tables below build their expected records from shipped_defaults(), so when a default changes
// on one side only, this is the test that points at the cause.
TEST(ConfigDefaults, RecordMadeWithNoArgumentsHoldsTheShippedValues) {
  expect_config(config{}, shipped_defaults());
}

// shipped_defaults() takes the passphrase from the same build setting as the program and would
// follow any change of it. The length here is a fixed number and does not.
TEST(ConfigDefaults, ShippedPassphraseIsAmberGlade) {
  // A build may set a passphrase of its own, and the length below holds for this one only. Such a
  // build skips the test instead of failing it.
  if (build_settings::default_setup_passphrase != "amber-glade") {
    GTEST_SKIP() << "built with another set-up passphrase";
  }
  EXPECT_EQ(config{}.portal.setup_passphrase.size(), 11u);
}

TEST(ConfigDefaults, EmptyDocumentsGiveTheDefaults) {
  struct row {
    const char* name;
    const char* document;
  };
  // Unknown keys are passed over whatever type their value has, both at the root and inside the
  // device's sections. Section names are matched by case: "Display" is an unknown key, so its null
  // does no harm, whereas a "display" that is not an object is refused.
  const row rows[] = {
      {"empty root", "{}"},
      {"only keys that are no section", R"({"version": 3, "Display": null, "extra": {"a": 1}})"},
      {"every section empty",
       R"({"corvex": {}, "runtime": {}, "database": {}, "cloud": {}, "portal": {},
           "wifi": {}, "cache": {}, "display": {}})"},
      {"sections with keys they do not define",
       R"({"runtime": {"colour": 1}, "database": {"size": null}, "cloud": {"region": []},
           "portal": {"port": "x"}, "wifi": {"band": 5}, "cache": {"ttl": -1},
           "display": {"brightness": "max"}})"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto loaded = parse_config(json(r.document));
    ASSERT_TRUE(loaded.has_value()) << loaded.error().describe();
    // Compares the whole record, so an unknown key that leaked into some member would show.
    expect_config(*loaded, shipped_defaults());
  }
}

// Each row applies its change to a fresh copy of the defaults and expects the parsed document to
// equal it. A key that the document sets to its default value, such as "hardware": "fake",
// therefore has no matching line in the change.
TEST(ParseConfig, AcceptedValues) {
  struct row {
    const char* name;
    const char* document;
    void (*change)(config&);  // what the document changes from the defaults
  };
  const row rows[] = {
      {"foundation level debug", R"({"corvex": {"logging": {"level": "debug"}}})",
       [](config& c) { c.corvex.logging.level = corvex::log_level::debug; }},
      {"foundation error flags",
       R"({"corvex": {"errors": {"include_code": false, "include_location": false}}})",
       [](config& c) {
         // In order: category, code, message, location. The document turns off the second and the
         // fourth, and the two it does not mention stay true.
         c.corvex.errors = {true, false, true, false};
       }},
      {"real hardware", R"({"runtime": {"hardware": "real"}})",
       [](config& c) { c.runtime.hardware = hardware_mode::real; }},
      {"runtime fields",
       R"({"runtime": {"hardware": "fake", "exit_after_startup": true,
           "assets_path": "assets", "heartbeat_path": "/tmp/hb.json"}})",
       [](config& c) {
         c.runtime.exit_after_startup = true;
         c.runtime.assets_path = "assets";
         c.runtime.heartbeat_path = "/tmp/hb.json";
       }},
      {"database paths", R"({"database": {"path": "/data/v.db", "migrations_path": "m"}})",
       [](config& c) {
         c.database = {"/data/v.db", "m"};
       }},
      {"cloud paths", R"({"cloud": {"device_id_path": "/id", "pairing_token_path": "/token"}})",
       [](config& c) {
         c.cloud.device_id_path = "/id";
         c.cloud.pairing_token_path = "/token";
       }},
      {"cloud endpoint replaces the default whole",
       R"({"cloud": {"endpoint": {"name": "api", "connect": "cloud.example:8443"}}})",
       [](config& c) {
         // An endpoint object is not merged with the section's default endpoint. Keys it leaves
         // out take the values of the endpoint type: tcp, no security and verify defaulted, not
         // the http, tls and peer that the cloud section ships with.
         c.cloud.endpoint = endpoint("api", selvo::protocol::tcp, "", "cloud.example:8443",
                                     selvo::security_mode::none, selvo::verify_mode::defaulted, "");
       }},
      {"portal endpoint replaces the default whole", R"({"portal": {"endpoint": {"name": "p"}}})",
       [](config& c) {
         c.portal.endpoint = endpoint("p", selvo::protocol::tcp, "", "", selvo::security_mode::none,
                                      selvo::verify_mode::defaulted, "");
       }},
      {"portal endpoint in full",
       R"({"portal": {"endpoint": {"name": "web", "protocol": "udp", "bind": "[::]:80",
           "timeout_ms": 250, "security": {"mode": "dtls", "verify": "none", "ca_file": "ca"},
           "http": {"max_body_size": 1}, "udp": {"resend_interval_ms": 1,
           "max_in_flight": 4294967295, "session_timeout_ms": 9}}}})",
       [](config& c) {
         // A reference into the record, so that the assignments below change the expected config
         // itself.
         selvo::endpoint_config& e = c.portal.endpoint;
         e = endpoint("web", selvo::protocol::udp, "[::]:80", "", selvo::security_mode::dtls,
                      selvo::verify_mode::none, "");
         e.timeout_ms = 250ms;
         e.security.ca_file = "ca";
         e.http.max_body_size = 1;
         // By position: the resend interval, the number in flight and the session timeout.
         // 4294967295 is 2^32 - 1, the largest unsigned 32-bit value.
         e.udp = {1ms, 4294967295u, 9ms};
       }},
      {"disabled portal", R"({"portal": {"enabled": false}})",
       [](config& c) { c.portal.enabled = false; }},
      {"set-up texts kept as written",
       R"({"portal": {"setup_ssid": " Vitrine \u00e9 ", "setup_passphrase": "x"}})",
       [](config& c) {
         c.portal.setup_ssid = " Vitrine \xc3\xa9 ";
         c.portal.setup_passphrase = "x";
       }},
      {"wifi interface", R"({"wifi": {"manager": "networkmanager", "interface": "wlp2s0"}})",
       [](config& c) { c.wifi.interface = "wlp2s0"; }},
      {"cache at its minimum",
       R"({"cache": {"max_bytes": 1, "media_path": "m", "rendered_path": "r"}})",
       [](config& c) {
         // By position: media_path, rendered_path, max_bytes. The document lists the keys in
         // another order, which makes no difference to the reader.
         c.cache = {"m", "r", 1};
       }},
      {"cache at the unsigned 64-bit limit", R"({"cache": {"max_bytes": 18446744073709551615}})",
       [](config& c) { c.cache.max_bytes = 18446744073709551615u; }},
      {"display texts", R"({"display": {"orientation": "landscape", "layout": "4-up"}})",
       [](config& c) {
         c.display.orientation = orientation::landscape;
         c.display.layout = layout_mode::four_up;
       }},
      {"display two-up", R"({"display": {"layout": "2-up"}})",
       [](config& c) { c.display.layout = layout_mode::two_up; }},
      {"display 32-bit fields at their limit",
       R"({"display": {"gutter_pixels": 4294967295, "margin_pixels": 4294967295,
           "frames_to_publish": 4294967295}})",
       [](config& c) {
         c.display.gutter_pixels = 4294967295u;
         c.display.margin_pixels = 4294967295u;
         c.display.frames_to_publish = 4294967295u;
       }},
      {"display zero gutter and margin", R"({"display": {"gutter_pixels": 0, "margin_pixels": 0}})",
       [](config& c) { c.display.gutter_pixels = 0; }},
      {"display minimums and no upper limit on the interval",
       R"({"display": {"sync_interval_minutes": 4294967296, "frames_to_publish": 1}})",
       [](config& c) {
         // 4294967296 is 2^32. If the interval passed through a 32-bit integer on its way, it
         // would arrive as 0.
         c.display.sync_interval_minutes = 4294967296u;
         c.display.frames_to_publish = 1;
       }},
      {"display interval at the unsigned 64-bit limit",
       R"({"display": {"sync_interval_minutes": 18446744073709551615, "randomize": false,
           "dither": false, "photopainter_path": "/media/pp"}})",
       [](config& c) {
         // 2^64 - 1, the largest value the field can hold.
         c.display.sync_interval_minutes = 18446744073709551615u;
         c.display.randomize = false;
         c.display.dither = false;
         c.display.photopainter_path = "/media/pp";
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Made anew for each row, so that no row sees the changes of an earlier one.
    config expected = shipped_defaults();
    r.change(expected);
    const auto loaded = parse_config(json(r.document));
    ASSERT_TRUE(loaded.has_value()) << loaded.error().describe();
    expect_config(*loaded, expected);
  }
}

// Nothing is normalised on loading: doubled slashes, "." and ".." stay in the path, and "~" is not
// expanded to a home directory.
TEST(ParseConfig, PathsAreKeptAsWritten) {
  const auto loaded = parse_config(json(
      R"({"database": {"path": "/var//lib/./db/../v.db"}, "cache": {"media_path": "~/media/"}})"));
  ASSERT_TRUE(loaded.has_value()) << loaded.error().describe();
  // native() gives the stored characters. Comparing path objects would go element by element and
  // take "/var//lib" and "/var/lib" as equal, which would hide a change.
  EXPECT_EQ(loaded->database.path.native(), "/var//lib/./db/../v.db");
  EXPECT_EQ(loaded->cache.media_path.native(), "~/media/");
}

// Supplies the temporary directory, since load_config reads from a file and not from text.
class RefusedConfig : public test_support::temp_dir_test {};

// Every configuration of the table that the schema's check reads too, loaded as the program
// loads its file, fails with its error, made where the table's line says.
TEST_F(RefusedConfig, EachGivesItsError) {
  const std::vector<test_support::invalid_config> rows = test_support::invalid_configs();
  // With an empty table the loop below would pass without checking anything.
  ASSERT_FALSE(rows.empty());
  for (const test_support::invalid_config& row : rows) {
    SCOPED_TRACE(row.name);
    const auto loaded = load_config(write_file("vitrine.json", row.text));
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(facts_of(loaded.error()), row.expected);
  }
}

// Each integer field of the device's sections at the lowest and the highest value it accepts,
// and one past each (the endpoints' fields are selvo's ParseEndpoint.IntegerKindsAndBounds).
struct limits_row {
  const char* section;
  const char* key;
  // The bounds are kept as text because not all of them fit a C++ integer: 18446744073709551616 is
  // 2^64, one past the largest unsigned 64-bit value. Text also goes into the JSON document
  // unchanged.
  const char* lowest;
  const char* below_lowest;
  const char* highest;
  const char* above_highest;
  // Two errors, since the two ends of one field may be refused by different checks with different
  // messages.
  error_facts below, above;
  // Fetches the field from the parsed config, widened to 64 bits so that fields of both widths fit
  // one table.
  std::uint64_t (*read)(const config&);
};

// The message above the limit depends on the width of the field. 4294967296 is still an integer to
// the JSON parser, so a 32-bit field answers that it is too large. 18446744073709551616 fits no
// 64-bit integer, so max_bytes answers that it must be a non-negative integer, and
// sync_interval_minutes gives the general display error.
std::vector<limits_row> integer_limits() {
  const error_facts display_invalid = config_invalid("display configuration is invalid");
  const error_facts display_too_large = config_invalid("display integer field is too large");
  return {
      {"cache", "max_bytes", "1", "0", "18446744073709551615", "18446744073709551616",
       config_invalid("max_bytes is below the minimum"),
       config_invalid("max_bytes must be a non-negative integer"),
       [](const config& c) { return c.cache.max_bytes; }},
      {"display", "gutter_pixels", "0", "-1", "4294967295", "4294967296", display_invalid,
       display_too_large, [](const config& c) { return std::uint64_t{c.display.gutter_pixels}; }},
      {"display", "margin_pixels", "0", "-1", "4294967295", "4294967296", display_invalid,
       display_too_large, [](const config& c) { return std::uint64_t{c.display.margin_pixels}; }},
      {"display", "sync_interval_minutes", "1", "0", "18446744073709551615", "18446744073709551616",
       display_invalid, display_invalid,
       [](const config& c) { return c.display.sync_interval_minutes; }},
      {"display", "frames_to_publish", "1", "0", "4294967295", "4294967296", display_invalid,
       display_too_large,
       [](const config& c) { return std::uint64_t{c.display.frames_to_publish}; }},
  };
}

TEST(ParseConfig, IntegerFieldsAtBothEnds) {
  for (const limits_row& row : integer_limits()) {
    // Wraps a literal in the smallest document that sets the field: for max_bytes and "1" the text
    // is {"cache": {"max_bytes": 1}}.
    const auto document = [&](const char* literal) {
      return json(std::string(R"({")") + row.section + R"(": {")" + row.key + R"(": )" + literal +
                  "}}");
    };
    for (const char* accepted : {row.lowest, row.highest}) {
      SCOPED_TRACE(std::string(row.key) + " = " + accepted);
      const auto loaded = parse_config(document(accepted));
      ASSERT_TRUE(loaded.has_value()) << loaded.error().describe();
      // Compares as text, which needs no second copy of the bound as a number and is exact up to
      // 18446744073709551615.
      EXPECT_EQ(std::to_string(row.read(*loaded)), accepted);
    }
    // Pairs each refused literal with the error for its own end of the range.
    for (const auto& [refused, expected] :
         {std::pair{row.below_lowest, row.below}, std::pair{row.above_highest, row.above}}) {
      SCOPED_TRACE(std::string(row.key) + " = " + refused);
      const auto loaded = parse_config(document(refused));
      ASSERT_FALSE(loaded.has_value());
      EXPECT_EQ(facts_of(loaded.error()), expected);
    }
  }
}

// The rows above are those of the integer keys that the configuration's writer writes in the
// device's sections, so that a new integer key without its limits fails here.
TEST(ParseConfig, IntegerFieldsAtBothEndsHaveARowForEveryIntegerKey) {
  // Sets, so neither the order of the table nor that of the writer matters to the comparison.
  std::set<std::string> written;
  for (const auto& [section, fields] : to_json(config{})) {
    if (section == "corvex") continue;  // the foundation's own tests bound its fields
    for (const auto& [key, value] : fields.as_object()) {
      // Accepts both integer kinds of the JSON library, since a value counts whether it is stored
      // as signed or unsigned. Nested objects such as "endpoint" are not entered, which leaves
      // their integers out.
      if (value.is_uint64() || value.is_int64()) {
        written.insert(std::string(section) + '.' + std::string(key));
      }
    }
  }
  std::set<std::string> rows;
  for (const limits_row& row : integer_limits()) {
    rows.insert(std::string(row.section) + '.' + row.key);
  }
  // Equality works both ways: a key without a row fails, and so does a row whose key the writer no
  // longer writes as an integer.
  EXPECT_EQ(rows, written);
}

}  // namespace
}  // namespace vitrine
