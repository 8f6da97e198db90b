// Bad input of every kind, on the command line and in the configuration file: each run ends
// by itself with status 0 or 1 and at most the one described error on standard error; never a
// crash, a signal or a hang. VITRINE_TEST_LAUNCHER runs the same cases under valgrind.

#include "program.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/error_facts.hpp"
#include "test_support/temp_dir.hpp"

namespace {

using namespace std::string_literals;
using program_test::failure;
using program_test::outcome;
using program_test::run;
using test_support::config_invalid;
using test_support::endpoint_invalid;
using test_support::foundation_invalid;
using test_support::open_failed;
using test_support::parse_failed;

// A check that passes: status 0, no output at all.
const outcome checked = program_test::success();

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

class BadInput : public test_support::temp_dir_test {};

struct file_case {
  const char* name;
  std::string content;
  outcome expected;
};

std::vector<file_case> file_cases() {
  const std::string not_an_integer = "max_bytes must be a non-negative integer";
  return {
      {"empty file", "", failure(parse_failed("incomplete JSON"))},
      {"only white space", " \n\t\r ", failure(parse_failed("incomplete JSON"))},
      {"cut off inside an object", R"({"cache": {"max_bytes": )",
       failure(parse_failed("incomplete JSON"))},
      {"a second document", "{} {}", failure(parse_failed("extra data"))},
      {"byte-order mark", "\xef\xbb\xbf{}", failure(parse_failed("syntax error"))},
      {"NaN literal", in_cache("NaN"), failure(parse_failed("syntax error"))},
      {"comment", R"({"cache": {} /* kept */})", failure(parse_failed("syntax error"))},
      // Nesting: 32 levels is the parser's limit, and far deeper input must not exhaust the stack.
      {"32 levels under an ignored key", R"({"deep": )" + nested(31, "[", "]") + "}", checked},
      {"33 levels of arrays", nested(33, "[", "]"), failure(parse_failed("too deep"))},
      {"33 levels inside a section", R"({"runtime": {"hardware": )" + nested(31, "[", "]") + "}}",
       failure(parse_failed("too deep"))},
      {"100000 levels of arrays", nested(100000, "[", "]"), failure(parse_failed("too deep"))},
      {"100000 levels of objects", nested(100000, R"({"a":)", "}"),
       failure(parse_failed("too deep"))},
      {"100000 unclosed arrays", std::string(100000, '['), failure(parse_failed("too deep"))},
      // Numbers at and beyond the edges of the integer and floating-point kinds.
      {"largest unsigned integer", in_cache("18446744073709551615"), checked},
      {"one above the largest unsigned integer", in_cache("18446744073709551616"),
       failure(config_invalid(not_an_integer))},
      {"below the smallest signed integer", in_cache("-9223372036854775809"),
       failure(config_invalid(not_an_integer))},
      {"a 100000-digit integer", in_cache(std::string(100000, '9')),
       failure(config_invalid(not_an_integer))},
      {"beyond the double range", in_cache("1e400"), failure(config_invalid(not_an_integer))},
      {"below the smallest double", in_cache("1e-400"), failure(config_invalid(not_an_integer))},
      {"negative zero", in_cache("-0"), failure(config_invalid("max_bytes is below the minimum"))},
      {"exponent overflow", in_cache("1e999999999999999999"),
       failure(parse_failed("exponent overflow"))},
      {"gutter above 32 bits", R"({"display": {"gutter_pixels": 4294967296}})",
       failure(config_invalid("display integer field is too large"))},
      {"endpoint time-out above the signed range",
       R"({"cloud": {"endpoint": {"name": "c", "timeout_ms": 9223372036854775808}}})",
       failure(endpoint_invalid("timeout_ms is out of range"))},
      // Text that is not UTF-8, and bytes that JSON strings cannot hold raw.
      {"invalid UTF-8 in a value", "{\"wifi\": {\"interface\": \"\xff\xfe\"}}",
       failure(parse_failed("syntax error"))},
      {"invalid UTF-8 in a key", "{\"\xc3\": 1}", failure(parse_failed("syntax error"))},
      {"overlong UTF-8 encoding", "{\"wifi\": {\"interface\": \"\xc0\xaf\"}}",
       failure(parse_failed("syntax error"))},
      {"lone surrogate escape", R"({"wifi": {"interface": "\ud800"}})",
       failure(parse_failed("syntax error"))},
      {"raw NUL in a key", "{\"a\0b\": 1}"s, failure(parse_failed("syntax error"))},
      {"raw NUL in a value", "{\"wifi\": {\"interface\": \"a\0b\"}}"s,
       failure(parse_failed("syntax error"))},
      {"raw control character in a value", "{\"wifi\": {\"interface\": \"a\x01\"}}",
       failure(parse_failed("syntax error"))},
      // Escaped NUL and control characters are valid JSON: accepted as data, quoted as keys.
      {"escaped NUL in a value", R"({"wifi": {"interface": "wl\u0000an0"}})", checked},
      {"escaped NUL in a path", R"({"database": {"path": "/var/lib/\u0000db"}})", checked},
      {"escaped NUL in a foundation key", R"({"corvex": {"log\u0000ging": {}}})",
       failure(foundation_invalid("config root has unknown key: log\0ging"s))},
      {"escaped NUL in an endpoint key", R"({"portal": {"endpoint": {"name": "p", "\u0000": 1}}})",
       failure(endpoint_invalid("endpoint has unknown key: \0"s))},
      {"escaped control characters in a key", R"({"corvex": {"\u0001\u001b[31m\u007f": 1}})",
       failure(foundation_invalid("config root has unknown key: \x01\x1b[31m\x7f"))},
      // The message quotes the key byte for byte, so its newline is the only one added.
      {"escaped newline in a key", R"({"corvex": {"a\nb": 1}})",
       failure(foundation_invalid("config root has unknown key: a\nb"))},
      // Of two equal keys the parser keeps the last.
      {"duplicate section keys", R"({"cache": {"max_bytes": 1}, "cache": {"max_bytes": 0}})",
       failure(config_invalid("max_bytes is below the minimum"))},
  };
}

TEST_F(BadInput, ConfigurationFiles) {
  for (const file_case& row : file_cases()) {
    SCOPED_TRACE(row.name);
    const std::string path = write_file("config.json", row.content);
    EXPECT_EQ(run({"--check-config", "--config", path}), row.expected);
  }
}

TEST_F(BadInput, FiftyMegabyteFile) {
  std::string content = R"({"padding": ")";
  content.append(50u << 20, 'x');
  content += R"(", "display": {"layout": "3-up"}})";
  const std::string path = write_file("big.json", content);
  EXPECT_EQ(run({"--check-config", "--config", path}, std::chrono::seconds(60)),
            failure(config_invalid("display configuration is invalid")));
}

