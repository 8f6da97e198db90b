/*
 * Turns the device's enumerations into text and back, and builds the errors that carry the
 * product's own domain. One constexpr table per enumeration serves both directions, so a listed
 * value is written and looked up by the same spelling. Nothing is kept between calls.
 */
#include "vitrine/device.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string_view>
#include <utility>

#include "corvex/json_config.hpp"

namespace vitrine {

namespace {

using corvex::json_config::enum_table;

// Each enumeration's texts; the field's default comes first, and its text also stands for a
// number outside the enumeration.
constexpr enum_table<hardware_mode, 2> hardware_names{{{
    {.name = "fake", .value = hardware_mode::fake},
    {.name = "real", .value = hardware_mode::real},
}}};
constexpr enum_table<orientation, 2> orientation_names{{{
    {.name = "portrait", .value = orientation::portrait},
    {.name = "landscape", .value = orientation::landscape},
}}};
// A new layout needs both a row and a higher count; without its row it would be written as "1-up".
constexpr enum_table<layout_mode, 3> layout_names{{{
    {.name = "1-up", .value = layout_mode::one_up},
    {.name = "2-up", .value = layout_mode::two_up},
    {.name = "4-up", .value = layout_mode::four_up},
}}};

template <class E, std::size_t N>
std::string_view text_of(const enum_table<E, N>& names, E value) {
  // The fallback is a value, not a text: a layout_mode cast from 9 gives "1-up", which reads back
  // as one_up.
  return names.name_of(value, names.mappings.front().value);
}

}  // namespace

corvex::error make_error(error_code code, std::string message, corvex::source_location location) {
  return corvex::make_error("product-vitrine", static_cast<std::int32_t>(code), std::move(message),
                            location);
}

corvex::error out_of_memory(corvex::source_location location) {
  // The code is open_failed, so only the message sets this apart from other errors with that code.
  return make_error(error_code::open_failed, "out of memory", location);
}

// The std::string is built before buffer goes out of scope, so a text lying in it is copied in
// time.
std::string error_number_text(int number) {
  std::array<char, 256> buffer{};
  // The GNU strerror_r: its text, which may not be the buffer.
  return ::strerror_r(number, buffer.data(), buffer.size());
}

std::int64_t now_timestamp() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // The cast cuts off the fraction: 1999.6 ms gives 1999. The system clock can be set back, so
  // later calls may return less.
  return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
}

std::string to_string(hardware_mode value) {
  return std::string(text_of(hardware_names, value));
}

std::string to_string(orientation value) {
  return std::string(text_of(orientation_names, value));
}

std::string to_string(layout_mode value) {
  return std::string(text_of(layout_names, value));
}

// Unlike to_string there is no fallback here: an empty optional reaches the caller.
std::optional<hardware_mode> hardware_named(std::string_view text) {
  return hardware_names.value_of(text);
}

std::optional<orientation> orientation_named(std::string_view text) {
  return orientation_names.value_of(text);
}

std::optional<layout_mode> layout_named(std::string_view text) {
  return layout_names.value_of(text);
}

std::ostream& operator<<(std::ostream& out, orientation value) {
  return out << text_of(orientation_names, value);
}

std::ostream& operator<<(std::ostream& out, layout_mode value) {
  return out << text_of(layout_names, value);
}

}  // namespace vitrine
