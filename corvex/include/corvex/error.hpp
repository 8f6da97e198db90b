#pragma once

// Errors as values: the error record, its one-line description, the process-wide
// description options and the value-or-error result every fallible function returns.

#include "corvex/requirements.hpp"
#if CORVEX_HAS_STD_EXPECTED

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace corvex {

// Where something was made. The texts are string literals that live for the whole run;
// a default-constructed location reads "<unknown>", 0, "<unknown>".
struct source_location {
  const char* file = "<unknown>";
  std::uint32_t line = 0;
  const char* function = "<unknown>";

  // The location of the call. As a default argument it captures the caller's file, line and
  // bare function name (GCC's std::source_location would give the whole signature).
  [[nodiscard]] static constexpr source_location current(
      const char* file = __builtin_FILE(), std::uint32_t line = __builtin_LINE(),
      const char* function = __builtin_FUNCTION()) noexcept {
    return source_location{.file = file, .line = line, .function = function};
  }

  // Equal when file text, line and function text are equal.
  friend bool operator==(const source_location& a, const source_location& b) noexcept;
};

// Which parts of an error a description shows.
struct error_config {
  bool include_category = true;
  bool include_code = true;
  bool include_message = true;
  bool include_location = true;

  friend bool operator==(const error_config&, const error_config&) = default;
};

// What went wrong: category, a code whose meaning belongs to the category, a message and
// the place it was made.
class error {
 public:
  // The error of these four values, the texts moved in; the location defaults to the caller's.
  error(std::string category, std::int32_t code, std::string message,
        source_location location = source_location::current());

  [[nodiscard]] std::string_view category() const noexcept { return category_; }
  [[nodiscard]] std::int32_t code() const noexcept { return code_; }
  [[nodiscard]] std::string_view message() const noexcept { return message_; }
  [[nodiscard]] const source_location& location() const noexcept { return location_; }

  // The parts that `config` selects, with no trailing newline; one line unless the message or
  // the category holds a newline, which is kept as it is (printing escapes it). Should memory
  // run out building it, the text is "out of memory" instead, which needs no memory.
  [[nodiscard]] std::string describe(const error_config& config) const;
  // As above, with a snapshot of the process-wide options.
  [[nodiscard]] std::string describe() const;

  friend bool operator==(const error&, const error&) = default;

 private:
  std::string category_;
  std::int32_t code_;
  std::string message_;
  source_location location_;
};

// The error made of exactly these four values.
[[nodiscard]] error make_error(std::string category, std::int32_t code, std::string message,
                               source_location location = source_location::current());

// The message of every error that reports memory running out.
inline constexpr std::string_view out_of_memory_message = "out of memory";

// The error for memory that ran out: `category` (its first 15 bytes), `code`, "out of memory"
// and `location`. Both texts fit in a string's own storage, so making it needs no memory.
[[nodiscard]] error out_of_memory_error(std::string_view category, std::int32_t code,
                                        source_location location = {}) noexcept;
// Whether `e` reports memory that ran out: its message is "out of memory".
[[nodiscard]] bool is_out_of_memory(const error& e) noexcept;

// Replaces the process-wide description options (all four parts on until then).
void set_default_error_config(error_config config);
// A copy of the process-wide description options.
[[nodiscard]] error_config default_error_config();

// A value of T or one error; result<void> holds success or an error.
template <class T>
using result = std::expected<T, error>;

// The failed result of T (void by default) holding `e`: how a new error is returned.
template <class T = void>
[[nodiscard]] result<T> fail(error e) {
  return result<T>(std::unexpect, std::move(e));
}

}  // namespace corvex

// How an error is passed upward, in every layer: when the result variable `r` holds an error,
// returns that error unchanged (moved) from the enclosing function, whose result may hold
// another value type; otherwise does nothing. `r` is named twice, so pass a variable.
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage)
#define CORVEX_RETURN_IF_FAILED(r)                          \
  do {                                                      \
    if (!(r)) return std::unexpected(std::move(r).error()); \
  } while (false)

#endif  // CORVEX_HAS_STD_EXPECTED
