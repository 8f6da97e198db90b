#pragma once

// vitrine-config: a second view of the device's configuration file, on the program's own
// loader and writer. "show" prints the configuration in effect, "check" gives the program's
// verdict and names what the program would ignore, or where the JSON parser stopped.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "corvex/error.hpp"
#include "vitrine/build_settings.hpp"

namespace vitrine {

enum class tool_action { show, check };

// The parsed command line of vitrine-config, as given: the path is neither normalised nor
// checked.
struct tool_command_line {
  tool_action action = tool_action::show;
  std::string config_path = std::string(build_settings::default_config_path);
  bool strict = false;  // "--strict" (check only): an ignored key fails the check

  friend bool operator==(const tool_command_line&, const tool_command_line&) = default;
};

// The text that stands for the set-up passphrase in what "show" prints.
inline constexpr std::string_view hidden_passphrase = "********";

// The command ("show" or "check") first, then its options, each argument whole and exact. No
// command, "-h" or "--help" (whose message is the usage text), or the first bad argument
// fails with category "product-vitrine" and code 1; memory that runs out making the error
// fails with "out of memory", code 2. Prints nothing.
[[nodiscard]] corvex::result<tool_command_line> parse_tool_command_line(int argc,
                                                                        const char* const* argv);

// A place in a text: the line (1-based, lines end at each line feed) and the column (1-based,
// in UTF-8 characters, a tab or a carriage return one character like any other).
struct text_position {
  std::size_t line = 1;
  std::size_t column = 1;

  friend bool operator==(const text_position&, const text_position&) = default;
};

// The place of the character that holds the byte at `offset` (the end of the text when
// `offset` is its size or more).
[[nodiscard]] text_position position_in(std::string_view text, std::size_t offset);

// `keys` as a JSON pointer (RFC 6901): each key after a "/", its "~" written "~0" and its "/"
// written "~1". An empty text, which no pointer of a key is, when memory runs out.
[[nodiscard]] std::string json_pointer(const std::vector<std::string_view>& keys);

// The JSON pointers, in document order, of the keys of `input` that `written` (the writer's
// output of the record loaded from `input`) does not hold at the same place: the keys the
// program ignores. Objects are walked where both sides hold one; the root's "$schema", the
// editors' key that the shipped files carry, is not reported. Memory that runs out fails with
// "out of memory", code 2.
[[nodiscard]] corvex::result<std::vector<std::string>> ignored_keys(
    const boost::json::object& input, const boost::json::object& written);

// `object` as JSON text, each object member on a line of its own, indented by two spaces a
// level; arrays and empty objects on one line. No final newline, and no control byte but the
// line feeds: in strings they are escapes, DEL ("\u007f") included. An empty text, which no
// object is written as, when memory runs out.
[[nodiscard]] std::string indented_json(const boost::json::object& object);

// What a run of vitrine-config prints and how it ends.
struct tool_report {
  std::optional<corvex::error> failure;  // the file's error, printed first on standard error
  std::string notes;   // the lines after it: each ignored key, or where the parser stopped
  std::string output;  // standard output: the configuration that "show" prints
  int status = 0;
};

// Loads the configuration as vitrine-device does, reading the file once. "show": the
// configuration in effect, every key of every section with the set-up passphrase hidden, as
// indented JSON and a newline. "check": a line "ignored key: " and the pointer, control bytes
// escaped, for each key the program ignores (status 1 with "--strict"), or for text that is
// not JSON, the program's error and a line giving where the parser stopped. A file that does
// not load fails with the program's own error and status 1; memory that runs out with "out of
// memory", code 2.
[[nodiscard]] tool_report run_tool(const tool_command_line& options);

// Writes the report (its failure as print_error does) and gives the exit status: output that
// standard output refuses fails with category "product-vitrine", code 3 and "configuration
// could not be written: " followed by the system's reason.
[[nodiscard]] int print_report(const tool_report& report);

// vitrine-config from its command line to its exit status: parse_tool_command_line, then
// run_tool and print_report; a refused command line is printed as print_error does, status 1.
[[nodiscard]] int start_tool(int argc, const char* const* argv);

}  // namespace vitrine
