#pragma once

// The device application's shared vocabulary: its error category and codes, the display
// enumerations of the configuration with their texts, and a wall-clock reading.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "corvex/error.hpp"

namespace vitrine {

// Codes of the errors the device application makes itself (category "product-vitrine").
enum class error_code : std::int32_t {
  invalid_input = 1,  // a bad argument, or a configuration that is not acceptable
  open_failed = 2,    // the configuration file could not be opened, read or held in memory,
                      // or memory ran out making an error
  write_failed = 3,   // standard output could not take the version line
};

// Whether the device drives its real hardware or a fake one; texts "fake" and "real".
enum class hardware_mode : std::int32_t { fake = 0, real = 1 };

// How the display is turned; texts "portrait" and "landscape".
enum class orientation : std::int32_t { portrait = 0, landscape = 1 };

// How many pictures the display shows at once; texts "1-up", "2-up" and "4-up".
enum class layout_mode : std::int32_t { one_up = 0, two_up = 1, four_up = 2 };

// The error with category "product-vitrine", the code's number, the message and the location
// as given; it checks nothing and adds nothing.
[[nodiscard]] corvex::error make_error(
    error_code code, std::string message,
    corvex::source_location location = corvex::source_location::current());

// "out of memory" with code open_failed, for memory that ran out before the real error could
// be made. Both of its texts fit in a string's own storage: making it needs no memory.
[[nodiscard]] corvex::error out_of_memory(
    corvex::source_location location = corvex::source_location::current());

// The C library's text for an error number, as strerror gives it ("No space left on device";
// "Unknown error N" for a number it does not know).
[[nodiscard]] std::string error_number_text(int number);

// Whole milliseconds since the Unix epoch by the wall clock, truncated toward zero.
[[nodiscard]] std::int64_t now_timestamp();

// "real" for real, "fake" for every other number.
[[nodiscard]] std::string to_string(hardware_mode value);

// "landscape" for landscape, "portrait" for every other number.
[[nodiscard]] std::string to_string(orientation value);
// "2-up" for two_up, "4-up" for four_up, "1-up" for every other number.
[[nodiscard]] std::string to_string(layout_mode value);

// The value whose text is exactly `text`; none for any other text.
[[nodiscard]] std::optional<hardware_mode> hardware_named(std::string_view text);
[[nodiscard]] std::optional<orientation> orientation_named(std::string_view text);
[[nodiscard]] std::optional<layout_mode> layout_named(std::string_view text);

// Write the value's text, nothing more.
std::ostream& operator<<(std::ostream& out, orientation value);
std::ostream& operator<<(std::ostream& out, layout_mode value);

}  // namespace vitrine
