#pragma once

// The program's command line and its start-up sequence.

#include <string>
#include <string_view>

#include "corvex/error.hpp"
#include "vitrine/build_settings.hpp"

namespace vitrine {

// The parsed command line, as given: the path is neither normalised nor checked.
struct command_line {
  std::string config_path = std::string(build_settings::default_config_path);
  bool check_config = false;   // "--check-config"
  bool health_check = false;   // "--health-check"
  bool print_version = false;  // "--version"

  friend bool operator==(const command_line&, const command_line&) = default;
};

// The options after the program name. The first bad argument, or "-h"/"--help" (whose message
// is the usage text), fails with category "product-vitrine" and code 1; memory that runs out
// making the error or copying the path fails with "out of memory", code 2. Prints nothing.
[[nodiscard]] corvex::result<command_line> parse_command_line(int argc, const char* const* argv);

// Prints the version, or loads the configuration, applies its "corvex" section and logs the
// start-up line unless a check, the health probe or `exit_after_startup` asks for silence
// (a start-up line that memory cannot hold is dropped). A configuration error is returned
// unchanged, before anything is applied; a version line that standard output refuses fails
// with category "product-vitrine", code 3 and "version could not be written: " followed by
// the system's reason, or with "out of memory", code 2, should that message not fit.
[[nodiscard]] corvex::result<void> run(command_line options);

// `text` with each control byte (0x00 to 0x1f, and 0x7f) written as "\x" and two lower-case
// hexadecimal digits, so that it prints as one line with no terminal control sequence. Every
// other byte, UTF-8 included, stays as it is. An empty text when memory runs out.
[[nodiscard]] std::string escape_control_bytes(std::string_view text);

// Writes `text` to standard error as it is, in gathered writes that need no memory; a write
// that fails is not reported.
void write_to_standard_error(std::string_view text) noexcept;

// Writes the error's description, control bytes escaped as it is written (no copy of it is
// made beyond the description itself), and a newline to standard error. Should the
// description not fit in memory, it writes the fixed line "product-vitrine:2: out of memory"
// with its own place in the source instead, which needs no memory.
void print_error(const corvex::error& failure);

// The program from its command line to its exit status: parse_command_line, then run, and on
// failure print_error and status 1; 0 on success.
[[nodiscard]] int start(int argc, const char* const* argv);

// Ends the process at once with status 1 after writing the fixed out-of-memory line of
// print_error with write_to_standard_error, which needs no memory. The program's terminate
// handler: the runtime ends there when it cannot even allocate the exception that reports memory
// running out (it sets its reserve for exceptions aside at start-up, when the address space
// allows).
[[noreturn]] void end_out_of_memory() noexcept;

}  // namespace vitrine
