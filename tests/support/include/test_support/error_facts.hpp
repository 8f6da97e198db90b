#pragma once

// The parts of an error as one comparable value, so that one comparison checks them all and a
// failure shows them; and the errors the device program reports, as such values.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "corvex/error.hpp"

namespace corvex {

// How GoogleTest shows an error: its whole description (a long message shortened) and the
// function that made it.
void PrintTo(const error& e, std::ostream* out);

}  // namespace corvex

namespace test_support {

struct error_facts {
  std::string category;
  std::int32_t code = 0;
  std::string message;
  std::string file;
  std::uint32_t line = 0;
  std::string function;

  friend bool operator==(const error_facts&, const error_facts&) = default;
};
void PrintTo(const error_facts& facts, std::ostream* out);

// `text` as it is, or, past 200 bytes, its first 100 and its size: a failing check on a message
// that holds a key of megabytes stays readable.
[[nodiscard]] std::string shortened(std::string_view text);

[[nodiscard]] error_facts facts_of(const corvex::error& error);

// The line the program prints for the error with the default description options: its
// control bytes (0x00 to 0x1f, 0x7f) written as \x and two lower-case hexadecimal digits.
[[nodiscard]] std::string printed(const error_facts& facts);

// The path of `relative` under the source root.
[[nodiscard]] std::string source_path(std::string_view relative);

// The number of the one line of `file` (relative to the source root) that holds `needle`.
// A test failure, and 0, when no line or more than one does.
[[nodiscard]] std::uint32_t source_line(std::string_view file, std::string_view needle);
// The number of the first line after the one line that holds `definition` that holds `needle`.
[[nodiscard]] std::uint32_t source_line_after(std::string_view file, std::string_view definition,
                                              std::string_view needle);

// Made by a foundation JSON reader: the default location (and code 1 unless given).
[[nodiscard]] error_facts reader_facts(std::string category, std::string message,
                                       std::int32_t code = 1);

// Made by `invalid` in device/src/app.cpp: a refused command line.
[[nodiscard]] error_facts argument_invalid(std::string message);
// Made by `invalid` in device/src/config_tool.cpp: a command line that vitrine-config refuses.
[[nodiscard]] error_facts tool_argument_invalid(std::string message);
// Made by `invalid` in device/src/config.cpp: a configuration the device refuses.
[[nodiscard]] error_facts config_invalid(std::string message);
// The parser's message, as the device's loader reports it.
[[nodiscard]] error_facts parse_failed(std::string parser_message);
// The failed open that the device's loader makes itself, code 2.
[[nodiscard]] error_facts open_failed(const std::string& path);
// A file that the device's loader cannot hold in memory, code 2.
[[nodiscard]] error_facts too_large(const std::string& path);
// "out of memory", code 2: memory ran out making the error of the command line
// ("parse_command_line"), of the version line ("run") or of the loader ("load_config"), in
// the device's own readers ("parse_config"), or describing an error to print it
// ("print_error", the program's one line that needs no memory); in vitrine-config, of its
// command line ("parse_tool_command_line"), of its run ("run_tool"), of its write error
// ("print_report") or of its list of ignored keys ("ignored_keys").
[[nodiscard]] error_facts out_of_memory(std::string_view function);
// Standard output that refused the version line, code 3.
[[nodiscard]] error_facts write_failed(std::string reason);
// Standard output that refused what `vitrine-config show` prints, code 3.
[[nodiscard]] error_facts tool_write_failed(std::string reason);
// Made by the foundation's or the endpoint library's readers inside a device configuration.
[[nodiscard]] error_facts foundation_invalid(std::string message);
[[nodiscard]] error_facts endpoint_invalid(std::string message);

}  // namespace test_support
