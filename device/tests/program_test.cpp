// Runs the built program as a process and compares its whole output and exit status.
// VITRINE_DEVICE_PROGRAM names another program to run; VITRINE_TEST_LAUNCHER, a command split at
// spaces (for example "valgrind --error-exitcode=1 -q"), is put in front of it.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.hpp"

extern char** environ;

namespace vitrine {
namespace {

struct outcome {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or 128 + the signal that ended the process

  friend bool operator==(const outcome&, const outcome&) = default;
};

std::ostream& operator<<(std::ostream& out, const outcome& o) {
  return out << "status " << o.status << "\nstdout: [" << o.out << "]\nstderr: [" << o.err << "]";
}

std::string environment(const char* name, const char* fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? text : fallback;
}

std::vector<std::string> command_for(const std::vector<std::string>& arguments) {
  std::vector<std::string> command;
  std::istringstream launcher(environment("VITRINE_TEST_LAUNCHER", ""));
  for (std::string word; launcher >> word;) command.push_back(word);
  command.push_back(environment("VITRINE_DEVICE_PROGRAM", VITRINE_DEVICE_PROGRAM));
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

// Reads both pipes to their end at once, so that neither can fill up and stall the child.
void drain(int out_fd, int err_fd, outcome& result) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* texts[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll failed: " << errno;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

outcome run_program(const std::vector<std::string>& arguments) {
  const std::vector<std::string> command = command_for(arguments);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  outcome result;
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed: " << errno;
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  pid_t child = -1;
  const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": error " << spawned;
  } else {
    drain(out_pipe[0], err_pipe[0], result);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  return result;
}

std::string data(const char* name) {
  return (std::filesystem::path(VITRINE_SOURCE_DIR) / "device/tests/data" / name).string();
}

std::string example() {
  return (std::filesystem::path(VITRINE_SOURCE_DIR) / "examples/vitrine.json").string();
}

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
  static const std::uint32_t line =
      testing::source_line("device/src/config.cpp", "make_error(error_code::open_failed");
  return "product-vitrine:2: config file could not be opened: " + path +
         located("device/src/config.cpp", line);
}

std::string startup_line() {
  static const std::uint32_t line = testing::source_line("device/src/app.cpp", "log_info(");
  return "[info] product-vitrine device configuration loaded" + located("device/src/app.cpp", line);
}

std::string debug_lines() {
  static const std::uint32_t logger_line =
      testing::source_line("corvex/src/config.cpp", "log_debug(\"corvex logger configured\")");
  static const std::uint32_t applied_line =
      testing::source_line("corvex/src/config.cpp", "log_debug(\"corvex configuration applied\")");
  return "[debug] corvex logger configured" + located("corvex/src/config.cpp", logger_line) +
         "[debug] corvex configuration applied" + located("corvex/src/config.cpp", applied_line);
}

std::string usage_line() {
  return argument_error(
      "usage: vitrine-device [--config PATH] [--check-config] [--health-check] [--version]");
}

struct row {
  const char* name;
  std::vector<std::string> arguments;
  outcome expected;
};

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

const outcome version{"0.1.0\n", "", 0};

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
  const std::string path = "/etc/product-vitrine/vitrine.json";
  if (std::filesystem::exists(path)) GTEST_SKIP() << path << " exists on this machine";
  EXPECT_EQ(run_program({}), failure(open_line(path)));
}

}  // namespace
}  // namespace vitrine
