/*
 * Makes the library's errors under its one category and wraps errors into failed results.
 */
#include "selvo/endpoint_config.hpp"

#include <utility>

namespace selvo::detail {

corvex::error make_error(std::int32_t code, std::string message, corvex::source_location location) {
  return corvex::make_error(std::string(category), code, std::move(message), location);
}

corvex::result<void> fail_void(corvex::error e) {
  return corvex::fail(std::move(e));
}

corvex::result<void> fail_void(std::int32_t code, std::string message,
                               corvex::source_location location) {
  // Passing the location on keeps the caller's position; left out, it would name this line.
  return corvex::fail(make_error(code, std::move(message), location));
}

}  // namespace selvo::detail
