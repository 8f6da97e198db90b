#include "corvex/error.hpp"

#include <array>
#include <atomic>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>

namespace corvex {

namespace {

// The four options as the bits of one byte, so that they are read and replaced whole, atomically
// and without a lock, by every compiler.
constexpr std::uint8_t packed(const error_config& config) noexcept {
  return static_cast<std::uint8_t>(
      (config.include_category ? 1U : 0U) | (config.include_code ? 2U : 0U) |
      (config.include_message ? 4U : 0U) | (config.include_location ? 8U : 0U));
}

constexpr error_config unpacked(std::uint8_t bits) noexcept {
  return {.include_category = (bits & 1U) != 0,
          .include_code = (bits & 2U) != 0,
          .include_message = (bits & 4U) != 0,
          .include_location = (bits & 8U) != 0};
}

// Constant-initialised: the options hold all four flags before any code runs.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
constinit std::atomic<std::uint8_t> default_config{packed(error_config{})};
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);

// The decimal text of `number`, written into `digits`.
template <class Number>
std::string_view decimal(Number number, std::array<char, 16>& digits) {
  const std::to_chars_result end =
      std::to_chars(digits.data(), digits.data() + digits.size(), number);
  return {digits.data(), static_cast<std::size_t>(end.ptr - digits.data())};
}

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

// The pieces are gathered first and the text is sized once, so that a message of many
// megabytes is copied once, with no growth on the way.
std::string error::describe(const error_config& config) const try {
  std::array<char, 16> code_digits{};
  std::array<char, 16> line_digits{};
  std::array<std::string_view, 11> pieces{};
  std::size_t count = 0;
  const auto add = [&](std::string_view piece) { pieces.at(count++) = piece; };
  if (config.include_category) add(category_);
  if (config.include_code) {
    if (config.include_category) add(":");
    add(decimal(code_, code_digits));
  }
  if (config.include_message) {
    if (config.include_category || config.include_code) add(": ");
    add(message_);
  }
  if (config.include_location) {
    if (config.include_category || config.include_code || config.include_message) add(" ");
    add("(");
    add(location_.file);
    add(":");
    add(decimal(location_.line, line_digits));
    add(")");
  }
  const std::span<const std::string_view> used = std::span(pieces).first(count);
  std::size_t size = 0;
  for (const std::string_view piece : used) size += piece.size();
  std::string text;
  text.reserve(size);
  for (const std::string_view piece : used) text += piece;
  return text;
} catch (const std::bad_alloc&) {
  return std::string(out_of_memory_message);
}

std::string error::describe() const {
  return describe(default_error_config());
}

error make_error(std::string category, std::int32_t code, std::string message,
                 source_location location) {
  return {std::move(category), code, std::move(message), location};
}

error out_of_memory_error(std::string_view category, std::int32_t code,
                          source_location location) noexcept {
  // libstdc++ keeps up to 15 bytes in the string itself.
  constexpr std::size_t stored = 15;
  return {std::string(category.substr(0, stored)), code, std::string(out_of_memory_message),
          location};
}

bool is_out_of_memory(const error& e) noexcept {
  return e.message() == out_of_memory_message;
}

void set_default_error_config(error_config config) {
  default_config.store(packed(config));
}

error_config default_error_config() {
  return unpacked(default_config.load());
}

}  // namespace corvex
