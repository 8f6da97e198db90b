#include "vitrine/device.hpp"

#include <chrono>
#include <ostream>
#include <string_view>
#include <utility>

namespace vitrine {

namespace {

std::string_view text_of(orientation value) {
  return value == orientation::landscape ? "landscape" : "portrait";
}

std::string_view text_of(layout_mode value) {
  switch (value) {
    case layout_mode::two_up:
      return "2-up";
    case layout_mode::four_up:
      return "4-up";
    default:
      return "1-up";
  }
}

}  // namespace

corvex::error make_error(error_code code, std::string message, corvex::source_location location) {
  return corvex::make_error("product-vitrine", static_cast<std::int32_t>(code), std::move(message),
                            location);
}

corvex::result<void> fail_void(error_code code, std::string message,
                               corvex::source_location location) {
  return corvex::fail(make_error(code, std::move(message), location));
}

std::int64_t now_timestamp() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
}

std::string to_string(orientation value) {
  return std::string(text_of(value));
}

std::string to_string(layout_mode value) {
  return std::string(text_of(value));
}

std::ostream& operator<<(std::ostream& out, orientation value) {
  return out << text_of(value);
}

std::ostream& operator<<(std::ostream& out, layout_mode value) {
  return out << text_of(value);
}

}  // namespace vitrine
