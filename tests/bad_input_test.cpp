// Bad input of every kind, on the command line and in the configuration file: each run ends
// by itself with status 0 or 1 and at most the one described error on standard error; never a
// crash, a signal or a hang. VITRINE_TEST_LAUNCHER runs the same cases under valgrind.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expectations.hpp"
#include "program.hpp"

namespace vitrine::testing {
namespace {

using namespace std::string_literals;

std::string nested(std::size_t levels, std::string_view open, std::string_view close) {
  std::string text;
  text.reserve(levels * (open.size() + close.size()));
  for (std::size_t i = 0; i < levels; ++i) text += open;
  for (std::size_t i = 0; i < levels; ++i) text += close;
  return text;
}

std::string in_cache(std::string_view max_bytes) {
  return R"({"cache": {"max_bytes": )" + std::string(max_bytes) + "}}";
}

class bad_input : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "vitrine-bad-input-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string write(const std::string& name, const std::string& content) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::filesystem::path dir_;
};

struct file_case {
  const char* name;
  std::string content;
  std::optional<printed_error> outcome;  // none: the check passes
};

std::vector<file_case> file_cases() {
  const std::string not_an_integer = "max_bytes must be a non-negative integer";
  return {
      {"empty file", "", parse_error("incomplete JSON")},
      {"only white space", " \n\t\r ", parse_error("incomplete JSON")},
      {"cut off inside an object", R"({"cache": {"max_bytes": )", parse_error("incomplete JSON")},
      {"a second document", "{} {}", parse_error("extra data")},
      {"byte-order mark", "\xef\xbb\xbf{}", parse_error("syntax error")},
      {"NaN literal", in_cache("NaN"), parse_error("syntax error")},
      {"comment", R"({"cache": {} /* kept */})", parse_error("syntax error")},
      // Nesting: 32 levels is the parser's limit, and far deeper input must not exhaust the stack.
      {"32 levels under an ignored key", R"({"deep": )" + nested(31, "[", "]") + "}", {}},
      {"33 levels of arrays", nested(33, "[", "]"), parse_error("too deep")},
      {"33 levels inside a section", R"({"runtime": {"hardware": )" + nested(31, "[", "]") + "}}",
       parse_error("too deep")},
      {"100000 levels of arrays", nested(100000, "[", "]"), parse_error("too deep")},
      {"100000 levels of objects", nested(100000, R"({"a":)", "}"), parse_error("too deep")},
      {"100000 unclosed arrays", std::string(100000, '['), parse_error("too deep")},
      // Numbers at and beyond the edges of the integer and floating-point kinds.
      {"largest unsigned integer", in_cache("18446744073709551615"), {}},
      {"one above the largest unsigned integer", in_cache("18446744073709551616"),
       config_error(not_an_integer)},
      {"below the smallest signed integer", in_cache("-9223372036854775809"),
       config_error(not_an_integer)},
      {"a 100000-digit integer", in_cache(std::string(100000, '9')), config_error(not_an_integer)},
      {"beyond the double range", in_cache("1e400"), config_error(not_an_integer)},
      {"below the smallest double", in_cache("1e-400"), config_error(not_an_integer)},
      {"negative zero", in_cache("-0"), config_error("max_bytes is below the minimum")},
      {"exponent overflow", in_cache("1e999999999999999999"), parse_error("exponent overflow")},
      {"gutter above 32 bits", R"({"display": {"gutter_pixels": 4294967296}})",
       config_error("display integer field is too large")},
      {"endpoint time-out above the signed range",
       R"({"cloud": {"endpoint": {"name": "c", "timeout_ms": 9223372036854775808}}})",
       endpoint_error("timeout_ms is out of range")},
      // Text that is not UTF-8, and bytes that JSON strings cannot hold raw.
      {"invalid UTF-8 in a value", "{\"wifi\": {\"interface\": \"\xff\xfe\"}}",
       parse_error("syntax error")},
      {"invalid UTF-8 in a key", "{\"\xc3\": 1}", parse_error("syntax error")},
      {"overlong UTF-8 encoding", "{\"wifi\": {\"interface\": \"\xc0\xaf\"}}",
       parse_error("syntax error")},
      {"lone surrogate escape", R"({"wifi": {"interface": "\ud800"}})",
       parse_error("syntax error")},
      {"raw NUL in a key", "{\"a\0b\": 1}"s, parse_error("syntax error")},
      {"raw NUL in a value", "{\"wifi\": {\"interface\": \"a\0b\"}}"s, parse_error("syntax error")},
      {"raw control character in a value", "{\"wifi\": {\"interface\": \"a\x01\"}}",
       parse_error("syntax error")},
      // Escaped NUL and control characters are valid JSON: accepted as data, quoted as keys.
      {"escaped NUL in a value", R"({"wifi": {"interface": "wl\u0000an0"}})", {}},
      {"escaped NUL in a path", R"({"database": {"path": "/var/lib/\u0000db"}})", {}},
      // The error keeps the key byte for byte; the printed line shows its control bytes
      // escaped, so that it stays one line with no terminal control sequence.
      {"escaped NUL in a foundation key", R"({"corvex": {"log\u0000ging": {}}})",
       foundation_error(R"(config root has unknown key: log\x00ging)")},
      {"escaped NUL in an endpoint key", R"({"portal": {"endpoint": {"name": "p", "\u0000": 1}}})",
       endpoint_error(R"(endpoint has unknown key: \x00)")},
      {"escaped control characters in a key", R"({"corvex": {"\u0001\u001b[31m\u007f": 1}})",
       foundation_error(R"(config root has unknown key: \x01\x1b[31m\x7f)")},
      // A newline in a key cannot forge a second line.
      {"escaped newline in a key", R"({"corvex": {"x\n[info] forged": 1}})",
       foundation_error(R"(config root has unknown key: x\x0a[info] forged)")},
      {"UTF-8 in a key", R"({"corvex": {"é✓": 1}})",
       foundation_error("config root has unknown key: é✓")},
      // Of two equal keys the parser keeps the last.
      {"duplicate section keys", R"({"cache": {"max_bytes": 1}, "cache": {"max_bytes": 0}})",
       config_error("max_bytes is below the minimum")},
  };
}

TEST_F(bad_input, configuration_files) {
  for (const file_case& row : file_cases()) {
    SCOPED_TRACE(row.name);
    const std::string path = write("config.json", row.content);
    expect_outcome(run_program({"--check-config", "--config", path}), row.outcome);
  }
}

TEST_F(bad_input, fifty_megabyte_file) {
  std::string content = R"({"padding": ")";
  content.append(50u << 20, 'x');
  content += R"(", "display": {"layout": "3-up"}})";
  const std::string path = write("big.json", content);
  expect_error(run_program({"--check-config", "--config", path}, std::chrono::seconds(60)),
               config_error("display configuration is invalid"));
}

