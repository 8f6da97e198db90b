// Runs the built program as a process and compares its whole output and exit status.
// VITRINE_DEVICE_PROGRAM names another program to run; VITRINE_TEST_LAUNCHER, a command split at
// blanks (for example "valgrind --error-exitcode=1 -q"), is put in front of it (see program.hpp).

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program.hpp"
#include "support.hpp"

namespace vitrine {
namespace {

// What one run left behind, in a form that a single EXPECT_EQ can compare. Table rows build it by
// position, so the order of the fields matters to them.
struct outcome {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or 128 + the signal that ended the process

  friend bool operator==(const outcome&, const outcome&) = default;
};

// gtest prints both sides of a failed comparison with this. The brackets make an empty stream or a
// trailing newline visible.
std::ostream& operator<<(std::ostream& out, const outcome& o) {
  return out << "status " << o.status << "\nstdout: [" << o.out << "]\nstderr: [" << o.err << "]";
}

// A run of the program as one comparable value. A run that cannot start or does not end within
// the runner's time limit fails the test as well.
outcome run_program(const std::vector<std::string>& arguments) {
  // The qualifier picks the runner from program.hpp, not this function of the same name. Its
  // default limit applies: 20 seconds, times slowdown() under a launcher.
  const testing::run_result run = testing::run_program(arguments);
  if (run.timed_out) {
    ADD_FAILURE() << "the program did not end in time";
  } else if (run.exit_status < 0 && run.signal == 0) {
    // Neither an exit status nor a signal was recorded, so the process gave no result; the
    // runner's `err` serves as the message. The failure is not fatal, and the caller still gets an
    // outcome to compare, with status -1.
    ADD_FAILURE() << run.err;
  }
  // A signal takes precedence over the exit status: a run ended by signal 11 yields 139, the way a
  // shell reports it, and so cannot equal an expected 0 or 1.
  return {run.out, run.err, run.signal != 0 ? 128 + run.signal : run.exit_status};
}

// An empty name gives the data directory itself with a trailing slash, which the "directory" row
// uses as a path that exists but is not a file.
std::string data(const char* name) {
  return (std::filesystem::path(VITRINE_SOURCE_DIR) / "device/tests/data" / name).string();
}

// Rows that use this file expect exactly the start-up line, so its settings must let info records
// through, keep debug records out and not ask for an exit after start-up.
std::string example() {
  return (std::filesystem::path(VITRINE_SOURCE_DIR) / "examples/vitrine.json").string();
}

// The tail of a printed line: "device/src/app.cpp" and 42 give " (device/src/app.cpp:42)" and a
// newline. As the newline is included, whole lines can be joined with a plain `+`.
std::string located(std::string_view file, std::uint32_t line) {
  return " (" + std::string(file) + ':' + std::to_string(line) + ")\n";
}

// The printed line of an error made by `invalid` in the entry module.
std::string argument_error(const std::string& message) {
  static const std::uint32_t line =
      testing::source_line("device/src/app.cpp", "make_error(error_code::invalid_input");
  return "product-vitrine:1: " + message + located("device/src/app.cpp", line);
}

// The printed line of an error made by `invalid` in the configuration module.
std::string config_line(const std::string& message) {
  static const std::uint32_t line =
      testing::source_line("device/src/config.cpp", "make_error(error_code::invalid_input");
  return "product-vitrine:1: " + message + located("device/src/config.cpp", line);
}

std::string open_line(const std::string& path) {
  // Opening failures carry code 2, where the other device errors expected here carry 1, and they
  // come from a make_error call of their own, hence the separate search.
  static const std::uint32_t line =
      testing::source_line("device/src/config.cpp", "make_error(error_code::open_failed");
  return "product-vitrine:2: config file could not be opened: " + path +
         located("device/src/config.cpp", line);
}

std::string startup_line() {
  static const std::uint32_t line = testing::source_line("device/src/app.cpp", "log_info(");
  return "[info] product-vitrine device configuration loaded" + located("device/src/app.cpp", line);
}

// The records expected at level debug, in the order they are written: the logger is configured
// before the rest of the configuration counts as applied.
std::string debug_lines() {
  static const std::uint32_t logger_line =
      testing::source_line("corvex/src/config.cpp", "log_debug(\"corvex logger configured\")");
  static const std::uint32_t applied_line =
      testing::source_line("corvex/src/config.cpp", "log_debug(\"corvex configuration applied\")");
  return "[debug] corvex logger configured" + located("corvex/src/config.cpp", logger_line) +
         "[debug] corvex configuration applied" + located("corvex/src/config.cpp", applied_line);
}

// Help is expected as an ordinary argument error: on standard error, with code 1 and exit status
// 1.
std::string usage_line() {
  return argument_error(
      "usage: vitrine-device [--config PATH] [--check-config] [--health-check] [--version]");
}

struct row {
  const char* name;
  std::vector<std::string> arguments;
  outcome expected;
};

// Starts one process per row. A mismatch does not stop the loop, and the trace adds the name of
// the row to its message.
void expect_outcomes(const std::vector<row>& rows) {
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(run_program(r.arguments), r.expected);
  }
}

outcome success(std::string err = "") {
  return {"", std::move(err), 0};
}

outcome failure(std::string err) {
  return {"", std::move(err), 1};
}

// Must match the program's version text exactly, newline included; nothing may appear on standard
// error.
const outcome version{"0.1.0\n", "", 0};

// Pins down that arguments are taken from left to right and the first bad one, or a help option,
// decides the result. `--version` takes effect only once the whole list is accepted, yet before
// any configuration is read. An option after `--config` is its value: `--config --version` tries
// to open a file called "--version".
TEST(ProgramTest, VersionAndArguments) {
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
       failure(open_line("--version"))},
      {"config without path after version",
       {"--version", "--config"},
       failure(argument_error("--config requires a path"))},
      {"config as the last argument",
       {"--config"},
       failure(argument_error("--config requires a path"))},
      {"bad argument after version",
       {"--version", "--bogus"},
       failure(argument_error("unknown argument: --bogus"))},
      {"bogus before help",
       {"--bogus", "-h"},
       failure(argument_error("unknown argument: --bogus"))},
      {"help before bogus", {"-h", "--bogus"}, failure(usage_line())},
      {"long help", {"--help"}, failure(usage_line())},
      {"help after a valid configuration",
       {"--config", example(), "--help"},
       failure(usage_line())},
      {"unknown argument", {"--verbose"}, failure(argument_error("unknown argument: --verbose"))},
      {"empty argument", {""}, failure(argument_error("unknown argument: "))},
      {"help with a value", {"--help=x"}, failure(argument_error("unknown argument: --help=x"))},
      {"upper-case short help", {"-H"}, failure(argument_error("unknown argument: -H"))},
      {"capitalised version",
       {"--Version"},
       failure(argument_error("unknown argument: --Version"))},
      {"short version", {"-v"}, failure(argument_error("unknown argument: -v"))},
      {"underscore for dash",
       {"--check_config"},
       failure(argument_error("unknown argument: --check_config"))},
  });
}