TEST_F(BadInput, PathsThatAreNotPlainFiles) {
  const std::string regular = write_file("regular.json", "{}");
  const std::string through_file = regular + "/config.json";
  const std::string missing = (dir() / "missing.json").string();
  const std::string odd_bytes = (dir() / "\xff\x01\x1b[31m.json").string();
  const std::string newline = (dir() / "a\nb.json").string();
  std::string too_long(5001, 'x');
  too_long.front() = '/';
  const std::string directory = (dir() / "directory").string();
  std::filesystem::create_directory(directory);
  const struct {
    const char* name;
    std::string path;
    outcome expected;
  } rows[] = {
      {"/dev/null", "/dev/null", failure(parse_failed("incomplete JSON"))},
      // A directory opens but cannot be read: reported as the failed open, never parsed as an
      // empty text.
      {"a directory", directory, failure(open_failed(directory))},
      {"a path through a regular file", through_file, failure(open_failed(through_file))},
      {"a missing file", missing, failure(open_failed(missing))},
      {"odd bytes in the path", odd_bytes, failure(open_failed(odd_bytes))},
      {"a newline in the path", newline, failure(open_failed(newline))},
      {"a name longer than the system allows", too_long, failure(open_failed(too_long))},
      {"an empty path", "", failure(config_invalid("config path must not be empty"))},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(run({"--check-config", "--config", row.path}), row.expected);
  }
}

TEST_F(BadInput, UnreadableFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root from reading";
  const std::string path = write_file("unreadable.json", "{}");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  EXPECT_EQ(run({"--check-config", "--config", path}), failure(open_failed(path)));
}

TEST_F(BadInput, FifoWithData) {
  const std::string path = path_of("fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = ::open(path.c_str(), O_WRONLY);  // waits for the program to open it
    if (fd < 0) return;
    const std::string text = R"({"cache": {"max_bytes": 0}})";
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<::ssize_t>(text.size()));
    ::close(fd);
  });
  const outcome ran = run({"--check-config", "--config", path});
  // Should the program never have opened the FIFO, this releases the writer.
  const int release = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  if (release >= 0) ::close(release);
  EXPECT_EQ(ran, failure(config_invalid("max_bytes is below the minimum")));
}

// The foundation section of a file that fails later is not applied: the error is printed with
// the default options, and the debug lines of a trace level do not appear.
TEST_F(BadInput, FailingFileAppliesNothing) {
  const std::string path = write_file("config.json", R"({
    "corvex": {"logging": {"level": "trace"},
               "errors": {"include_category": false, "include_code": false,
                          "include_message": false, "include_location": false}},
    "display": {"dither": "yes"}})");
  EXPECT_EQ(run({"--config", path}), failure(config_invalid("display configuration is invalid")));
}

// Refused arguments of every kind are in refused_arguments_test.cpp.

TEST_F(BadInput, ManyArguments) {
  std::vector<std::string> arguments(10000, "--health-check");
  arguments.push_back("--version");
  EXPECT_EQ(run(arguments), (outcome{.out = "0.1.0\n", .err = "", .status = 0}));
}

}  // namespace