TEST_F(bad_input, paths_that_are_not_plain_files) {
  const std::string regular = write("regular.json", "{}");
  const std::string through_file = regular + "/config.json";
  const std::string missing = (dir_ / "missing.json").string();
  const std::string odd_bytes = (dir_ / "\xff\x01\x1b[31m.json").string();
  const std::string newline = (dir_ / "a\nb.json").string();
  std::string too_long(5001, 'x');
  too_long.front() = '/';
  const std::string directory = (dir_ / "directory").string();
  std::filesystem::create_directory(directory);
  const struct {
    const char* name;
    std::string path;
    std::optional<printed_error> outcome;
  } rows[] = {
      {"/dev/null", "/dev/null", parse_error("incomplete JSON")},
      // A directory opens but cannot be read: reported as the failed open, never parsed as an
      // empty text.
      {"a directory", directory, open_error(directory)},
      {"a path through a regular file", through_file, open_error(through_file)},
      {"a missing file", missing, open_error(missing)},
      {"odd bytes in the path", odd_bytes, open_error(dir_.string() + "/\xff\\x01\\x1b[31m.json")},
      {"a newline in the path", newline, open_error(dir_.string() + "/a\\x0ab.json")},
      {"a name longer than the system allows", too_long, open_error(too_long)},
      {"an empty path", "", config_error("config path must not be empty")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    expect_outcome(run_program({"--check-config", "--config", row.path}), row.outcome);
  }
}

TEST_F(bad_input, unreadable_file) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root from reading";
  const std::string path = write("unreadable.json", "{}");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  expect_error(run_program({"--check-config", "--config", path}), open_error(path));
}

