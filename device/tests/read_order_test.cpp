/*
 * Checks which error parse_config reports when a configuration object could fail in several
 * places. A table lists, for the root and each section, the reads in their expected order, each
 * with a bad value and the message it must cause. The table then goes to expect_earlier_reads_win
 * along with a callback that parses one JSON document. The order of the steps is itself the
 * expectation, so a change to the order of reads in the parser must be mirrored here.
 */
#include "vitrine/config.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/read_order.hpp"

namespace vitrine {
namespace {

using test_support::object_reads;
using test_support::read_step;
using test_support::unknown_key;
using test_support::wrong;

// Describes an object nested one level below the root. For "wifi" the text before it is `{"wifi":
// ` and the text after it `}`, so a complete document results once the object is put between them.
// The key is pasted in without escaping and must need none; it is used twice and therefore copied,
// while the steps are moved.
object_reads section(std::string key, std::vector<read_step> steps) {
  return {.name = key,
          .category = "product-vitrine",
          .before = "{\"" + key + "\": ",
          .after = "}",
          .steps = std::move(steps)};
}

// A key may appear twice when its kind and its text are checked at different times. In "portal",
// an empty setup_ssid beside a setup_passphrase of 5 must report the passphrase, because the
// emptiness check comes last; a setup_ssid of 5 must win over both. A fourth argument to `wrong`
// names the category where the error comes from a library's reader and not from the device.
TEST(ReadOrder, EarlierReadWinsWhateverTheOrderOfKeys) {
  const std::vector<object_reads> objects = {
      {.name = "root",
       .category = "product-vitrine",
       .steps = {wrong("corvex", "5", "config root must be an object", "corvex.config"),
                 wrong("runtime", "5", "runtime must be an object"),
                 wrong("database", "5", "database must be an object"),
                 wrong("cloud", "5", "cloud must be an object"),
                 wrong("portal", "5", "portal must be an object"),
                 wrong("wifi", "5", "wifi must be an object"),
                 wrong("cache", "5", "cache must be an object"),
                 wrong("display", "5", "display must be an object")}},
      // "hardware" is read for its kind, then for its text: the second read is the one next
      // to "exit_after_startup".
      section("runtime", {wrong("hardware", R"("Real")", "runtime.hardware must be fake or real"),
                          wrong("exit_after_startup", "1", "exit_after_startup must be a boolean"),
                          wrong("assets_path", R"("")", "assets_path must not be empty"),
                          wrong("heartbeat_path", "5", "heartbeat_path must be a string")}),
      section("database", {wrong("path", R"("")", "path must not be empty"),
                           wrong("migrations_path", "5", "migrations_path must be a string")}),
      section("cloud", {wrong("endpoint", "{}", "endpoint name is required", "selvo"),
                        wrong("device_id_path", R"("")", "device_id_path must not be empty"),
                        wrong("pairing_token_path", "5", "pairing_token_path must be a string")}),
      // The emptiness check of the set-up texts comes after all four reads.
      section("portal",
              {wrong("enabled", "1", "enabled must be a boolean"),
               wrong("endpoint", "[]", "endpoint must be an object", "selvo"),
               wrong("setup_ssid", "5", "setup_ssid must be a string"),
               wrong("setup_passphrase", "5", "setup_passphrase must be a string"),
               wrong("setup_ssid", R"("")", "portal setup ssid/passphrase must not be empty")}),
      // Both kinds are read before either text is checked.
      section("wifi",
              {wrong("manager", "5", "manager must be a string"),
               wrong("interface", "5", "interface must be a string"),
               wrong("manager", R"("NetworkManager")", "wifi.manager must be networkmanager"),
               wrong("interface", R"("")", "wifi.interface must not be empty")}),
      section("cache", {wrong("media_path", R"("")", "media_path must not be empty"),
                        wrong("rendered_path", "5", "rendered_path must be a string"),
                        wrong("max_bytes", "0", "max_bytes is below the minimum")}),
      // Past the two texts, every failure of the section reads "display configuration is
      // invalid", which still comes before a value too large for its field.
      section("display",
              {wrong("orientation", "1", "orientation must be a string"),
               wrong("layout", "2", "layout must be a string"),
               wrong("randomize", "1", "display configuration is invalid"),
               wrong("gutter_pixels", "4294967296", "display integer field is too large")}),
  };
  // The callback gets a JSON value that is already parsed, so neither files nor JSON syntax errors
  // play a part in the order tested.
  test_support::expect_earlier_reads_win(
      objects, [](const boost::json::value& document) { return parse_config(document); });
}

}  // namespace
}  // namespace vitrine
