#include "vitrine/app.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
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

}  // namespace

corvex::result<command_line> parse_command_line(int argc, const char* const* argv) {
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
      return corvex::fail<command_line>(invalid("unknown argument: " + std::string(argument)));
    }
  }
  return options;
}

// The caller hands its command line over, so taking it by value costs nothing.
corvex::result<void> run(command_line options) {  // NOLINT(performance-unnecessary-value-param)
  if (options.print_version) {
    const std::string_view version = build_settings::version;
    if (std::fwrite(version.data(), 1, version.size(), stdout) != version.size() ||
        std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0) {
      return fail_void(error_code::write_failed,
                       "version could not be written: " + std::generic_category().message(errno));
    }
    return {};
  }

  auto configuration = load_config(options.config_path);
  if (!configuration) return corvex::fail(std::move(configuration).error());
  // Nothing can fail from here on, so every error printed used the built-in description options.
  corvex::configure(configuration->corvex);
  if (!options.check_config && !options.health_check &&
      !configuration->runtime.exit_after_startup) {
    corvex::log_info("product-vitrine device configuration loaded");
  }
  return {};
}

std::string escape_control_bytes(std::string_view text) {
  constexpr std::string_view hex_digits = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char byte : text) {
    const auto code = static_cast<unsigned char>(byte);
    if (code >= 0x20 && code != 0x7f) {
      escaped += byte;
      continue;
    }
    escaped += "\\x";
    escaped += hex_digits[code >> 4];
    escaped += hex_digits[code & 0xf];
  }
  return escaped;
}

void print_error(const corvex::error& failure) {
  std::string line = escape_control_bytes(failure.describe());
  line += '\n';
  // Nothing is left to tell should standard error itself fail.
  std::fwrite(line.data(), 1, line.size(), stderr);  // NOLINT(cert-err33-c)
}

}  // namespace vitrine
