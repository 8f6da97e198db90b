#include <csignal>
#include <utility>

#include "vitrine/app.hpp"

int main(int argc, char** argv) {
  // A closed pipe or a file-size limit then fails the write, and the outcome says so, instead
  // of a signal ending the process.
  // NOLINTBEGIN(cert-err33-c): SIG_ERR is only for a signal number that does not exist.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // NOLINTEND(cert-err33-c)

  auto options = vitrine::parse_command_line(argc, argv);
  const corvex::result<void> outcome =
      options ? vitrine::run(std::move(*options)) : corvex::fail(std::move(options).error());
  if (outcome) return 0;
  vitrine::print_error(outcome.error());
  return 1;
}
