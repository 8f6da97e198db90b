/*
 * Turns a JSON configuration into typed settings, applies them to the process and writes them back
 * as JSON. load_config opens the document and hands its root to parse_config, which passes each
 * section present to its own parser; the first failure ends the reading and is returned. Every
 * object goes through the same strict check before a field is read, so an unknown key fails the
 * whole configuration. Reading changes no global state: only configure and configure_logger put
 * settings into effect.
 */
#include "corvex/config.hpp"

#include <array>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "corvex/json_config.hpp"
#include "level_names.hpp"

namespace corvex {

namespace {

// Codes for failures found in the JSON itself: 1 for content that is wrong, 2 when memory runs
// out, since short_of_memory borrows the not-found code.
constexpr json_config::options section_options{
    .category = "corvex.config", .invalid_code = 1, .not_found_code = 2};
// The foundation's own file loader reports every failure, a missing file included, as code 1.
constexpr json_config::options file_options{
    .category = "corvex.config", .invalid_code = 1, .not_found_code = 1};

// The strict check refuses a key missing from these lists, so a new setting must be added here as
// well as to its reader and its writer.
constexpr std::array<std::string_view, 1> logging_keys{"level"};
constexpr std::array<std::string_view, 4> error_keys{"include_category", "include_code",
                                                     "include_message", "include_location"};
constexpr std::array<std::string_view, 2> root_keys{"logging", "errors"};

error config_error(std::string message) {
  return json_config::invalid(section_options, std::move(message));
}

// The category survives whole: out_of_memory_error cuts it to 15 bytes, and "corvex.config" has
// 13.
template <class T>
result<T> short_of_memory() noexcept {
  return fail<T>(out_of_memory_error(section_options.category, section_options.not_found_code));
}

// The file's own message needs memory; when even that is short, "out of memory" stands for it.
result<config> too_large_file() noexcept {
  try {
    // not_found catches its own bad_alloc, but its message argument is built here first, so that
    // allocation needs this handler.
    return fail<config>(json_config::not_found(file_options, "config file is too large to load"));
  } catch (const std::bad_alloc&) {
    return fail<config>(out_of_memory_error(file_options.category, file_options.not_found_code));
  }
}

}  // namespace

result<logging_config> parse_logging_config(const boost::json::value& value) try {
  auto object =
      json_config::require_strict_object(value, "logging config", logging_keys, section_options);
  CORVEX_RETURN_IF_FAILED(object);

  logging_config logging;
  const boost::json::value* level = (*object)->if_contains("level");
  // An absent level keeps the default of logging_config; a JSON null is present and fails below as
  // not a string.
  if (level == nullptr) return logging;
  const boost::json::string* name = level->if_string();
  if (name == nullptr) return fail<logging_config>(config_error("logging level must be a string"));
  if (const std::optional<log_level> named = level_names.value_of(std::string_view(*name))) {
    logging.level = *named;
    return logging;
  }
  return fail<logging_config>(
      config_error("logging level must be trace, debug, info, warn, error, critical, or off"));
} catch (const std::bad_alloc&) {
  return short_of_memory<logging_config>();
}

result<error_config> parse_error_config(const boost::json::value& value) try {
  auto object =
      json_config::require_strict_object(value, "error config", error_keys, section_options);
  CORVEX_RETURN_IF_FAILED(object);

  error_config errors;
  // Each key is paired with the address of the flag it sets. An absent key reads as true:
  // {"include_code": false} turns off the code and leaves the other three on.
  for (auto [key, flag] : {std::pair{"include_category", &errors.include_category},
                           std::pair{"include_code", &errors.include_code},
                           std::pair{"include_message", &errors.include_message},
                           std::pair{"include_location", &errors.include_location}}) {
    auto read = json_config::optional_bool_field(**object, key, true, section_options);
    CORVEX_RETURN_IF_FAILED(read);
    *flag = *read;
  }
  return errors;
} catch (const std::bad_alloc&) {
  return short_of_memory<error_config>();
}

result<config> parse_config(const boost::json::value& value) try {
  auto object =
      json_config::require_strict_object(value, "config root", root_keys, section_options);
  CORVEX_RETURN_IF_FAILED(object);

  config configuration;
  if (const boost::json::value* logging = (*object)->if_contains("logging")) {
    auto read = parse_logging_config(*logging);
    CORVEX_RETURN_IF_FAILED(read);
    configuration.logging = *read;
  }
  if (const boost::json::value* errors = (*object)->if_contains("errors")) {
    auto read = parse_error_config(*errors);
    CORVEX_RETURN_IF_FAILED(read);
    configuration.errors = *read;
  }
  return configuration;
} catch (const std::bad_alloc&) {
  return short_of_memory<config>();
}

// The readers copy from a document that may have taken nearly all memory (the message of an
// unknown key holds the whole key): memory that runs out there means the file is too large.
result<config> load_config(const std::string& path) try {
  auto document = json_config::load_document(path, file_options);
  CORVEX_RETURN_IF_FAILED(document);
  // The view points into document, which must stay alive until the settings have been copied out.
  auto configuration = parse_config(document->view());
  // Success and ordinary errors pass through; only memory running out is reworded, which also
  // changes its code from the section's 2 to the file's 1.
  if (configuration || !is_out_of_memory(configuration.error())) return configuration;
  return too_large_file();
} catch (const std::bad_alloc&) {
  return too_large_file();
}

namespace {

// The writers proper; memory that runs out throws here.
boost::json::object written(const logging_config& logging) {
  boost::json::object object;
  object.emplace("level", level_names.name_of(logging.level, log_level::info));
  return object;
}

// Writes all four flags, true ones too, under the names in error_keys, so parse_error_config
// accepts the result.
boost::json::object written(const error_config& errors) {
  boost::json::object object;
  object.emplace("include_category", errors.include_category);
  object.emplace("include_code", errors.include_code);
  object.emplace("include_message", errors.include_message);
  object.emplace("include_location", errors.include_location);
  return object;
}

boost::json::object written(const config& configuration) {
  boost::json::object object;
  object.emplace("logging", written(configuration.logging));
  object.emplace("errors", written(configuration.errors));
  return object;
}

}  // namespace

boost::json::object to_json(const logging_config& logging) {
  return json_config::written_or_empty([&] { return written(logging); });
}

boost::json::object to_json(const error_config& errors) {
  return json_config::written_or_empty([&] { return written(errors); });
}

boost::json::object to_json(const config& configuration) {
  return json_config::written_or_empty([&] { return written(configuration); });
}

// A debug line that memory cannot hold is dropped; the settings are applied before it. Its text
// is made only when the line is delivered.
void configure_logger(logger& target, const logging_config& logging) try {
  target.set_level(logging.level);
  if (is_log_enabled(log_level::debug)) log_debug("corvex logger configured");
} catch (const std::bad_alloc&) {
}

void configure(const config& configuration) try {
  // configure_logger catches its own bad_alloc, so a debug line dropped there does not keep the
  // error options from being set. The level and the options are stored separately: another thread
  // may briefly see the new level with the old options.
  configure_logger(default_logger(), configuration.logging);
  set_default_error_config(configuration.errors);
  if (is_log_enabled(log_level::debug)) log_debug("corvex configuration applied");
} catch (const std::bad_alloc&) {
}

}  // namespace corvex