TEST_F(bad_input, fifo_with_data) {
  const std::string path = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // A reader of the test's own keeps what was written until the program reads it, after the
  // writer is gone; opened without waiting and closed on exec, it is not in the program.
  const int keeper = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(keeper, 0);
  const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string text = R"({"cache": {"max_bytes": 0}})";
  EXPECT_EQ(::write(writer, text.data(), text.size()), static_cast<::ssize_t>(text.size()));
  ::close(writer);
  const run_result run = run_program({"--check-config", "--config", path});
  ::close(keeper);
  expect_error(run, config_error("max_bytes is below the minimum"));
}

// The foundation section of a file that fails later is not applied: the error is printed with
// the default options, and the debug lines of a trace level do not appear.
TEST_F(bad_input, failing_file_applies_nothing) {
  const std::string path = write("config.json", R"({
    "corvex": {"logging": {"level": "trace"},
               "errors": {"include_category": false, "include_code": false,
                          "include_message": false, "include_location": false}},
    "display": {"dither": "yes"}})");
  expect_error(run_program({"--config", path}), config_error("display configuration is invalid"));
}

TEST_F(bad_input, arguments_with_odd_bytes) {
  const std::string usage =
      "usage: vitrine-device [--config PATH] [--check-config] [--health-check] [--version]";
  const std::string long_argument(100000, 'a');
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    printed_error error;
  } rows[] = {
      {"invalid UTF-8", {"\xff\xfe"}, argument_error("unknown argument: \xff\xfe")},
      {"control characters",
       {"\x01\x1b[31m\x7f"},
       argument_error(R"(unknown argument: \x01\x1b[31m\x7f)")},
      {"a newline", {"--version\n"}, argument_error(R"(unknown argument: --version\x0a)")},
      {"a tab and a carriage return", {"a\tb\r"}, argument_error(R"(unknown argument: a\x09b\x0d)")},
      {"a trailing space",
       {"--check-config "},
       argument_error("unknown argument: --check-config ")},
      {"100000 bytes", {long_argument}, argument_error("unknown argument: " + long_argument)},
      {"the empty argument", {""}, argument_error("unknown argument: ")},
      {"an option joined to its value",
       {"--config=x"},
       argument_error("unknown argument: --config=x")},
      {"--config as the last argument",
       {"--check-config", "--config"},
       argument_error("--config requires a path")},
      {"a help request after odd bytes", {"\xff", "-h"}, argument_error("unknown argument: \xff")},
      {"a help request", {"--help", "\xff"}, argument_error(usage)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    expect_error(run_program(row.arguments), row.error);
  }
}

TEST_F(bad_input, many_arguments) {
  std::vector<std::string> arguments(10000, "--health-check");
  arguments.push_back("--version");
  const run_result run = run_program(arguments);
  expect_clean_end(run);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "0.1.0\n");
  EXPECT_EQ(run.err, "");
}

// The program run by `sh -c script`, which ends by running "$@": the launcher, the program
// and `arguments`.
run_result run_in_shell(const std::string& script, const std::vector<std::string>& arguments,
                        streams outputs = {}) {
  std::vector<std::string> command = {"sh", "-c", script, "sh"};
  for (std::string& word : launcher()) command.push_back(std::move(word));
  command.push_back(program_path());
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run_command(command, std::chrono::seconds(20) * slowdown(), outputs);
}

// valgrind cannot run with a file-size limit, nor fail an allocation without ending the run.
bool under_valgrind() {
  const std::vector<std::string> words = launcher();
  return !words.empty() && words.front().find("valgrind") != std::string::npos;
}

