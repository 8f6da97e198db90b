#include <csignal>

#include "vitrine/app.hpp"
#include "vitrine/config_tool.hpp"

int main(int argc, char** argv) {
  // A closed pipe or a file-size limit then fails the write, and the outcome says so, instead
  // of a signal ending the process.
  // NOLINTBEGIN(cert-err33-c): SIG_ERR is only for a signal number that does not exist.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // NOLINTEND(cert-err33-c)

  const auto options = vitrine::parse_tool_command_line(argc, argv);
  if (!options) {
    vitrine::print_error(options.error());
    return 1;
  }
  return vitrine::print_report(vitrine::run_tool(*options));
}
