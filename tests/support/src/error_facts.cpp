#include "test_support/error_facts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <utility>

namespace corvex {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `error`.
void PrintTo(const error& e, std::ostream* out) {
  *out << e.category() << ':' << e.code() << ": " << test_support::shortened(e.message()) << " ("
       << e.location().file << ':' << e.location().line << ") in " << e.location().function;
}

}  // namespace corvex

namespace test_support {

namespace {

constexpr std::string_view device_category = "product-vitrine";

// The line of the one call that makes the device's errors of `code` in `file`.
std::uint32_t maker_line(std::string_view file, std::string_view code) {
  // The needle stops before the call's closing parenthesis, so the other arguments may change
  // freely, but this much must stand on one line and on no other line of the file.
  return source_line(file, "make_error(error_code::" + std::string(code));
}

// An error the device program makes itself.
error_facts device_facts(std::int32_t code, std::string message, std::string file,
                         std::uint32_t line, std::string function) {
  return {.category = std::string(device_category),
          .code = code,
          .message = std::move(message),
          .file = std::move(file),
          .line = line,
          .function = std::move(function)};
}

}  // namespace

std::string shortened(std::string_view text) {
  constexpr std::size_t kept = 100;
  // A text of 200 bytes is returned whole; one of 201 becomes its first 100 bytes and "... (201
  // bytes)".
  if (text.size() <= 2 * kept) return std::string(text);
  return std::string(text.substr(0, kept)) + "... (" + std::to_string(text.size()) + " bytes)";
}

void PrintTo(const error_facts& facts, std::ostream* out) {
  *out << facts.category << ':' << facts.code << ": " << shortened(facts.message) << " ("
       << facts.file << ':' << facts.line << ", function " << facts.function << ')';
}

// The category and message are copied, so the facts do not depend on the error's lifetime for
// them.
error_facts facts_of(const corvex::error& error) {
  const corvex::source_location& where = error.location();
  return {.category = std::string(error.category()),
          .code = error.code(),
          .message = std::string(error.message()),
          .file = where.file,
          .line = where.line,
          .function = where.function};
}

// The function name is left out of the line, so a comparison of printed output cannot show a wrong
// one.
std::string printed(const error_facts& facts) {
  const std::string description = facts.category + ':' + std::to_string(facts.code) + ": " +
                                  facts.message + " (" + facts.file + ':' +
                                  std::to_string(facts.line) + ')';
  std::string line;
  for (const char byte : description) {
    // Where char is signed, a byte from 0x80 up would be negative and count as a control
    // character; the cast lets UTF-8 text pass unchanged.
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x20 || code == 0x7f) {
      constexpr char digits[] = "0123456789abcdef";
      // A tab, 0x09, gives the digits 0 and 9 and is written as the four characters \x09.
      line += {'\\', 'x', digits[code >> 4], digits[code & 0xf]};
    } else {
      line += byte;
    }
  }
  // Added after the escaping, so it is the only real newline, whatever the message holds.
  return line + '\n';
}

std::string source_path(std::string_view relative) {
  // An absolute `relative` would replace the source folder instead of being joined to it.
  return (std::filesystem::path(VITRINE_SOURCE_DIR) / relative).string();
}

// Lines are numbered from 1, which leaves 0 free to mean that the search failed. The failure is
// reported without ending the test.
std::uint32_t source_line(std::string_view file, std::string_view needle) {
  const std::string path = source_path(file);
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return 0;
  }
  std::uint32_t found = 0;
  std::uint32_t number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.find(needle) == std::string::npos) continue;
    if (found != 0) {
      ADD_FAILURE() << file << " holds " << needle << " on lines " << found << " and " << number;
      return 0;
    }
    found = number;
  }
  if (found == 0) ADD_FAILURE() << file << " does not hold " << needle;
  return found;
}

std::uint32_t source_line_after(std::string_view file, std::string_view definition,
                                std::string_view needle) {
  const std::uint32_t start = source_line(file, definition);
  std::ifstream in(source_path(file));
  std::uint32_t number = 0;
  for (std::string line; std::getline(in, line);) {
    // The increment must stay first in the condition, so that every line is counted. When the
    // definition was not found, start is 0 and no line is accepted, which adds a second failure to
    // that of source_line.
    if (++number > start && start != 0 && line.find(needle) != std::string::npos) return number;
  }
  ADD_FAILURE() << file << " does not hold " << needle << " after " << definition;
  return 0;
}

error_facts reader_facts(std::string category, std::string message, std::int32_t code) {
  return {.category = std::move(category),
          .code = code,
          .message = std::move(message),
          .file = "<unknown>",
          .line = 0,
          .function = "<unknown>"};
}

