#include "test_support/program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <string_view>
#include <utility>

namespace test_support {

namespace {

// Reads what is there on `fd` into `text`; false at the end of the stream.
bool drain(int fd, std::string& text) {
  char buffer[65536];
  for (;;) {
    const ::ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
      text.append(buffer, static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    // EAGAIN means the pipe is empty for now, so polling goes on; a zero count or another error
    // ends the stream.
    return count < 0 && errno == EAGAIN;
  }
}

}  // namespace

std::string program_path() {
  const char* chosen = std::getenv("VITRINE_DEVICE_PROGRAM");
  return chosen != nullptr && *chosen != '\0' ? chosen : VITRINE_DEVICE_PROGRAM;
}

std::string config_tool_path() {
  const char* chosen = std::getenv("VITRINE_CONFIG_PROGRAM");
  return chosen != nullptr && *chosen != '\0' ? chosen : VITRINE_CONFIG_PROGRAM;
}

// Splits at blanks only, and quotes have no effect: " valgrind  -q " gives "valgrind" and "-q",
// while an unset or blank variable gives no words.
std::vector<std::string> launcher() {
  constexpr std::string_view blanks = " \t\n";
  std::vector<std::string> words;
  const char* value = std::getenv("VITRINE_TEST_LAUNCHER");
  std::string_view rest = value == nullptr ? "" : value;
  while (!rest.empty()) {
    const std::size_t start = rest.find_first_not_of(blanks);
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const std::size_t end = rest.find_first_of(blanks);
    words.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  }
  return words;
}

std::vector<std::string> child_environment() {
  std::vector<std::string> entries;
  for (const char* name :
       {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"}) {
    // An unset name is left out, while one set to nothing is passed on as "NAME=".
    if (const char* value = std::getenv(name)) entries.push_back(std::string(name) + '=' + value);
  }
  return entries;
}

int slowdown() {
  return launcher().empty() ? 1 : 20;
}

run_result run_command(const std::vector<std::string>& command, std::chrono::milliseconds limit,
                       streams outputs) {
  run_result result;
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the program, which holds only the copies
  // made on 1 and 2.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) std::abort();
  // A broken pipe reads as an empty stream that ends at once.
  bool out_open = outputs.out == stream::collected;
  bool err_open = outputs.err == stream::collected;
  // Only this side reads without blocking: the program's writes must block as on a terminal.
  for (const auto& [fd, open] :
       {std::pair{out_pipe[0], out_open}, std::pair{err_pipe[0], err_open}}) {
    if (open) {
      ::fcntl(fd, F_SETFL, O_NONBLOCK);
    } else {
      ::close(fd);
    }
  }

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  ::posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  // Kept in a variable because envp points into these strings until the spawn is done.
  const std::vector<std::string> environment = child_environment();
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  ::pid_t pid = 0;
  // The parent's write ends must be closed after this call, or reading would never reach the end
  // of the stream.
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (spawned != 0) {
    result.err = "cannot start " + command.front();
    if (out_open) ::close(out_pipe[0]);
    if (err_open) ::close(err_pipe[0]);
    return result;
  }

  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (out_open || err_open) {
    // The cast rounds down, so less than one millisecond left counts as time run out.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    ::pollfd fds[2] = {{out_open ? out_pipe[0] : -1, POLLIN, 0},
                       {err_open ? err_pipe[0] : -1, POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    // Any event counts, since a closed write end may show as POLLHUP without POLLIN; poll leaves
    // revents at 0 for an fd of -1.
    if (out_open && fds[0].revents != 0) out_open = drain(out_pipe[0], result.out);
    if (err_open && fds[1].revents != 0) err_open = drain(err_pipe[0], result.err);
  }
  // Tests the request and not out_open, which is already false at the end of the stream while the
  // descriptor is still open.
  if (outputs.out == stream::collected) ::close(out_pipe[0]);
  if (outputs.err == stream::collected) ::close(err_pipe[0]);

  // A process may close its output and go on running: the limit holds for the exit too.
  int status = 0;
  // After a timeout in the loop above the deadline has passed, so a child not yet reaped is killed
  // again and waited for.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    ::usleep(1000);
  }
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

run_result run_program(const std::vector<std::string>& arguments, std::chrono::milliseconds limit,
                       streams outputs) {
  std::vector<std::string> command = launcher();
  command.push_back(program_path());
  command.insert(command.end(), arguments.begin(), arguments.end());
  // A limit of 2 s becomes 40 s under a launcher and stays 2 s without one.
  return run_command(command, limit * slowdown(), outputs);
}

run_result run_config_tool_program(const std::vector<std::string>& arguments,
                                   std::chrono::milliseconds limit, streams outputs) {
  std::vector<std::string> command = launcher();
  command.push_back(config_tool_path());
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run_command(command, limit * slowdown(), outputs);
}

// GoogleTest finds this by argument-dependent lookup and uses it to show an outcome when a
// comparison fails.
void PrintTo(const outcome& o, std::ostream* out) {
  *out << "status " << o.status << "\nstdout: [" << test_support::shortened(o.out) << "]\nstderr: ["
       << test_support::shortened(o.err) << "]";
}

// Death by a signal becomes 128 plus its number, as in a shell: SIGKILL, 9, gives 137. After a
// failed start err holds the reason, so it becomes the failure text.
outcome outcome_of(const run_result& result) {
  if (result.timed_out) {
    ADD_FAILURE() << "the program did not end in time";
  } else if (result.exit_status < 0 && result.signal == 0) {
    ADD_FAILURE() << result.err;
  }
  return {.out = result.out,
          .err = result.err,
          .status = result.signal != 0 ? 128 + result.signal : result.exit_status};
}

outcome run(const std::vector<std::string>& arguments, std::chrono::milliseconds limit,
            streams outputs) {
  return outcome_of(run_program(arguments, limit, outputs));
}

outcome run_config_tool(const std::vector<std::string>& arguments, std::chrono::milliseconds limit,
                        streams outputs) {
  return outcome_of(run_config_tool_program(arguments, limit, outputs));
}

outcome success(std::string err) {
  return {.out = "", .err = std::move(err), .status = 0};
}

outcome failure(const test_support::error_facts& error) {
  return {.out = "", .err = test_support::printed(error), .status = 1};
}

std::string fixture(const std::string& name) {
  return test_support::source_path("tests/data/" + name);
}

std::string example_config() {
  return test_support::source_path("examples/vitrine-non-defaults.json");
}

}  // namespace test_support
