#include "vitrine/config.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/json.hpp"

namespace vitrine {
namespace {

using test_support::json;

// One read of an object, in the order the reader makes them: a member given a value that
// fails it, and the error of that failure.
struct read_step {
  std::string key;
  std::string wrong_value;  // JSON text
  std::string message;
  std::string category = "product-vitrine";
};

// An object of the configuration document: how to embed it in a whole document, and its reads.
struct object_reads {
  const char* name;
  std::string (*embed)(const std::string& object);
  std::vector<read_step> steps;
};

std::string as_root(const std::string& object) {
  return object;
}
template <const char* key>
std::string as_section(const std::string& object) {
  return "{\"" + std::string(key) + "\": " + object + "}";
}
constexpr char runtime[] = "runtime";
constexpr char database[] = "database";
constexpr char cloud[] = "cloud";
constexpr char portal[] = "portal";
constexpr char wifi[] = "wifi";
constexpr char cache[] = "cache";
constexpr char display[] = "display";

std::vector<object_reads> device_objects() {
  return {
      {"root",
       as_root,
       {{"corvex", "5", "config root must be an object", "corvex.config"},
        {"runtime", "5", "runtime must be an object"},
        {"database", "5", "database must be an object"},
        {"cloud", "5", "cloud must be an object"},
        {"portal", "5", "portal must be an object"},
        {"wifi", "5", "wifi must be an object"},
        {"cache", "5", "cache must be an object"},
        {"display", "5", "display must be an object"}}},
      // "hardware" is read for its kind, then for its text: the second read is the one next
      // to "exit_after_startup".
      {"runtime",
       as_section<runtime>,
       {{"hardware", R"("Real")", "runtime.hardware must be fake or real"},
        {"exit_after_startup", "1", "exit_after_startup must be a boolean"},
        {"assets_path", R"("")", "assets_path must not be empty"},
        {"heartbeat_path", "5", "heartbeat_path must be a string"}}},
      {"database",
       as_section<database>,
       {{"path", R"("")", "path must not be empty"},
        {"migrations_path", "5", "migrations_path must be a string"}}},
      {"cloud",
       as_section<cloud>,
       {{"endpoint", "{}", "endpoint name is required", "selvo"},
        {"device_id_path", R"("")", "device_id_path must not be empty"},
        {"pairing_token_path", "5", "pairing_token_path must be a string"}}},
      // The emptiness check of the set-up texts comes after all four reads.
      {"portal",
       as_section<portal>,
       {{"enabled", "1", "enabled must be a boolean"},
        {"endpoint", "[]", "endpoint must be an object", "selvo"},
        {"setup_ssid", "5", "setup_ssid must be a string"},
        {"setup_passphrase", "5", "setup_passphrase must be a string"},
        {"setup_ssid", R"("")", "portal setup ssid/passphrase must not be empty"}}},
      // Both kinds are read before either text is checked.
      {"wifi",
       as_section<wifi>,
       {{"manager", "5", "manager must be a string"},
        {"interface", "5", "interface must be a string"},
        {"manager", R"("NetworkManager")", "wifi.manager must be networkmanager"},
        {"interface", R"("")", "wifi.interface must not be empty"}}},
      {"cache",
       as_section<cache>,
       {{"media_path", R"("")", "media_path must not be empty"},
        {"rendered_path", "5", "rendered_path must be a string"},
        {"max_bytes", "0", "max_bytes is below the minimum"}}},
      // Past the two texts, every failure of the section reads "display configuration is
      // invalid", which still comes before a value too large for its field.
      {"display",
       as_section<display>,
       {{"orientation", "1", "orientation must be a string"},
        {"layout", "2", "layout must be a string"},
        {"randomize", "1", "display configuration is invalid"},
        {"gutter_pixels", "4294967296", "display integer field is too large"}}},
  };
}

// For each pair of neighbouring reads of different keys, both members wrong and the later one
// written first: the earlier read's error is the one reported.
TEST(ReadOrder, EarlierReadWinsWhateverTheOrderOfKeys) {
  for (const object_reads& object : device_objects()) {
    for (std::size_t i = 0; i + 1 < object.steps.size(); ++i) {
      const read_step& earlier = object.steps[i];
      const read_step& later = object.steps[i + 1];
      if (earlier.key == later.key) continue;
      const std::string text =
          object.embed("{\"" + later.key + "\": " + later.wrong_value + ", \"" + earlier.key +
                       "\": " + earlier.wrong_value + "}");
      SCOPED_TRACE(std::string(object.name) + ": " + text);
      const auto read = parse_config(json(text));
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().message(), earlier.message);
      EXPECT_EQ(read.error().category(), earlier.category);
    }
  }
}

}  // namespace
}  // namespace vitrine