error_facts argument_invalid(std::string message) {
  // Searched on the first call and kept for the life of the process, as in the other makers with a
  // static line; a failed search is therefore reported once and its 0 reused.
  static const std::uint32_t line = maker_line("device/src/app.cpp", "invalid_input");
  return device_facts(1, std::move(message), "device/src/app.cpp", line, "invalid");
}

error_facts tool_argument_invalid(std::string message) {
  static const std::uint32_t line = maker_line("device/src/config_tool.cpp", "invalid_input");
  return device_facts(1, std::move(message), "device/src/config_tool.cpp", line, "invalid");
}

error_facts config_invalid(std::string message) {
  static const std::uint32_t line = maker_line("device/src/config.cpp", "invalid_input");
  return device_facts(1, std::move(message), "device/src/config.cpp", line, "invalid");
}

// The parser's own text follows the fixed prefix; place and code are those of any other invalid
// configuration.
error_facts parse_failed(std::string parser_message) {
  return config_invalid("config JSON parse failed: " + std::move(parser_message));
}

error_facts open_failed(const std::string& path) {
  static const std::uint32_t line =
      source_line("device/src/config.cpp", "\"config file could not be opened: \"");
  return device_facts(2, "config file could not be opened: " + path, "device/src/config.cpp", line,
                      "load_config");
}

// Shares code 2 and the function load_config with open_failed; the message and the line tell the
// two apart.
error_facts too_large(const std::string& path) {
  static const std::uint32_t line =
      source_line("device/src/config.cpp", "\"config file is too large to load: \"");
  return device_facts(2, "config file is too large to load: " + path, "device/src/config.cpp", line,
                      "load_config");
}

error_facts out_of_memory(std::string_view function) {
  // Two functions of one file make the error alike: the line is the first after the
  // function's own definition.
  const struct {
    std::string_view function;
    std::string_view file;
    // Empty when the needle stands on one line of the file only; otherwise the text from which the
    // search starts.
    std::string_view definition;
    std::string_view needle;
  } sites[] = {
      {"parse_command_line", "device/src/app.cpp", "", "fail<command_line>(out_of_memory())"},
      {"run", "device/src/app.cpp", "", "corvex::fail(out_of_memory())"},
      {"parse_config", "device/src/config.cpp",
       "corvex::result<config> parse_config(const boost::json::value& document)",
       "fail<config>(out_of_memory())"},
      {"load_config", "device/src/config.cpp",
       "corvex::result<config> load_config(const std::string& path, config_source& source)",
       "fail<config>(out_of_memory())"},
      {"print_error", "device/src/app.cpp", "", "out_of_memory_place = corvex::source_location"},
      {"parse_tool_command_line", "device/src/config_tool.cpp", "",
       "fail<tool_command_line>(out_of_memory())"},
      {"run_tool", "device/src/config_tool.cpp", "", "failed.failure = out_of_memory();"},
      {"print_report", "device/src/config_tool.cpp", "", "print_error(out_of_memory());"},
      {"ignored_keys", "device/src/config_tool.cpp", "",
       "fail<std::vector<std::string>>(out_of_memory())"},
  };
  for (const auto& site : sites) {
    if (site.function != function) continue;
    // The line depends on `function`, so it is searched on each call and not kept in a static.
    const std::uint32_t line = site.definition.empty()
                                   ? source_line(site.file, site.needle)
                                   : source_line_after(site.file, site.definition, site.needle);
    return device_facts(2, "out of memory", std::string(site.file), line, std::string(function));
  }
  // A name that is not in the table fails the test, and the default facts are returned only to let
  // it go on.
  ADD_FAILURE() << "no site runs out of memory in " << function;
  return {};
}

error_facts write_failed(std::string reason) {
  static const std::uint32_t line =
      source_line("device/src/app.cpp", "make_error(error_code::write_failed");
  return device_facts(3, "version could not be written: " + std::move(reason), "device/src/app.cpp",
                      line, "run");
}

error_facts tool_write_failed(std::string reason) {
  static const std::uint32_t line = maker_line("device/src/config_tool.cpp", "write_failed");
  return device_facts(3, "configuration could not be written: " + std::move(reason),
                      "device/src/config_tool.cpp", line, "print_report");
}

error_facts foundation_invalid(std::string message) {
  return reader_facts("corvex.config", std::move(message));
}

error_facts endpoint_invalid(std::string message) {
  return reader_facts("selvo", std::move(message));
}

}  // namespace test_support
