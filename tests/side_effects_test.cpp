// What a configuration check, a health probe and a version print do to the system, as strace
// sees it: they open no file but the configuration file (and the program's own libraries and
// locale data), create, change or write no file, start no other program and open no socket.

#include "test_support/program.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/temp_dir.hpp"

namespace {

using test_support::launcher;
using test_support::program_path;
using test_support::run_command;
using test_support::run_result;

// System calls of these kinds must not appear at all.
const std::set<std::string, std::less<>> forbidden_calls = {
    // sockets
    "socket", "socketpair", "connect", "bind", "listen", "accept", "accept4", "sendto", "sendmsg",
    "sendmmsg", "recvfrom", "recvmsg", "recvmmsg", "shutdown", "setsockopt", "getsockopt",
    "getsockname", "getpeername",
    // changes to the file system
    "creat", "mkdir", "mkdirat", "mknod", "mknodat", "unlink", "unlinkat", "rmdir", "rename",
    "renameat", "renameat2", "link", "linkat", "symlink", "symlinkat", "chmod", "fchmod",
    "fchmodat", "chown", "fchown", "lchown", "fchownat", "truncate", "ftruncate", "fallocate",
    "utime", "utimes", "utimensat", "futimesat", "setxattr", "lsetxattr", "fsetxattr",
    "removexattr", "lremovexattr", "fremovexattr", "mount", "umount2",
    // other programs
    "fork", "vfork", "clone", "clone3"};

const char* const traced =
    "trace=%file,%network,%desc,fork,vfork,clone,clone3,fchmod,fchown,ftruncate,fallocate";

struct call {
  std::string name;
  std::string line;  // the whole line, as strace wrote it
};

// The path that a call names: its first argument, or its second after a directory
// descriptor, unescaped as strace leaves it (the paths used here are plain). Empty for calls on
// descriptors, whose quoted arguments are data.
std::string path_argument(std::string_view line) {
  std::string_view arguments = line.substr(line.find('(') + 1);
  if (arguments.starts_with("AT_FDCWD")) arguments = arguments.substr(arguments.find(", ") + 2);
  if (!arguments.starts_with('"')) return "";
  const std::size_t open = line.size() - arguments.size();
  std::size_t close = open + 1;
  while (close < line.size() && line[close] != '"') close += line[close] == '\\' ? 2 : 1;
  return std::string(line.substr(open + 1, close - open - 1));
}

// The open flags that follow the path of an open or openat call.
std::string open_flags(std::string_view line) {
  const std::size_t after_path = line.find("\", ", line.find('"') + 1);
  if (after_path == std::string_view::npos) return "";
  std::string_view rest = line.substr(after_path + 3);
  return std::string(rest.substr(0, rest.find_first_of(",)")));
}

bool is_library_or_locale(std::string_view path) {
  const std::string_view file = path.substr(path.rfind('/') + 1);
  if (file.starts_with("lib") && file.find(".so") != std::string_view::npos) return true;
  return path == "/etc/ld.so.cache" || path == "/etc/ld.so.preload" ||
         path.starts_with("/usr/lib/locale/") || path.starts_with("/usr/share/locale/") ||
         path.find("/gconv/") != std::string_view::npos;
}

class SideEffects : public test_support::temp_dir_test {
 protected:
  void SetUp() override {
#ifdef VITRINE_SANITIZED
    GTEST_SKIP() << "a sanitizer's runtime opens files of its own";
#endif
    if (!launcher().empty()) GTEST_SKIP() << "the launcher would be traced too";
    if (std::system("strace -V >/dev/null 2>&1") != 0) {
      // CI installs strace and sets VITRINE_REQUIRE_TOOLS, so that there the test cannot pass
      // by skipping.
      if (std::getenv("VITRINE_REQUIRE_TOOLS") != nullptr) FAIL() << "strace is not installed";
      GTEST_SKIP() << "strace is not installed (scripts/install-deps installs it)";
    }

    temp_dir_test::SetUp();
    if (HasFatalFailure()) return;
    const std::filesystem::path& folder = dir();
    // Every path the configuration names exists in the test folder, so that opening any of
    // them would work and show in the trace.
    for (const char* name : {"assets", "media", "rendered", "migrations", "photopainter"}) {
      std::filesystem::create_directory(folder / name);
    }
    for (const char* name : {"vitrine.db", "device-id", "pairing-token", "heartbeat.json", "ca.pem",
                             "chain.pem", "key.pem", "portal-ca.pem"}) {
      std::ofstream(folder / name) << "x";
    }
    const std::string d = folder.string() + "/";
    config_ = d + "vitrine.json";
    std::ofstream(config_) << R"({
  "runtime": {"hardware": "real", "assets_path": ")"
                           << d << R"(assets",
              "heartbeat_path": ")"
                           << d << R"(heartbeat.json"},
  "database": {"path": ")" << d
                           << R"(vitrine.db", "migrations_path": ")" << d << R"(migrations"},
  "cloud": {"endpoint": {"name": "cloud", "protocol": "http", "connect": "127.0.0.1:443",
                         "security": {"mode": "tls", "verify": "peer", "ca_file": ")"
                           << d << R"(ca.pem",
                                      "certificate_chain_file": ")"
                           << d << R"(chain.pem",
                                      "private_key_file": ")"
                           << d << R"(key.pem"}},
            "device_id_path": ")"
                           << d << R"(device-id", "pairing_token_path": ")" << d
                           << R"(pairing-token"},
  "portal": {"endpoint": {"name": "portal", "protocol": "http", "bind": "127.0.0.1:8080",
                          "security": {"ca_file": ")"
                           << d << R"(portal-ca.pem"}}},
  "cache": {"media_path": ")"
                           << d << R"(media", "rendered_path": ")" << d << R"(rendered"},
  "display": {"photopainter_path": ")"
                           << d << R"(photopainter"}
})";
  }

  // Runs the program under strace and returns the calls it made.
  std::vector<call> trace(const std::vector<std::string>& arguments, int expected_status) {
    const std::string log = (dir() / "strace.log").string();
    std::vector<std::string> command = {"strace", "-f", "-qq", "-y",   "-s",          "4096",
                                        "-o",     log,  "-e",  traced, program_path()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const run_result run = run_command(command, std::chrono::seconds(60));
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, expected_status) << run.err;

    std::vector<call> calls;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      // "PID name(arguments) = result"; signals and exits read "PID --- ..." and "PID +++ ...".
      // strace pads the PID to a fixed width.
      const std::size_t start = line.find_first_not_of(' ', line.find(' '));
      const std::size_t paren = line.find('(', start);
      if (start == std::string::npos || paren == std::string::npos || line[start] == '-' ||
          line[start] == '+') {
        continue;
      }
      calls.push_back({line.substr(start, paren - start), line.substr(start)});
    }
    std::filesystem::remove(log);
    return calls;
  }

  // Checks the rules above; `config_opened` says whether the configuration file is read.
  void expect_no_side_effects(const std::vector<call>& calls, bool config_opened) {
    ASSERT_FALSE(calls.empty()) << "strace recorded nothing";
    EXPECT_EQ(calls.front().name, "execve");
    bool saw_config = false;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const call& c = calls[i];
      SCOPED_TRACE(c.line);
      EXPECT_EQ(forbidden_calls.count(c.name), 0u) << "forbidden call " << c.name;
      if (c.name == "execve") {
        EXPECT_EQ(i, 0u) << "another program was started";
      }
      if (c.name == "mmap") {
        const bool shared_write = c.line.find("PROT_WRITE") != std::string::npos &&
                                  c.line.find("MAP_SHARED") != std::string::npos;
        EXPECT_FALSE(shared_write) << "mapped a file for writing";
      }
      if (c.name == "write" || c.name == "writev" || c.name.starts_with("pwrite")) {
        const std::size_t fd = std::stoul(c.line.substr(c.name.size() + 1));
        EXPECT_TRUE(fd == 1 || fd == 2) << "wrote to a descriptor other than 1 and 2";
      }
      const std::string path = path_argument(c.line);
      if (c.name == "open" || c.name == "openat" || c.name == "openat2") {
        const std::string flags = open_flags(c.line);
        EXPECT_TRUE(flags.starts_with("O_RDONLY")) << "opened for writing";
        for (const char* flag : {"O_CREAT", "O_TRUNC", "O_APPEND", "O_TMPFILE"}) {
          EXPECT_EQ(flags.find(flag), std::string::npos) << flag;
        }
        if (path == config_) {
          saw_config = true;
        } else {
          EXPECT_TRUE(is_library_or_locale(path)) << "opened " << path;
        }
      }
      // No call at all, a stat or an access check included, names another file of the folder.
      if (c.name != "execve" && !path.empty() && path.starts_with(dir().string()) &&
          path != config_) {
        ADD_FAILURE() << "touched " << path;
      }
    }
    EXPECT_EQ(saw_config, config_opened);
  }

  std::string config_;
};

TEST_F(SideEffects, ConfigurationCheckAndHealthProbe) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
  } rows[] = {
      {"--check-config", {"--check-config", "--config", config_}},
      {"--health-check", {"--health-check", "--config", config_}},
      {"both", {"--config", config_, "--health-check", "--check-config"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    expect_no_side_effects(trace(row.arguments, 0), true);
  }
}

TEST_F(SideEffects, FailingCheck) {
  std::ofstream(config_) << R"({"cache": {"max_bytes": 0}})";
  expect_no_side_effects(trace({"--check-config", "--config", config_}, 1), true);
}

TEST_F(SideEffects, VersionPrint) {
  expect_no_side_effects(trace({"--version", "--config", config_}, 0), false);
}

}  // namespace
