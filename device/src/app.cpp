#include "vitrine/app.hpp"

#include <cstdio>
#include <string_view>
#include <utility>

#include "corvex/config.hpp"
#include "corvex/log.hpp"
#include "vitrine/config.hpp"
#include "vitrine/device.hpp"

#ifndef VITRINE_VERSION
#error "VITRINE_VERSION must be defined by the build"
#endif

namespace vitrine {

namespace {

constexpr std::string_view version_line = VITRINE_VERSION "\n";
constexpr std::string_view usage =
    "usage: vitrine-device [--config PATH] [--check-config] [--health-check] [--version]";

corvex::error invalid(std::string message) {
  return make_error(error_code::invalid_input, std::move(message));
}

}  // namespace

corvex::result<command_line> parse_command_line(int argc, const char* const* argv) {
  command_line options;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (argument == "--config") {
      if (++index == argc) return corvex::fail<command_line>(invalid("--config requires a path"));
      options.config_path = argv[index];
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

corvex::result<void> run(command_line options) {
  if (options.print_version) {
    std::fwrite(version_line.data(), 1, version_line.size(), stdout);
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

}  // namespace vitrine
