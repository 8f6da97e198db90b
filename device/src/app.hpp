#pragma once

// The program's command line and its start-up sequence.

#include <string>

#include "corvex/error.hpp"

// The folder of the configuration file, a build setting.
#ifndef VITRINE_CONFIG_DIR
#error "VITRINE_CONFIG_DIR must be defined by the build"
#endif

namespace vitrine {

// The parsed command line, as given: the path is neither normalised nor checked.
struct command_line {
  std::string config_path = VITRINE_CONFIG_DIR "/vitrine.json";
  bool check_config = false;   // "--check-config"
  bool health_check = false;   // "--health-check"
  bool print_version = false;  // "--version"

  friend bool operator==(const command_line&, const command_line&) = default;
};

// The options after the program name. The first bad argument, or "-h"/"--help" (whose message
// is the usage text), fails with category "product-vitrine" and code 1. Prints nothing.
[[nodiscard]] corvex::result<command_line> parse_command_line(int argc, const char* const* argv);

// Prints the version, or loads the configuration, applies its "corvex" section and logs the
// start-up line unless a check, the health probe or `exit_after_startup` asks for silence.
// A configuration error is returned unchanged, before anything is applied.
[[nodiscard]] corvex::result<void> run(command_line options);

}  // namespace vitrine
