#pragma once

// Runs the vitrine-device program as a child process, as a boot script would, and collects
// how it ended and what it wrote. Runs go through the launcher named by the environment
// variable VITRINE_TEST_LAUNCHER (split at blanks, e.g. a valgrind command line), if set;
// VITRINE_DEVICE_PROGRAM, if set, names another program to run in place of the built one, and
// VITRINE_CONFIG_PROGRAM another vitrine-config.
// The child gets an environment of its own (see child_environment), not the tests'.

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

#include "test_support/error_facts.hpp"

namespace test_support {

struct run_result {
  bool timed_out = false;  // killed after the time limit
  int exit_status = -1;    // set when the process exited
  int signal = 0;          // set when a signal ended it
  std::string out;
  std::string err;
};

// The path of the program under test: VITRINE_DEVICE_PROGRAM if set, else the built program.
[[nodiscard]] std::string program_path();

// The path of vitrine-config: VITRINE_CONFIG_PROGRAM if set, else the built one.
[[nodiscard]] std::string config_tool_path();

// The words of VITRINE_TEST_LAUNCHER; empty when it is unset or blank.
[[nodiscard]] std::vector<std::string> launcher();

// The environment of every child: PATH, so that a launcher and a shell find their programs, and
// the sanitizers' options, so that a finding in a sanitizer build still ends the process.
// Nothing else of the tests' environment passes: a library preloaded by the tool that runs the
// tests (libfaketime under reprotest), a locale or a time zone would change what the program
// does, the files it opens and the descriptors it holds.
[[nodiscard]] std::vector<std::string> child_environment();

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

// Runs vitrine-config with `arguments` as run_program runs the program.
[[nodiscard]] run_result run_config_tool_program(
    const std::vector<std::string>& arguments,
    std::chrono::milliseconds limit = std::chrono::seconds(20), streams outputs = {});

// A run of the program as one comparable value: what it wrote and how it ended.
struct outcome {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or 128 + the signal that ended the process

  friend bool operator==(const outcome&, const outcome&) = default;
};
void PrintTo(const outcome& o, std::ostream* out);

// The run as an outcome; a run that could not start or did not end in time fails the test.
[[nodiscard]] outcome outcome_of(const run_result& result);

// Runs the program as run_program does, as an outcome.
[[nodiscard]] outcome run(const std::vector<std::string>& arguments,
                          std::chrono::milliseconds limit = std::chrono::seconds(20),
                          streams outputs = {});

// Runs vitrine-config as run_config_tool_program does, as an outcome.
[[nodiscard]] outcome run_config_tool(const std::vector<std::string>& arguments,
                                      std::chrono::milliseconds limit = std::chrono::seconds(20),
                                      streams outputs = {});

// Status 0 with nothing on standard output and `err` (log lines) on standard error.
[[nodiscard]] outcome success(std::string err = "");
// Status 1 with nothing on standard output and the error's one line on standard error.
[[nodiscard]] outcome failure(const test_support::error_facts& error);

// The path of a fixture file in tests/data, and of the shipped example configuration.
[[nodiscard]] std::string fixture(const std::string& name);
[[nodiscard]] std::string example_config();

}  // namespace test_support
