/*
 * Builds a corvex::error from the category constant, a message it moves in, and the caller's
 * location.
 */
#include "selvo/endpoint_config.hpp"

#include <utility>

namespace selvo::detail {

corvex::error make_error(std::int32_t code, std::string message, corvex::source_location location) {
  return corvex::make_error(std::string(category), code, std::move(message), location);
}

}  // namespace selvo::detail
