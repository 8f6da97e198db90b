// Runs the built program as a process and compares its whole output and exit status.
// VITRINE_DEVICE_PROGRAM names another program to run; VITRINE_TEST_LAUNCHER, a command split at
// blanks (for example "valgrind --error-exitcode=1 -q"), is put in front of it (see program.hpp).
// The refused command lines are in refused_arguments_test.cpp.

#include "test_support/program.hpp"

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/error_facts.hpp"
#include "vitrine/build_settings.hpp"

namespace {

using test_support::config_invalid;
using test_support::endpoint_invalid;
using test_support::example_config;
using test_support::failure;
using test_support::fixture;
using test_support::foundation_invalid;
using test_support::open_failed;
using test_support::outcome;
using test_support::source_line;
using test_support::success;

std::string located(std::string_view file, std::uint32_t line) {
  return " (" + std::string(file) + ':' + std::to_string(line) + ")\n";
}

// The line number is looked up from the text of the call instead of being written here, so edits
// that move the call in app.cpp do not break the test. The text "log_info(" has to lead to the
// start-up call. The static keeps the result, so the lookup is done once per test process.
std::string startup_line() {
  static const std::uint32_t line = source_line("device/src/app.cpp", "log_info(");
  return "[info] product-vitrine device configuration loaded" + located("device/src/app.cpp", line);
}

// What loading a configuration at level debug prints, in this order: the logger first, then the
// configuration as a whole. Each line number is found by its full message, so rewording a message
// in corvex/src/config.cpp means changing it both in the search text and in the expected output
// here.
std::string debug_lines() {
  static const std::uint32_t logger_line =
      source_line("corvex/src/config.cpp", "log_debug(\"corvex logger configured\")");
  static const std::uint32_t applied_line =
      source_line("corvex/src/config.cpp", "log_debug(\"corvex configuration applied\")");
  return "[debug] corvex logger configured" + located("corvex/src/config.cpp", logger_line) +
         "[debug] corvex configuration applied" + located("corvex/src/config.cpp", applied_line);
}

// One command line and its complete expected result. The name serves only to identify the row in a
// failure report.
struct row {
  const char* name;
  std::vector<std::string> arguments;
  outcome expected;
};

// Starts a new process for each row and compares output, error output and status together. The
// check is not fatal, so a failing row does not keep later ones from running.
void expect_outcomes(const std::vector<row>& rows) {
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(test_support::run(r.arguments), r.expected);
  }
}

// Taken from the build settings, so a new version number needs no edit here; a program named by
// VITRINE_DEVICE_PROGRAM has to report the same version.
const outcome version{
    .out = std::string(vitrine::build_settings::version) + "\n", .err = "", .status = 0};

// --version takes precedence over the other modes wherever it stands, and over a configuration
// path that cannot be opened. In the last row it is not an option at all: --config takes the next
// argument as its path whatever it looks like, so the program tries to open a file called
// "--version".
TEST(Program, VersionAndArguments) {
  expect_outcomes({
      {"version", {"--version"}, version},
      {"version with other valid options",
       {"--check-config", "--version", "--health-check"},
       version},
      {"version does not read the configuration",
       {"--version", "--config", "/nonexistent"},
       version},
      {"config consumes the version option",
       {"--config", "--version"},
       failure(open_failed("--version"))},
  });
}

