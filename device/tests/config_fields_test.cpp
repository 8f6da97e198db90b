// Every field of every section read from the file lands in the member of its name: each
// document sets fields to values that no other field of the same type holds, so that reading
// one key into the wrong member, or building a record by position after two members of one
// type changed places, fails.

#include "vitrine/config.hpp"

#include <chrono>
#include <string>

#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

#include "test_support/device_records.hpp"
#include "test_support/json.hpp"

namespace vitrine {
namespace {

using namespace std::chrono_literals;
using test_support::expect_config;
using test_support::json;

// Every endpoint member set, each string and each count to a value of its own.
constexpr std::string_view cloud_endpoint_json = R"({
  "name": "cloud-name", "protocol": "udp", "bind": "cloud-bind", "connect": "cloud-connect",
  "timeout_ms": 1001,
  "security": {"mode": "dtls", "verify": "none", "peer_name": "cloud-peer",
               "ca_file": "cloud-ca", "certificate_chain_file": "cloud-chain",
               "private_key_file": "cloud-key"},
  "http": {"max_body_size": 1002},
  "udp": {"resend_interval_ms": 1003, "max_in_flight": 1004, "session_timeout_ms": 1005}})";

// Gives the record that cloud_endpoint_json has to read into, so the two change together. The
// members are named here, so a change of their order in the record cannot shift this side of the
// comparison. The counts run from 1001 to 1005: if the reader swapped the two UDP times,
// resend_interval_ms would hold 1005 instead of 1003.
selvo::endpoint_config cloud_endpoint() {
  return {
      .name = "cloud-name",
      .protocol = selvo::protocol::udp,
      .bind = "cloud-bind",
      .connect = "cloud-connect",
      .timeout_ms = 1001ms,
      .security = {.mode = selvo::security_mode::dtls,
                   .verify = selvo::verify_mode::none,
                   .peer_name = "cloud-peer",
                   .ca_file = "cloud-ca",
                   .certificate_chain_file = "cloud-chain",
                   .private_key_file = "cloud-key"},
      .http = {.max_body_size = 1002},
      .udp = {.resend_interval_ms = 1003ms, .max_in_flight = 1004, .session_timeout_ms = 1005ms},
  };
}

// Splices two pieces of JSON text into a fixed document. corvex_errors has to be a whole object
// with its braces, while display_flags is a bare run of members with no comma at either end,
// because the text around it supplies both. An empty display_flags would leave two commas in a
// row, which is not JSON.
std::string document(std::string_view corvex_errors, std::string_view display_flags) {
  return R"({
    "corvex": {"logging": {"level": "critical"}, "errors": )" +
         std::string(corvex_errors) + R"(},
    "runtime": {"hardware": "real", "exit_after_startup": true,
                "assets_path": "/runtime/assets", "heartbeat_path": "/runtime/heartbeat"},
    "database": {"path": "/database/path", "migrations_path": "/database/migrations"},
    "cloud": {"endpoint": )" +
         std::string(cloud_endpoint_json) + R"(,
              "device_id_path": "/cloud/device-id", "pairing_token_path": "/cloud/token"},
    "portal": {"enabled": false, "endpoint": {"name": "portal-name", "bind": "portal-bind"},
               "setup_ssid": "portal-ssid", "setup_passphrase": "portal-passphrase"},
    "wifi": {"manager": "networkmanager", "interface": "wifi-interface"},
    "cache": {"media_path": "/cache/media", "rendered_path": "/cache/rendered",
              "max_bytes": 2001},
    "display": {"orientation": "landscape", "layout": "4-up", )" +
         std::string(display_flags) + R"(,
                "gutter_pixels": 3001, "margin_pixels": 3002, "sync_interval_minutes": 3003,
                "frames_to_publish": 3004, "photopainter_path": "/display/photopainter"}})";
}