// The start-up line is expected only from a plain start at a level that lets info through; a
// check, a health probe or exit_after_startup leaves it out. The debug lines appear in all modes,
// as they are written while the configuration is applied, before the start-up line.
TEST(ProgramTest, StartUpModes) {
  expect_outcomes({
      {"example configuration", {"--config", example()}, success(startup_line())},
      {"empty configuration", {"--config", data("ok_empty.json")}, success(startup_line())},
      {"last config wins",
       {"--config", "/nonexistent", "--config", example()},
       success(startup_line())},
      {"check", {"--check-config", "--config", example()}, success()},
      {"health probe", {"--config", example(), "--health-check"}, success()},
      {"check and health probe",
       {"--health-check", "--check-config", "--config", example()},
       success()},
      {"exit after start-up", {"--config", data("ok_exit_after_startup.json")}, success()},
      {"level warn", {"--config", data("ok_level_warn.json")}, success()},
      {"check at level debug",
       {"--check-config", "--config", data("ok_level_debug.json")},
       success(debug_lines())},
      {"health probe at level debug",
       {"--health-check", "--config", data("ok_level_debug.json")},
       success(debug_lines())},
      {"start at level debug",
       {"--config", data("ok_level_debug.json")},
       success(debug_lines() + startup_line())},
  });
}

// Errors from the libraries below keep their own category, such as "selvo", and have no source
// position, so their "<unknown>:0" is written out here instead of being looked up.
TEST(ProgramTest, ConfigurationFailures) {
  expect_outcomes({
      {"empty path", {"--config", ""}, failure(config_line("config path must not be empty"))},
      {"missing file",
       {"--config", "/nonexistent/vitrine.json"},
       failure(open_line("/nonexistent/vitrine.json"))},
      {"directory", {"--config", data("")}, failure(open_line(data("")))},
      {"check of an invalid file",
       {"--check-config", "--config", data("bad_display_errors_off.json")},
       failure(config_line("display configuration is invalid"))},
      {"error flags off do not shorten the error",
       {"--config", data("bad_display_errors_off.json")},
       failure(config_line("display configuration is invalid"))},
      {"foundation error",
       {"--config", data("bad_corvex_null.json")},
       failure("corvex.config:1: config root must be an object (<unknown>:0)\n")},
      {"endpoint error",
       {"--health-check", "--config", data("bad_portal_endpoint_protocol.json")},
       failure("selvo:1: endpoint protocol must be http, tcp, or udp (<unknown>:0)\n")},
  });
}

TEST(ProgramTest, NoArgumentsReadTheDefaultPath) {
  const std::string path = VITRINE_CONFIG_DIR "/vitrine.json";
  // With a file there, the outcome would depend on its contents, so the test can only run where
  // the default path is absent.
  if (std::filesystem::exists(path)) GTEST_SKIP() << path << " exists on this machine";
  EXPECT_EQ(run_program({}), failure(open_line(path)));
}

}  // namespace
}  // namespace vitrine