// The start-up line tells the modes apart. At level debug a check or a health probe prints only
// the two debug lines, while a plain start adds the start-up line after them. At level warn even a
// plain start is silent. The empty configuration does print the line, so info messages are shown
// by default. In "last config wins" the first path does not exist, and success shows that it is
// passed over without an error.
TEST(Program, StartUpModes) {
  expect_outcomes({
      // The example exits after start-up at level warn: nothing to print.
      {"example configuration", {"--config", example_config()}, success()},
      {"empty configuration", {"--config", fixture("ok_empty.json")}, success(startup_line())},
      {"last config wins",
       {"--config", "/nonexistent", "--config", fixture("ok_empty.json")},
       success(startup_line())},
      {"check", {"--check-config", "--config", example_config()}, success()},
      {"health probe", {"--config", example_config(), "--health-check"}, success()},
      {"check and health probe",
       {"--health-check", "--check-config", "--config", example_config()},
       success()},
      {"exit after start-up", {"--config", fixture("ok_exit_after_startup.json")}, success()},
      {"level warn", {"--config", fixture("ok_level_warn.json")}, success()},
      {"check at level debug",
       {"--check-config", "--config", fixture("ok_level_debug.json")},
       success(debug_lines())},
      {"health probe at level debug",
       {"--health-check", "--config", fixture("ok_level_debug.json")},
       success(debug_lines())},
      {"start at level debug",
       {"--config", fixture("ok_level_debug.json")},
       success(debug_lines() + startup_line())},
  });
}

// Errors from the program's own configuration code, the foundation and the endpoint reader must
// all reach the user in full. An empty path is refused as invalid and not as a file that failed to
// open. The display fixture runs both with and without --check-config and must give the same error
// each time.
TEST(Program, ConfigurationFailures) {
  expect_outcomes({
      {"empty path", {"--config", ""}, failure(config_invalid("config path must not be empty"))},
      {"missing file",
       {"--config", "/nonexistent/vitrine.json"},
       failure(open_failed("/nonexistent/vitrine.json"))},
      {"directory", {"--config", fixture("")}, failure(open_failed(fixture("")))},
      {"check of an invalid file",
       {"--check-config", "--config", fixture("bad_display_errors_off.json")},
       failure(config_invalid("display configuration is invalid"))},
      {"error flags off do not shorten the error",
       {"--config", fixture("bad_display_errors_off.json")},
       failure(config_invalid("display configuration is invalid"))},
      {"foundation error",
       {"--config", fixture("bad_corvex_null.json")},
       failure(foundation_invalid("config root must be an object"))},
      {"endpoint error",
       {"--health-check", "--config", fixture("bad_portal_endpoint_protocol.json")},
       failure(endpoint_invalid("endpoint protocol must be http, tcp, or udp"))},
  });
}

TEST(Program, NoArgumentsReadTheDefaultPath) {
  const std::string path(vitrine::build_settings::default_config_path);
  // The expected failure depends on the default file being absent; where one is installed, the
  // result would depend on its contents.
  if (std::filesystem::exists(path)) GTEST_SKIP() << path << " exists on this machine";
  EXPECT_EQ(test_support::run({}), failure(open_failed(path)));
}

// What the tests run under (a preloaded library, a time zone, a locale) does not reach the
// program: a library preloaded into the runner would open files and take descriptors in it.
TEST(Program, ChildrenGetAnEnvironmentOfTheirOwn) {
  // Fatal, because the pointer is joined to a std::string below, which is undefined for null.
  const char* path = std::getenv("PATH");
  ASSERT_NE(path, nullptr);
  ::setenv("LD_PRELOAD", "libvitrine-test-preload.so", 1);
  ::setenv("TZ", "Pacific/Chatham", 1);
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  // env prints the environment it was given, one entry to a line. The three variables are set only
  // around this call, and no fatal assertion stands between setting and unsetting them, so a
  // failure cannot leave them behind for later tests.
  const test_support::run_result run =
      test_support::run_command({"env"}, std::chrono::seconds(10) * test_support::slowdown());
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("TZ");
  ::unsetenv("LC_ALL");

  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string expected;
  // The comparison is exact, so an additional variable or a different order in the child fails
  // too.
  for (const std::string& entry : test_support::child_environment()) expected += entry + '\n';
  EXPECT_EQ(run.out, expected);
  EXPECT_NE(run.out.find(std::string("PATH=") + path + '\n'), std::string::npos);
  // The expected text above comes from child_environment itself; these searches check the child's
  // output without relying on that function.
  for (const char* name : {"LD_PRELOAD=", "TZ=", "LC_ALL="}) {
    EXPECT_EQ(run.out.find(name), std::string::npos) << name;
  }
}

}  // namespace
