#pragma once

// Runs the vitrine-device program as a child process, as a boot script would, and collects
// how it ended and what it wrote. Runs go through the launcher named by the environment
// variable VITRINE_TEST_LAUNCHER (split at blanks, e.g. a valgrind command line), if set;
// VITRINE_DEVICE_PROGRAM, if set, names another program to run in place of the built one.

#include <chrono>
#include <string>
#include <vector>

namespace vitrine::testing {

struct run_result {
  bool timed_out = false;  // killed after the time limit
  int exit_status = -1;    // set when the process exited
  int signal = 0;          // set when a signal ended it
  std::string out;
  std::string err;
};

// The path of the program under test: VITRINE_DEVICE_PROGRAM if set, else the built program.
[[nodiscard]] std::string program_path();

// The words of VITRINE_TEST_LAUNCHER; empty when it is unset or blank.
[[nodiscard]] std::vector<std::string> launcher();

// Time limits grow this many times under a launcher, which may be much slower.
[[nodiscard]] int slowdown();

// Where the child's standard output and standard error go: a pipe read by the runner, or a
// pipe whose reading end is closed before the child starts, so that every write to it fails.
enum class stream { collected, broken_pipe };
struct streams {
  stream out = stream::collected;
  stream err = stream::collected;
};

// Runs `command` (searched in PATH) with standard input from /dev/null. The process is killed
// after `limit`.
[[nodiscard]] run_result run_command(const std::vector<std::string>& command,
                                     std::chrono::milliseconds limit, streams outputs = {});

// Runs the program with `arguments` through the launcher, with the limit times slowdown().
[[nodiscard]] run_result run_program(const std::vector<std::string>& arguments,
                                     std::chrono::milliseconds limit = std::chrono::seconds(20),
                                     streams outputs = {});

}  // namespace vitrine::testing
