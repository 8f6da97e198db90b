#include "vitrine/app.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "corvex/config.hpp"
#include "corvex/log.hpp"
#include "vitrine/build_settings.hpp"
#include "vitrine/config.hpp"
#include "vitrine/device.hpp"

namespace vitrine {

namespace {

constexpr std::string_view usage =
    "usage: vitrine-device [--config PATH] [--check-config] [--health-check] [--version]";

corvex::error invalid(std::string message) {
  return make_error(error_code::invalid_input, std::move(message));
}

// The line printed when even the description of an error does not fit in memory, in the form
// of every other error line with the place below; it is made at compile time, so writing it
// needs no memory.
struct fixed_line {
  std::array<char, 128> text{};
  std::size_t size = 0;

  constexpr void append(std::string_view piece) {
    for (const char byte : piece) text.at(size++) = byte;
  }
  [[nodiscard]] constexpr std::string_view view() const { return {text.data(), size}; }
};

constexpr fixed_line out_of_memory_line = [] {
  constexpr corvex::source_location out_of_memory_place = corvex::source_location::current();
  fixed_line line;
  line.append("product-vitrine:2: out of memory (");
  line.append(out_of_memory_place.file);
  line.append(":");
  std::array<char, 10> digits{};
  std::size_t count = 0;
  for (std::uint32_t rest = out_of_memory_place.line; rest != 0; rest /= 10) {
    digits.at(count++) = static_cast<char>('0' + rest % 10);
  }
  while (count != 0) line.append(std::string_view(&digits.at(--count), 1));
  line.append(")\n");
  return line;
}();

// Hands `text`, each control byte escaped, and then `ending` (a few bytes) as it is, to `write`
// in pieces gathered on the stack: a text of many megabytes is never copied whole, and a short
// one is written in one piece.
template <class Write>
void escape_in_pieces(std::string_view text, std::string_view ending, Write write) {
  constexpr std::string_view hex_digits = "0123456789abcdef";
  constexpr std::size_t widest = 4;  // an escaped byte
  std::array<char, 4096> piece{};
  std::size_t used = 0;
  const auto flush_unless_room_for = [&](std::size_t size) {
    if (piece.size() - used >= size) return;
    write(std::string_view(piece.data(), used));
    used = 0;
  };
  for (const char byte : text) {
    flush_unless_room_for(widest);
    const auto code = static_cast<unsigned char>(byte);
    if (code >= 0x20 && code != 0x7f) {
      piece.at(used++) = byte;
      continue;
    }
    for (const char escaped : {'\\', 'x', hex_digits[code >> 4], hex_digits[code & 0xf]}) {
      piece.at(used++) = escaped;
    }
  }
  flush_unless_room_for(ending.size());
  ending.copy(piece.data() + used, ending.size());
  used += ending.size();
  if (used != 0) write(std::string_view(piece.data(), used));
}

}  // namespace

// Memory runs out here only making an error: the path copied, or a message that holds a huge
// argument.
corvex::result<command_line> parse_command_line(int argc, const char* const* argv) try {
  const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
  command_line options;
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (argument == "--config") {
      if (++index == arguments.size()) {
        return corvex::fail<command_line>(invalid("--config requires a path"));
      }
      options.config_path = arguments[index];
    } else if (argument == "--check-config") {
      options.check_config = true;
    } else if (argument == "--health-check") {
      options.health_check = true;
    } else if (argument == "--version") {
      options.print_version = true;
    } else if (argument == "-h" || argument == "--help") {
      return corvex::fail<command_line>(invalid(std::string(usage)));
    } else {
      // Sized once: an argument of 128 KiB is copied once.
      std::string message = "unknown argument: ";
      message += argument;
      return corvex::fail<command_line>(invalid(std::move(message)));
    }
  }
  return options;
} catch (const std::bad_alloc&) {
  return corvex::fail<command_line>(out_of_memory());
}

// The caller hands its command line over, so taking it by value costs nothing.
// Memory runs out here only making the error of a refused version line; the start-up line that
// memory cannot hold is dropped, as every log line is.
corvex::result<void> run(command_line options) try {  // NOLINT(performance-unnecessary-value-param)
  if (options.print_version) {
    const std::array<std::string_view, 2> line{build_settings::version, "\n"};
    if (!corvex::write_all(STDOUT_FILENO, line)) {
      return corvex::fail(make_error(error_code::write_failed,
                                     "version could not be written: " + error_number_text(errno)));
    }
    return {};
  }

  auto configuration = load_config(options.config_path);
  CORVEX_RETURN_IF_FAILED(configuration);
  // Nothing can fail from here on, so every error printed used the built-in description options.
  corvex::configure(configuration->corvex);
  if (!options.check_config && !options.health_check &&
      !configuration->runtime.exit_after_startup) {
    try {
      corvex::log_info("product-vitrine device configuration loaded");
    } catch (const std::bad_alloc&) {
    }
  }
  return {};
} catch (const std::bad_alloc&) {
  return corvex::fail(out_of_memory());
}

std::string escape_control_bytes(std::string_view text) try {
  std::string escaped;
  escaped.reserve(text.size());
  escape_in_pieces(text, "", [&](std::string_view piece) { escaped += piece; });
  return escaped;
} catch (const std::bad_alloc&) {
  return {};
}

// Nothing is left to tell should standard error itself fail.
void write_to_standard_error(std::string_view text) noexcept {
  static_cast<void>(corvex::write_all(STDERR_FILENO, std::span(&text, 1)));
}

// The description is the bare "out of memory" only when its own text did not fit: every error
// the program prints shows all four parts.
void print_error(const corvex::error& failure) {
  const std::string description = failure.describe();
  if (description == corvex::out_of_memory_message) {
    write_to_standard_error(out_of_memory_line.view());
    return;
  }
  escape_in_pieces(description, "\n", write_to_standard_error);
}

int start(int argc, const char* const* argv) {
  auto options = parse_command_line(argc, argv);
  const corvex::result<void> outcome =
      options ? run(std::move(*options)) : corvex::fail(std::move(options).error());
  if (outcome) return 0;
  print_error(outcome.error());
  return 1;
}

void end_out_of_memory() noexcept {
  write_to_standard_error(out_of_memory_line.view());
  ::_exit(1);
}

}  // namespace vitrine