// Memory that runs out while the file is read or parsed ends in the one described error; a
// file that fits still loads. No size limit is set, so the address space is what runs out.
TEST_F(bad_input, files_too_large_for_memory) {
#ifdef VITRINE_SANITIZED
  GTEST_SKIP() << "a sanitizer's allocator ends the process instead of failing the allocation";
#endif
  if (under_valgrind()) GTEST_SKIP() << "valgrind ends the process when an allocation fails";
  const std::string sparse = write("sparse.json", "");
  ASSERT_EQ(::truncate(sparse.c_str(), ::off_t{15} << 40), 0);  // 15 TiB, none of it on disk
  std::string keys = "{";
  for (int i = 0; i < 1000000; ++i) keys += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":1";
  keys += "}";
  const std::string million_keys = write("million-keys.json", keys);
  const std::string small = write("small.json", R"({"cache": {"max_bytes": 1}})");
  const struct {
    const char* name;
    const char* address_space_kib;  // "unlimited" for none
    std::string path;
    std::optional<printed_error> outcome;
  } rows[] = {
      {"a 15 TiB sparse file", "unlimited", sparse, too_large_error(sparse)},
      {"/dev/zero in 1 GB", "1000000", "/dev/zero", too_large_error("/dev/zero")},
      {"/dev/urandom in 1 GB", "1000000", "/dev/urandom", too_large_error("/dev/urandom")},
      {"a million keys in 50 MB", "50000", million_keys, too_large_error(million_keys)},
      {"a small file in 50 MB", "50000", small, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // An emulator needs much of a small address space for itself.
    if (!launcher().empty() && row.address_space_kib != std::string_view("unlimited")) continue;
    const std::string script = std::string("ulimit -v ") + row.address_space_kib + R"( && exec "$@")";
    expect_outcome(run_in_shell(script, {"--check-config", "--config", row.path}), row.outcome);
  }
}

// Opening never waits for a writer: a FIFO that has none reads as empty text, in every mode.
TEST_F(bad_input, fifo_without_writer) {
  const std::string path = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const std::vector<std::string> modes[] = {{"--check-config"}, {"--health-check"}, {}};
  for (const std::vector<std::string>& mode : modes) {
    SCOPED_TRACE(mode.empty() ? "plain start" : mode.front());
    std::vector<std::string> arguments = mode;
    arguments.insert(arguments.end(), {"--config", path});
    expect_error(run_program(arguments, std::chrono::seconds(10)), parse_error("incomplete JSON"));
  }
}

// Output that cannot be written is a failure with one described error, never a success or a
// signal; output lost on standard error leaves the outcome as it was.
TEST_F(bad_input, outputs_that_refuse_writes) {
  const std::string file = (dir_ / "out.txt").string();
  const std::string config = write("config.json", "{}");
  const std::string plain = R"(exec "$@")";
  const struct {
    const char* name;
    std::string script;  // runs the program as "$@"
    std::vector<std::string> arguments;
    streams outputs;
    std::optional<printed_error> error;  // none: nothing printed, exit status 0 or 1 below
    int exit_status = 1;
    bool file_size_limit = false;
  } rows[] = {
      {"the version into a full device", R"(exec "$@" >/dev/full)", {"--version"}, {},
       write_error("No space left on device")},
      {"the version with standard output closed", R"(exec "$@" >&-)", {"--version"}, {},
       write_error("Bad file descriptor")},
      {"the version into a broken pipe", plain, {"--version"}, {.out = stream::broken_pipe},
       write_error("Broken pipe")},
      {"the version into a file of size 0", R"(ulimit -f 0 && exec "$@" >")" + file + "\"",
       {"--version"}, {}, write_error("File too large"), 1, true},
      {"an error into a broken pipe", plain, {"--bogus"}, {.err = stream::broken_pipe}, {}, 1},
      {"the start-up line into a broken pipe", plain, {"--config", config},
       {.err = stream::broken_pipe}, {}, 0},
      {"an error into a file of size 0", R"(ulimit -f 0 && exec "$@" 2>")" + file + "\"",
       {"--bogus"}, {}, {}, 1, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.file_size_limit && under_valgrind()) continue;
    const run_result run = run_in_shell(row.script, row.arguments, row.outputs);
    if (row.error) {
      expect_error(run, *row.error);
      continue;
    }
    expect_clean_end(run);
    EXPECT_EQ(run.exit_status, row.exit_status);
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace vitrine::testing
