#include <csignal>
#include <exception>

#include "vitrine/app.hpp"
#include "vitrine/config_tool.hpp"

int main(int argc, char** argv) {
  // A closed pipe or a file-size limit then fails the write, and the outcome says so, instead
  // of a signal ending the process.
  // NOLINTBEGIN(cert-err33-c): SIG_ERR is only for a signal number that does not exist.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // NOLINTEND(cert-err33-c)

  // The tool's errors are printed by print_error, whose fixed line this writes too.
  std::set_terminate(vitrine::end_out_of_memory);
  return vitrine::start_tool(argc, argv);
}
