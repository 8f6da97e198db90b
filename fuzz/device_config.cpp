// The device's load path from bytes: vitrine::load_config of the text as a file and
// vitrine::parse_config of the parsed text, compared with the readers of the sections it
// hands on; then vitrine::run of a configuration check of the same file, which applies the
// foundation section only when the whole file is good.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "corvex/config.hpp"
#include "corvex/log.hpp"
#include "selvo/endpoint_config.hpp"
#include "support.hpp"
#include "vitrine/app.hpp"
#include "vitrine/config.hpp"

namespace {

using loaded_config = corvex::result<vitrine::config>;

std::vector<corvex::log_record>& records() {
  static std::vector<corvex::log_record> kept;
  return kept;
}

void check_error(const corvex::error& e) {
  const std::string_view category = e.category();
  fuzz::require(e.code() == 1, "every error of an existing file has code 1");
  if (category == "product-vitrine") {
    fuzz::require(std::string_view(e.location().file) == "device/src/config.cpp",
                  "device configuration errors are made in device/src/config.cpp");
  } else {
    fuzz::require(category == "corvex.config" || category == "selvo",
                  "other errors come from the foundation or the endpoint library");
  }
  fuzz::require_one_line(e);
  fuzz::require_printable(e, vitrine::escape_control_bytes(e.describe()));
}

// A section the device hands to a library gives the library's own result, unchanged.
void check_handed_on(const boost::json::value& document, const loaded_config& parsed) {
  const boost::json::object* root = document.if_object();
  if (root == nullptr) return;
  if (const boost::json::value* section = root->if_contains("corvex")) {
    const auto foundation = corvex::parse_config(*section);
    if (!foundation) {
      fuzz::require(!parsed && parsed.error() == foundation.error(),
                    "a bad foundation section fails the file with its own error, first");
      return;
    }
    if (parsed) fuzz::require(parsed->corvex == *foundation, "the foundation section is kept");
  }
  if (!parsed) return;
  for (const auto& [key, endpoint] : {std::pair{"cloud", &parsed->cloud.endpoint},
                                      std::pair{"portal", &parsed->portal.endpoint}}) {
    const boost::json::value* section = root->if_contains(key);
    const boost::json::object* object = section ? section->if_object() : nullptr;
    const boost::json::value* value = object ? object->if_contains("endpoint") : nullptr;
    if (value == nullptr) continue;
    const auto read = selvo::parse_endpoint_config(*value);
    fuzz::require(read && *read == *endpoint, "an endpoint is what the endpoint reader reads");
  }
}

// A configuration check through vitrine::run: on failure nothing is applied or logged; on
// success the file's foundation section is applied and only its debug lines are logged.
void check_run(const std::string& path, const loaded_config& loaded) {
  const fuzz::process_settings before;
  vitrine::command_line options;
  options.config_path = path;
  options.check_config = true;
  const auto ran = vitrine::run(options);
  const fuzz::process_settings after;
  // Released, not only cleared: what one input leaves allocated, libFuzzer takes for a leak.
  const std::vector<corvex::log_record> logged = std::exchange(records(), {});
  if (!loaded) {
    fuzz::require(!ran && ran.error() == loaded.error(), "a check fails with the load's error");
    fuzz::require(after == before && logged.empty(), "a failed check applies nothing");
    return;
  }
  fuzz::require(ran.has_value(), "a check of a good file succeeds");
  fuzz::require(
      after.errors == loaded->corvex.errors && after.level == loaded->corvex.logging.level,
      "a good file's foundation section is applied");
  const bool debug = loaded->corvex.logging.level <= corvex::log_level::debug;
  fuzz::require(logged.size() == (debug ? 2u : 0u) &&
                    (!debug || logged.back().message == "corvex configuration applied"),
                "a check logs only the foundation's debug lines");
  corvex::set_default_error_config(before.errors);
  corvex::default_logger().set_level(before.level);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Records are kept, not written: a check may log debug lines.
  corvex::default_logger().set_sink([](const corvex::log_record& r) { records().push_back(r); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::memory_file file;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string& path = file.hold(text);
  const fuzz::process_settings before;

  const loaded_config loaded = vitrine::load_config(path);
  fuzz::require(vitrine::load_config(path) == loaded,
                "loading the same file twice gives equal results");
  fuzz::require(fuzz::process_settings{} == before && records().empty(),
                "loading a configuration applies and logs nothing");
  if (!loaded) check_error(loaded.error());

  const auto document = fuzz::parse_json(text);
  if (!document) {
    fuzz::require(!loaded && loaded.error().category() == "product-vitrine" &&
                      loaded.error().message() == "config JSON parse failed: " + document.error(),
                  "a text the parser refuses fails with the parser's message");
  } else {
    const loaded_config parsed = vitrine::parse_config(*document);
    fuzz::require(parsed == loaded, "loading a file equals parsing its text");
    check_handed_on(*document, parsed);
  }
  check_run(path, loaded);
  return 0;
}
