#include "corvex/error.hpp"

#include <cstring>
#include <mutex>

namespace corvex {

namespace {

// Both are constant-initialised: the options hold all four flags before any code runs. The
// process-wide options change only under the lock.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
constinit std::mutex default_config_mutex;
constinit error_config default_config;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace

bool operator==(const source_location& a, const source_location& b) noexcept {
  return a.line == b.line && std::strcmp(a.file, b.file) == 0 &&
         std::strcmp(a.function, b.function) == 0;
}

error::error(std::string category, std::int32_t code, std::string message, source_location location)
    : category_(std::move(category)),
      code_(code),
      message_(std::move(message)),
      location_(location) {}

std::string error::describe(const error_config& config) const {
  std::string text;
  if (config.include_category) text += category_;
  if (config.include_code) {
    if (config.include_category) text += ':';
    text += std::to_string(code_);
  }
  if (config.include_message) {
    if (config.include_category || config.include_code) text += ": ";
    text += message_;
  }
  if (config.include_location) {
    if (config.include_category || config.include_code || config.include_message) text += ' ';
    text += '(';
    text += location_.file;
    text += ':';
    text += std::to_string(location_.line);
    text += ')';
  }
  return text;
}

std::string error::describe() const {
  return describe(default_error_config());
}

error make_error(std::string category, std::int32_t code, std::string message,
                 source_location location) {
  return {std::move(category), code, std::move(message), location};
}

void set_default_error_config(error_config config) {
  std::lock_guard lock(default_config_mutex);
  default_config = config;
}

error_config default_error_config() {
  std::lock_guard lock(default_config_mutex);
  return default_config;
}

}  // namespace corvex
