#pragma once

// The foundation's own configuration (default log level and error-description options):
// read from JSON, written back as JSON, and applied to the process.

#include "corvex/requirements.hpp"
#if CORVEX_HAS_STD_EXPECTED

#include <string>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "corvex/error.hpp"
#include "corvex/log.hpp"

namespace corvex {

// The "logging" object: the default logger's level, info unless set.
struct logging_config {
  log_level level = log_level::info;

  friend bool operator==(const logging_config&, const logging_config&) = default;
};

// The whole section; every member defaults as the JSON form does when its key is absent.
struct config {
  logging_config logging;
  error_config errors;

  friend bool operator==(const config&, const config&) = default;
};

// Errors of these readers have category "corvex.config", code 1 and the default location;
// memory that runs out fails them with "out of memory", code 2 (making it needs no memory).

// The "logging" object: {"level": "trace" | "debug" | ... | "off"}.
[[nodiscard]] result<logging_config> parse_logging_config(const boost::json::value& value);
// The "errors" object: the four "include_*" booleans.
[[nodiscard]] result<error_config> parse_error_config(const boost::json::value& value);
// The whole section: {"logging": {...}, "errors": {...}}; no other key is allowed.
[[nodiscard]] result<config> parse_config(const boost::json::value& value);
// The section read from a file of its own; every failure there has code 1. A file that memory
// cannot hold, while it is read and parsed or while the readers copy from it, fails with
// "config file is too large to load" (or "out of memory" should even that message not fit).
[[nodiscard]] result<config> load_config(const std::string& path);

// The JSON forms that the readers above accept, every key written; an empty object, which no
// record renders as, when memory runs out.
[[nodiscard]] boost::json::object to_json(const logging_config& logging);
[[nodiscard]] boost::json::object to_json(const error_config& errors);
[[nodiscard]] boost::json::object to_json(const config& configuration);

// Sets `target`'s level; logs "corvex logger configured" at debug through the default logger
// (a line that memory cannot hold is dropped, as by the next function; neither throws).
void configure_logger(logger& target, const logging_config& logging);
// Applies both settings to the process; logs "corvex configuration applied" at debug.
void configure(const config& configuration);

}  // namespace corvex

#endif  // CORVEX_HAS_STD_EXPECTED