// Mirrors document() member by member, so an edit to one needs the same edit to the other. The
// portal endpoint names just its name and bind; its other members stay at the defaults of the
// endpoint type on both sides. The flags that vary between rows come in as parameters.
config expected(corvex::error_config errors, bool randomize, bool dither) {
  return {
      .corvex = {.logging = {.level = corvex::log_level::critical}, .errors = errors},
      .runtime = {.hardware = hardware_mode::real,
                  .exit_after_startup = true,
                  .assets_path = "/runtime/assets",
                  .heartbeat_path = "/runtime/heartbeat"},
      .database = {.path = "/database/path", .migrations_path = "/database/migrations"},
      .cloud = {.endpoint = cloud_endpoint(),
                .device_id_path = "/cloud/device-id",
                .pairing_token_path = "/cloud/token"},
      .portal = {.enabled = false,
                 .endpoint = {.name = "portal-name", .bind = "portal-bind"},
                 .setup_ssid = "portal-ssid",
                 .setup_passphrase = "portal-passphrase"},
      .wifi = {.manager = "networkmanager", .interface = "wifi-interface"},
      .cache = {.media_path = "/cache/media",
                .rendered_path = "/cache/rendered",
                .max_bytes = 2001},
      .display = {.orientation = orientation::landscape,
                  .layout = layout_mode::four_up,
                  .randomize = randomize,
                  .dither = dither,
                  .gutter_pixels = 3001,
                  .margin_pixels = 3002,
                  .sync_interval_minutes = 3003,
                  .frames_to_publish = 3004,
                  .photopainter_path = "/display/photopainter"},
  };
}

TEST(ConfigFields, EachKeyLandsInTheMemberOfItsName) {
  // Booleans have two values only: across the rows, every pair of flags of one record differs
  // in at least one row.
  const struct {
    // Shown by SCOPED_TRACE, to tell which row a failure belongs to.
    const char* name;
    const char* errors_json;
    // The flags of errors_json again, as a record. Read down the two rows, category is false,
    // false; code true, false; message false, true; location true, true. No two flags share a
    // sequence, so swapping two of them fails in some row. A new flag needs a sequence of its own,
    // which may take a third row.
    corvex::error_config errors;
    const char* display_flags_json;
    // The same pairing as above: these two repeat display_flags_json and take opposite values in
    // both rows.
    bool randomize;
    bool dither;
  } rows[] = {
      {"alternating flags",
       R"({"include_category": false, "include_code": true, "include_message": false,
           "include_location": true})",
       {.include_category = false,
        .include_code = true,
        .include_message = false,
        .include_location = true},
       R"("randomize": false, "dither": true)",
       false,
       true},
      {"flags in pairs",
       R"({"include_category": false, "include_code": false, "include_message": true,
           "include_location": true})",
       {.include_category = false,
        .include_code = false,
        .include_message = true,
        .include_location = true},
       R"("randomize": true, "dither": false)",
       true,
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto read = parse_config(json(document(row.errors_json, row.display_flags_json)));
    // Stops the test before *read is used, since a result that holds an error has no config to
    // compare.
    ASSERT_TRUE(read.has_value()) << read.error().describe();
    expect_config(*read, expected(row.errors, row.randomize, row.dither));
  }
}

// Each key of a device section left out in turn: that field takes its own default, every other
// field keeps the file's value. Compared through the writer, which names each field by its key.
TEST(ConfigFields, EachKeyLeftOutTakesItsOwnDefault) {
  // Both display flags are false here because their defaults are true. With true in the file,
  // leaving the key out would give the same result as keeping it, and the check would prove
  // nothing for that flag.
  const boost::json::value full = json(document(
      R"({"include_category": false, "include_code": true, "include_message": false,
          "include_location": true})",
      R"("randomize": false, "dither": false)"));
  ASSERT_TRUE(full.is_object());
  const auto read_full = parse_config(full);
  ASSERT_TRUE(read_full.has_value()) << read_full.error().describe();
  // The file's values after a pass through the reader and the writer, so that they have the same
  // form as the result they are compared with below: members that the file leaves out, such as
  // most of the portal endpoint, are present here too.
  const boost::json::object from_file = to_json(*read_full);
  const boost::json::object defaults = to_json(config{});
  // The keys to try come from the document itself, so a new device field is covered once
  // document() sets it.
  for (const auto& section : full.as_object()) {
    if (section.key() == "corvex") continue;  // the foundation's own reader
    for (const auto& field : section.value().as_object()) {
      SCOPED_TRACE(std::string(section.key()) + "." + std::string(field.key()));
      // A fresh copy for each field, so that exactly one key is missing at a time.
      boost::json::value without = full;
      without.as_object()[section.key()].as_object().erase(field.key());
      const auto read = parse_config(without);
      ASSERT_TRUE(read.has_value()) << read.error().describe();
      boost::json::object wanted = from_file;
      // Replaces the value in place, which keeps the member order that the text comparison below
      // depends on. For a nested key the whole value changes: without "endpoint" in "cloud", the
      // complete default endpoint is expected, not a mix of both.
      wanted[section.key()].as_object()[field.key()] =
          defaults.at(section.key()).as_object().at(field.key());
      EXPECT_EQ(boost::json::serialize(to_json(*read)), boost::json::serialize(wanted));
    }
  }
}

}  // namespace
}  // namespace vitrine
