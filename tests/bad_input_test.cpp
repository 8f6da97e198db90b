// Bad input of every kind, on the command line and in the configuration file: each run ends
// by itself with status 0 or 1 and at most the one described error on standard error; never a
// crash, a signal or a hang. VITRINE_TEST_LAUNCHER runs the same cases under valgrind.

#include "test_support/program.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/error_facts.hpp"
#include "test_support/fifo.hpp"
#include "test_support/temp_dir.hpp"
#include "vitrine/build_settings.hpp"

namespace {

using namespace std::string_literals;
using test_support::argument_invalid;
using test_support::config_invalid;
using test_support::endpoint_invalid;
using test_support::failure;
using test_support::foundation_invalid;
using test_support::launcher;
using test_support::open_failed;
using test_support::outcome;
using test_support::outcome_of;
using test_support::parse_failed;
using test_support::program_path;
using test_support::run;
using test_support::run_command;
using test_support::slowdown;
using test_support::stream;
using test_support::streams;
using test_support::too_large;
using test_support::write_failed;

// A check that passes: status 0, no output at all.
const outcome checked = test_support::success();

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
      // The error keeps the key byte for byte; the printed line shows its control bytes
      // escaped, so that it stays one line with no terminal control sequence.
      {"escaped NUL in a foundation key", R"({"corvex": {"log\u0000ging": {}}})",
       failure(foundation_invalid(R"(config root has unknown key: log\x00ging)"))},
      {"escaped NUL in an endpoint key", R"({"portal": {"endpoint": {"name": "p", "\u0000": 1}}})",
       failure(endpoint_invalid(R"(endpoint has unknown key: \x00)"))},
      {"escaped control characters in a key", R"({"corvex": {"\u0001\u001b[31m\u007f": 1}})",
       failure(foundation_invalid(R"(config root has unknown key: \x01\x1b[31m\x7f)"))},
      // A newline in a key cannot forge a second line.
      {"escaped newline in a key", R"({"corvex": {"x\n[info] forged": 1}})",
       failure(foundation_invalid(R"(config root has unknown key: x\x0a[info] forged)"))},
      {"UTF-8 in a key", R"({"corvex": {"é✓": 1}})",
       failure(foundation_invalid("config root has unknown key: é✓"))},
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
      {"odd bytes in the path", odd_bytes,
       failure(open_failed(dir().string() + "/\xff\\x01\\x1b[31m.json"))},
      {"a newline in the path", newline, failure(open_failed(dir().string() + "/a\\x0ab.json"))},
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
  const std::string path = make_fifo("fifo");
  const test_support::fifo_writer writer(path, R"({"cache": {"max_bytes": 0}})");
  EXPECT_EQ(run({"--check-config", "--config", path}),
            failure(config_invalid("max_bytes is below the minimum")));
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
  EXPECT_EQ(run(arguments), (outcome{.out = std::string(vitrine::build_settings::version) + "\n",
                                     .err = "",
                                     .status = 0}));
}

// The program run by `sh -c script`, which ends by running "$@": the launcher, the program
// and `arguments`.
outcome run_in_shell(const std::string& script, const std::vector<std::string>& arguments,
                     streams outputs = {}) {
  std::vector<std::string> command = {"sh", "-c", script, "sh"};
  for (std::string& word : launcher()) command.push_back(std::move(word));
  command.push_back(program_path());
  command.insert(command.end(), arguments.begin(), arguments.end());
  return outcome_of(run_command(command, std::chrono::seconds(20) * slowdown(), outputs));
}

// valgrind cannot run with a file-size limit, nor fail an allocation without ending the run.
bool under_valgrind() {
  const std::vector<std::string> words = launcher();
  return !words.empty() && words.front().find("valgrind") != std::string::npos;
}

// ThreadSanitizer's runtime lets a file-size limit end the program by its signal.
constexpr bool thread_sanitized =
#if defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

// Why memory cannot be made to run out in the program here, or an empty text when it can.
std::string memory_bound_unavailable() {
#ifdef VITRINE_SANITIZED
  return "a sanitizer's allocator ends the process instead of failing the allocation";
#endif
  if (under_valgrind()) return "valgrind ends the process when an allocation fails";
  return "";
}

// A run of the program on a file under an address-space bound.
struct bounded_case {
  const char* name;
  int address_space_kib;
  std::string path;
  outcome expected;
};

void expect_outcomes_under_bounds(const std::vector<bounded_case>& rows) {
  for (const bounded_case& row : rows) {
    SCOPED_TRACE(row.name);
    // An emulator needs some 200 MB of the address space for itself.
    if (!launcher().empty() && row.address_space_kib < 1000000) continue;
    const std::string script =
        "ulimit -v " + std::to_string(row.address_space_kib) + R"( && exec "$@")";
    EXPECT_EQ(run_in_shell(script, {"--check-config", "--config", row.path}), row.expected);
  }
}

// Memory that runs out while the file is read or parsed, or while the readers copy from the
// document, ends in the one described error; a file that fits still loads. No size limit is
// set, so the address space is what runs out.
TEST_F(BadInput, FilesTooLargeForMemory) {
  const std::string unavailable = memory_bound_unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  const std::string sparse = sparse_file("sparse.json", std::uint64_t{15} << 40);  // 15 TiB
  ASSERT_FALSE(sparse.empty());
  std::string keys = "{";
  for (int i = 0; i < 1000000; ++i) keys += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":1";
  keys += "}";
  const std::string million_keys = write_file("million-keys.json", keys);
  std::string components;
  for (int i = 0; i < 1000000; ++i) components += "a/";
  // 2 MB of text, parsed in a few more; the path's record holds each component apart.
  const std::string long_path =
      write_file("long-path.json", R"({"runtime": {"assets_path": ")" + components + R"("}})");
  const std::string small = write_file("small.json", R"({"cache": {"max_bytes": 1}})");
  // Every row bounds the address space: with overcommit always on, the kernel would grant even
  // the 15 TiB and the program would die filling it.
  expect_outcomes_under_bounds({
      {"a 15 TiB sparse file in 16 GB", 16000000, sparse, failure(too_large(sparse))},
      {"/dev/zero in 1 GB", 1000000, "/dev/zero", failure(too_large("/dev/zero"))},
      {"/dev/urandom in 1 GB", 1000000, "/dev/urandom", failure(too_large("/dev/urandom"))},
      {"a million keys in 50 MB", 50000, million_keys, failure(too_large(million_keys))},
      {"a path of a million components in 50 MB", 50000, long_path, failure(too_large(long_path))},
      {"a small file in 50 MB", 50000, small, checked},
  });
}

// About `bytes` of catalogue-like records under an ignored key: many small values, whose
// document takes about three times their text.
std::string many_small_values(std::size_t bytes) {
  std::string text = R"({"catalogue": [)";
  text.reserve(bytes + 256);
  for (std::size_t i = 0; text.size() < bytes; ++i) {
    const std::string serial = std::to_string(100000 + i);
    text += (i == 0 ? "" : ",");
    text += R"({"id":)" + std::to_string(i) + R"(,"name":"picture-)" + serial +
            R"(.jpg","path":"/var/lib/product-vitrine/media/picture-)" + serial +
            R"(.jpg","width":1600,"ratio":1.3333333333333333,"published":true,)" +
            R"("tags":["frame","2-up","landscape"]})";
  }
  return text + "]}";
}

// Under the unit's own limit a large file loads in little more than what its document needs:
// the text of a file of many small values is given back as it is parsed, so 45 MiB of it load
// where the text beside its whole document would need some 190 MB; a file of one long string
// still loads in its text and the string.
TEST_F(BadInput, LargeFilesUnderTheUnitsLimit) {
  const std::string unavailable = memory_bound_unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  const std::string values = write_file("values.json", many_small_values(std::size_t{45} << 20));
  const std::string string =
      write_file("string.json", R"({"padding": ")" + std::string(std::size_t{72} << 20, 's') +
                                    R"(", "display": {"layout": "3-up"}})");
  const int unit_limit_kib = 160 << 10;  // the unit's LimitAS=160M
  expect_outcomes_under_bounds({
      {"45 MiB of many small values", unit_limit_kib, values, checked},
      {"a string of 72 MiB", unit_limit_kib, string,
       failure(config_invalid("display configuration is invalid"))},
  });
}

// An error whose message holds a huge key is printed whole, its control bytes escaped as they
// are written, within the memory that loading the file took: no further copy of the
// description is made. A file whose key is too large for the bound to load at all is one too
// large to load, never an abort.
TEST_F(BadInput, HugeErrorsArePrintedWhole) {
  const std::string unavailable = memory_bound_unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  const std::string key(20 << 20, 'k');
  const std::string foundation_key =
      write_file("foundation-key.json", R"({"corvex": {")" + key + R"(": 1}})");
  const std::string security_key =
      write_file("security-key.json",
                 R"({"portal": {"endpoint": {"name": "p", "security": {")" + key + R"(": 1}}}})");
  // Keys of control bytes written as JSON escapes, six bytes of text each, printed as four.
  const auto control_key_file = [&](const char* name, std::size_t count) {
    std::string escaped;
    escaped.reserve(count * 6);
    for (std::size_t i = 0; i < count; ++i) escaped += "\\u0001";
    return write_file(name, R"({"corvex": {")" + escaped + R"(": 1}})");
  };
  const std::string four_million = control_key_file("four-million.json", 4000000);
  // Its text alone, 144 MB, and its key's copy take more than the limit.
  const std::string many_million = control_key_file("twenty-four-million.json", 24000000);
  std::string printed_key;
  printed_key.reserve(4000000 * 4);
  for (int i = 0; i < 4000000; ++i) printed_key += "\\x01";
  const int unit_limit_kib = 160 << 10;  // the unit's LimitAS=160M
  expect_outcomes_under_bounds({
      {"an unknown key of 20 MiB in corvex in 128 MB", 128000, foundation_key,
       failure(foundation_invalid("config root has unknown key: " + key))},
      {"an unknown key of 20 MiB in portal.endpoint.security in 128 MB", 128000, security_key,
       failure(endpoint_invalid("endpoint security has unknown key: " + key))},
      {"a key of 4 million control bytes under the unit's limit", unit_limit_kib, four_million,
       failure(foundation_invalid("config root has unknown key: " + printed_key))},
      {"a key of 24 million control bytes (144 MB) under the unit's limit", unit_limit_kib,
       many_million, failure(too_large(many_million))},
  });
}

// The program (or `program`) with `arguments` under an address-space bound of `kib` KiB, set by
// prlimit, which holds the arguments for less than a shell would (a static program starts in less
// than a shell needs).
outcome run_bounded(int kib, const std::vector<std::string>& arguments,
                    const std::string& program = program_path()) {
  std::vector<std::string> command = {"prlimit", "--as=" + std::to_string(kib * 1024), program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return outcome_of(run_command(command, std::chrono::seconds(20)));
}

// The smallest address-space bound (to 16 KiB) under which `program` prints the line of a
// short bad argument (`arguments`, refused with `refused`): below it, it cannot even start.
int smallest_bound_kib(
    const std::string& program = program_path(),
    const std::vector<std::string>& arguments = {"--bogus"},
    const outcome& refused = failure(argument_invalid("unknown argument: --bogus"))) {
  int too_small = 1 << 10;
  int enough = 1 << 18;
  if (run_bounded(enough, arguments, program) != refused) {
    ADD_FAILURE() << program << " does not run in " << enough << " KiB";
    return enough;
  }
  while (enough - too_small > 16) {
    const int middle = too_small + (enough - too_small) / 2;
    (run_bounded(middle, arguments, program).err == refused.err ? enough : too_small) = middle;
  }
  return enough;
}

// The smallest address-space bound (to 8 KiB, below `enough`) under which the program gets
// past its start-up with `arguments`. Below it, the bound stops it before main: the dynamic
// loader (status 127, "error while loading shared libraries", "cannot allocate TLS data
// structures for initial thread"); in the static program, the C library ("Fatal glibc error:
// Cannot allocate TLS block", status 127) and, around that, the kernel at exec and the C
// library's start-up reporting a failed allocation, both by SIGSEGV with no output (see
// docs/development.md).
int first_bound_of_main_kib(const std::vector<std::string>& arguments, int enough,
                            const std::string& program = program_path()) {
  const auto reaches_main = [&](int kib) {
    const outcome got = run_bounded(kib, arguments, program);
    const bool before_main = got.status == 127 || (got.status == 128 + SIGSEGV && got.err.empty());
    return !before_main;
  };
  int too_small = 1 << 10;
  while (enough - too_small > 8) {
    const int middle = too_small + (enough - too_small) / 2;
    (reaches_main(middle) ? enough : too_small) = middle;
  }
  return enough;
}

// A command line run under address-space bounds, and its outcome with room to spare.
struct bounded_command_line {
  const char* name;
  std::vector<std::string> arguments;
  outcome own;
};

// Each case of `program` from the first bound at which its main runs up to `last`, 8 KiB
// apart: its own outcome or one of `out_of_memory`; and, but in the static program (whose C
// library needs more than the runtime's reserve), `fixed_line` at one bound at least, where the
// runtime had no room for its reserve for exceptions.
void expect_each_bound_from_main(const std::string& program,
                                 std::span<const bounded_command_line> cases,
                                 std::span<const outcome> out_of_memory,
                                 [[maybe_unused]] const outcome& fixed_line, int last) {
  for (const bounded_command_line& row : cases) {
    SCOPED_TRACE(row.name);
    bool met_fixed_line = false;
    const int first = first_bound_of_main_kib(row.arguments, last, program);
    for (int kib = first; kib <= last; kib += 8) {
      SCOPED_TRACE(std::to_string(kib) + " KiB");
      const outcome got = run_bounded(kib, row.arguments, program);
      met_fixed_line = met_fixed_line || got == fixed_line;
      EXPECT_TRUE(got == row.own ||
                  std::ranges::find(out_of_memory, got) != std::ranges::end(out_of_memory))
          << ::testing::PrintToString(got);
    }
#ifndef VITRINE_STATIC_PROGRAM
    EXPECT_TRUE(met_fixed_line) << "no bound from " << first << " KiB left the runtime short";
#endif
  }
}

// Each case of `program` from 256 KiB to 1.25 MiB above `smallest`, 64 KiB apart: its own
// outcome or one of `out_of_memory`, and its own at the last bound.
void expect_tight_bounds(const std::string& program, int smallest,
                         std::span<const bounded_command_line> cases,
                         std::span<const outcome> out_of_memory) {
  constexpr int first = 256;
  constexpr int last = 1280;
  for (const bounded_command_line& row : cases) {
    SCOPED_TRACE(row.name);
    for (int kib = smallest + first; kib <= smallest + last; kib += 64) {
      SCOPED_TRACE(std::to_string(kib) + " KiB");
      const outcome got = run_bounded(kib, row.arguments, program);
      if (kib + 64 > smallest + last) {
        EXPECT_EQ(got, row.own);
      } else {
        EXPECT_TRUE(got == row.own ||
                    std::ranges::find(out_of_memory, got) != std::ranges::end(out_of_memory))
            << ::testing::PrintToString(got);
      }
    }
  }
}

// From the first bound at which main runs, where the runtime has had no room for its reserve
// for exceptions (so the first exception cannot even be allocated), to half a megabyte above
// the bound at which a short bad argument prints its own line: each command line ends with
// its own outcome or with the one line of memory that ran out and status 1, never by
// std::terminate ("terminate called without an active exception", status 134).
TEST_F(BadInput, EveryCommandLineWhereTheProgramStarts) {
  const std::string unavailable = memory_bound_unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  if (!launcher().empty()) GTEST_SKIP() << "an emulator needs more than the bounds for itself";
  const int last = smallest_bound_kib() + 512;
  const std::string empty = write_file("empty.json", "{}");
  const std::string huge(131000, 'x');
  const outcome fixed_line = failure(test_support::out_of_memory("print_error"));
  const outcome out_of_memory[] = {
      fixed_line,
      failure(test_support::out_of_memory("parse_command_line")),
      failure(test_support::out_of_memory("load_config")),
      failure(too_large(empty)),
  };
  const bounded_command_line cases[] = {
      {"--version",
       {"--version"},
       outcome{
           .out = std::string(vitrine::build_settings::version) + "\n", .err = "", .status = 0}},
      {"a check of {}", {"--check-config", "--config", empty}, checked},
      {"--bogus", {"--bogus"}, failure(argument_invalid("unknown argument: --bogus"))},
      {"an argument of 131 000 bytes",
       {"--" + huge},
       failure(argument_invalid("unknown argument: --" + huge))},
  };
  expect_each_bound_from_main(program_path(), cases, out_of_memory, fixed_line, last);
}

// An argument of 131 000 bytes (the kernel takes at most 128 KiB for one) as an unknown
// argument or as the --config path: from a little above the smallest bound at which the
// program starts, at every bound the run ends with status 1 and one line, its own or the line
// for memory that ran out; with a megabyte to spare, its own.
TEST_F(BadInput, HugeArgumentsUnderTightBounds) {
  const std::string unavailable = memory_bound_unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  if (!launcher().empty()) GTEST_SKIP() << "an emulator needs more than the bounds for itself";
  const int smallest = smallest_bound_kib();
  const std::string huge(131000, 'x');
  const bounded_command_line cases[] = {
      {"an unknown argument",
       {"--" + huge},
       failure(argument_invalid("unknown argument: --" + huge))},
      {"a --config path",
       {"--check-config", "--config", "/" + huge},
       failure(open_failed("/" + huge))},
  };
  const outcome out_of_memory[] = {
      failure(test_support::out_of_memory("parse_command_line")),
      failure(test_support::out_of_memory("load_config")),
      failure(test_support::out_of_memory("print_error")),
  };
  expect_tight_bounds(program_path(), smallest, cases, out_of_memory);
}

// A size beyond what a string can hold is a file too large to load as well, before anything
// is allocated, so no build or launcher needs to sit this out.
TEST_F(BadInput, FilesLargerThanAStringHolds) {
  for (const test_support::too_large_size& row : test_support::too_large_sizes()) {
    if (row.allocates) continue;
    SCOPED_TRACE(row.name);
    const std::string path = too_large_file(row);
    if (path.empty()) continue;
    EXPECT_EQ(run({"--check-config", "--config", path}), failure(too_large(path)));
  }
}

// Opening never waits for a writer: a FIFO that has none reads as empty text, in every mode.
TEST_F(BadInput, FifoWithoutWriter) {
  const std::string path = make_fifo("fifo");
  const std::vector<std::string> modes[] = {{"--check-config"}, {"--health-check"}, {}};
  for (const std::vector<std::string>& mode : modes) {
    SCOPED_TRACE(mode.empty() ? "plain start" : mode.front());
    std::vector<std::string> arguments = mode;
    arguments.insert(arguments.end(), {"--config", path});
    EXPECT_EQ(run(arguments, std::chrono::seconds(10)), failure(parse_failed("incomplete JSON")));
  }
}

// Output that cannot be written is a failure with one described error, never a success or a
// signal; output lost on standard error leaves the outcome as it was.
TEST_F(BadInput, OutputsThatRefuseWrites) {
  const std::string file = path_of("out.txt");
  const std::string config = write_file("config.json", "{}");
  const std::string plain = R"(exec "$@")";
  const outcome lost_error{.out = "", .err = "", .status = 1};
  const struct {
    const char* name;
    std::string script;  // runs the program as "$@"
    std::vector<std::string> arguments;
    streams outputs;
    outcome expected;
    bool file_size_limit = false;
    bool standard_error_closed = false;  // valgrind, which reports there, cannot run
  } rows[] = {
      {"the version into a full device",
       R"(exec "$@" >/dev/full)",
       {"--version"},
       {},
       failure(write_failed("No space left on device"))},
      {"the version with standard output closed",
       R"(exec "$@" >&-)",
       {"--version"},
       {},
       failure(write_failed("Bad file descriptor"))},
      {"the version into a broken pipe",
       plain,
       {"--version"},
       {.out = stream::broken_pipe},
       failure(write_failed("Broken pipe"))},
      {"the version into a file of size 0",
       R"(ulimit -f 0 && exec "$@" >")" + file + "\"",
       {"--version"},
       {},
       failure(write_failed("File too large")),
       true},
      {"an error into a broken pipe", plain, {"--bogus"}, {.err = stream::broken_pipe}, lost_error},
      {"an error with standard error closed",
       R"(exec "$@" 2>&-)",
       {"--bogus"},
       {},
       lost_error,
       false,
       true},
      {"an error into a full device", R"(exec "$@" 2>/dev/full)", {"--bogus"}, {}, lost_error},
      {"the start-up line into a broken pipe",
       plain,
       {"--config", config},
       {.err = stream::broken_pipe},
       checked},
      {"an error into a file of size 0",
       R"(ulimit -f 0 && exec "$@" 2>")" + file + "\"",
       {"--bogus"},
       {},
       lost_error,
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.file_size_limit && (under_valgrind() || thread_sanitized)) continue;
    if (row.standard_error_closed && under_valgrind()) continue;
    EXPECT_EQ(run_in_shell(row.script, row.arguments, row.outputs), row.expected);
  }
}

// vitrine-config on the same bad input: "show" ends as the program's check does, and "check"
// with the program's line and status, followed by nothing but where the parser stopped or the
// keys the program ignores.

using test_support::config_tool_path;
using test_support::run_config_tool;

// What check may add after the program's own line.
bool only_notes(std::string_view notes, bool parse_failure) {
  constexpr std::string_view stopped = "config JSON parse stopped at line ";
  constexpr std::string_view ignored = "ignored key: ";
  while (!notes.empty()) {
    const std::size_t end = notes.find('\n');
    if (end == std::string_view::npos) return false;
    const std::string_view line = notes.substr(0, end);
    if (!(parse_failure ? line.starts_with(stopped) : line.starts_with(ignored))) return false;
    notes.remove_prefix(end + 1);
  }
  return true;
}

void expect_tool_verdict(const std::string& path) {
  const outcome device = run({"--check-config", "--config", path});
  const outcome shown = run_config_tool({"show", "--config", path});
  const outcome checked = run_config_tool({"check", "--config", path});
  if (device.status == 0) {
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.err, "");
    EXPECT_FALSE(shown.out.empty());
    // No control byte but the line ends, whatever the file's strings hold.
    EXPECT_TRUE(std::ranges::none_of(shown.out, [](char byte) {
      const auto code = static_cast<unsigned char>(byte);
      return (code < 0x20 && byte != '\n') || code == 0x7f;
    })) << ::testing::PrintToString(shown);
  } else {
    EXPECT_EQ(shown, device);
  }
  EXPECT_EQ(checked.status, device.status);
  EXPECT_EQ(checked.out, "");
  ASSERT_TRUE(checked.err.starts_with(device.err)) << ::testing::PrintToString(checked);
  const bool parse_failure = device.err.find(": config JSON parse failed: ") != std::string::npos;
  EXPECT_TRUE(only_notes(std::string_view(checked.err).substr(device.err.size()), parse_failure))
      << ::testing::PrintToString(checked);
  EXPECT_EQ(parse_failure, checked.err.size() > device.err.size() && device.status == 1);
}

TEST_F(BadInput, ConfigToolGivesTheProgramsVerdict) {
  for (const file_case& row : file_cases()) {
    SCOPED_TRACE(row.name);
    expect_tool_verdict(write_file("config.json", row.content));
  }
  // Control bytes in strings that load, and in keys that the program ignores.
  expect_tool_verdict(write_file("config.json", R"({"wifi": {"interface": "\u007f\u001b[31m"}})"));
  expect_tool_verdict(write_file("config.json", R"({"\u007f\u001b[31m": {"x": 1}})"));
  const std::string directory = (dir() / "directory").string();
  std::filesystem::create_directory(directory);
  const std::string paths[] = {"/dev/null",
                               directory,
                               write_file("regular.json", "{}") + "/config.json",
                               (dir() / "missing.json").string(),
                               (dir() / "\xff\x01\x1b[31m.json").string(),
                               ""};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    expect_tool_verdict(path);
  }
  const std::string fifo = make_fifo("fifo");
  EXPECT_EQ(run_config_tool({"check", "--config", fifo}, std::chrono::seconds(10)),
            (outcome{.out = "",
                     .err = test_support::printed(parse_failed("incomplete JSON")) +
                            "config JSON parse stopped at line 1, column 1\n",
                     .status = 1}));
}

// vitrine-config run by `sh -c script`, which ends by running "$@".
outcome run_tool_in_shell(const std::string& script, const std::vector<std::string>& arguments,
                          streams outputs = {}) {
  std::vector<std::string> command = {"sh", "-c", script, "sh"};
  for (std::string& word : launcher()) command.push_back(std::move(word));
  command.push_back(config_tool_path());
  command.insert(command.end(), arguments.begin(), arguments.end());
  return outcome_of(run_command(command, std::chrono::seconds(20) * slowdown(), outputs));
}

// Both commands under the address-space bounds of the program's cases: the program's one line,
// or, for a file that loads, what check has to say; a file whose ignored key takes much memory
// ends in that line or in the line for memory that ran out, never an abort.
TEST_F(BadInput, ConfigToolUnderMemoryBounds) {
  const std::string unavailable = memory_bound_unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  if (!launcher().empty()) GTEST_SKIP() << "an emulator needs more than the bounds for itself";
  const std::string sparse = sparse_file("sparse.json", std::uint64_t{15} << 40);  // 15 TiB
  ASSERT_FALSE(sparse.empty());
  std::string keys = "{";
  for (int i = 0; i < 1000000; ++i) keys += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":1";
  keys += "}";
  const std::string million_keys = write_file("million-keys.json", keys);
  const std::string small = write_file("small.json", R"({"cache": {"max_bytes": 1}})");
  const std::string key(20 << 20, 'k');
  const std::string huge_ignored = write_file("huge-ignored.json", R"({")" + key + R"(": 1})");
  const struct {
    const char* name;
    int address_space_kib;
    std::string path;
    outcome expected;
  } rows[] = {
      {"a 15 TiB sparse file in 16 GB", 16000000, sparse, failure(too_large(sparse))},
      {"/dev/zero in 1 GB", 1000000, "/dev/zero", failure(too_large("/dev/zero"))},
      {"a million keys in 50 MB", 50000, million_keys, failure(too_large(million_keys))},
      {"a small file in 50 MB", 50000, small, checked},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string script =
        "ulimit -v " + std::to_string(row.address_space_kib) + R"( && exec "$@")";
    EXPECT_EQ(run_tool_in_shell(script, {"check", "--config", row.path}), row.expected);
    const outcome shown = run_tool_in_shell(script, {"show", "--config", row.path});
    if (row.expected.status == 0) {
      EXPECT_EQ(shown.status, 0);
      EXPECT_EQ(shown.err, "");
    } else {
      EXPECT_EQ(shown, row.expected);
    }
  }
  const outcome named = test_support::success("ignored key: /" + key + "\n");
  const outcome ran_out = failure(test_support::out_of_memory("run_tool"));
  for (const int kib : {64000, 96000, 128000, 256000}) {
    SCOPED_TRACE(std::to_string(kib) + " KiB, an ignored key of 20 MiB");
    const outcome got = run_tool_in_shell("ulimit -v " + std::to_string(kib) + R"( && exec "$@")",
                                          {"check", "--config", huge_ignored});
    EXPECT_TRUE(got == named || got == ran_out || got == failure(too_large(huge_ignored)))
        << ::testing::PrintToString(got);
    if (kib == 256000) {
      EXPECT_EQ(got, named);
    }
  }
}

// The smallest bound (to 16 KiB) under which vitrine-config prints the line of a short bad
// argument.
int tool_smallest_bound_kib() {
  return smallest_bound_kib(
      config_tool_path(), {"check", "--bogus"},
      failure(test_support::tool_argument_invalid("unknown argument: --bogus")));
}

// Every kind of command line of both commands, as the program's are run above: from the first
// bound at which main runs to half a megabyte above the one at which a short bad argument
// prints its own line, each ends with its own outcome (that of a run with no bound) or with
// the one line of memory that ran out and status 1, never by std::terminate.
TEST_F(BadInput, ConfigToolEveryCommandLineWhereItStarts) {
  const std::string unavailable = memory_bound_unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  if (!launcher().empty()) GTEST_SKIP() << "an emulator needs more than the bounds for itself";
  const int last = tool_smallest_bound_kib() + 512;
  const std::string empty = write_file("empty.json", "{}");
  const std::string misspelt = write_file("misspelt.json", R"({"dispaly": {}})");
  const std::string broken = write_file("broken.json", "{\n  \"display\": {\n");
  const std::string missing = path_of("missing.json");
  const std::string huge(131000, 'x');
  const outcome fixed_line = failure(test_support::out_of_memory("print_error"));
  std::vector<outcome> out_of_memory = {
      fixed_line,
      failure(test_support::out_of_memory("parse_tool_command_line")),
      failure(test_support::out_of_memory("run_tool")),
      failure(test_support::out_of_memory("load_config")),
      failure(test_support::out_of_memory("print_report")),
  };
  for (const std::string& path : {empty, misspelt, broken}) {
    out_of_memory.push_back(failure(too_large(path)));
  }
  bounded_command_line cases[] = {
      {"show of {}", {"show", "--config", empty}, {}},
      {"check of {}", {"check", "--config", empty}, {}},
      {"strict check of a misspelt file", {"check", "--strict", "--config", misspelt}, {}},
      {"check of a syntax error", {"check", "--config", broken}, {}},
      {"show of a missing file", {"show", "--config", missing}, {}},
      {"--bogus", {"check", "--bogus"}, {}},
      {"an argument of 131 000 bytes", {"check", "--" + huge}, {}},
  };
  for (bounded_command_line& row : cases) {
    row.own = run_config_tool(row.arguments);
    ASSERT_NE(row.own.status, 134) << row.name << ": " << ::testing::PrintToString(row.own);
  }
  expect_each_bound_from_main(config_tool_path(), cases, out_of_memory, fixed_line, last);
}

// A huge argument, from a little above the smallest bound at which vitrine-config starts: at
// every bound its own line or the line for memory that ran out; with a megabyte to spare, its
// own.
TEST_F(BadInput, ConfigToolHugeArgumentsUnderTightBounds) {
  const std::string unavailable = memory_bound_unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  if (!launcher().empty()) GTEST_SKIP() << "an emulator needs more than the bounds for itself";
  const int smallest = tool_smallest_bound_kib();
  const std::string huge(131000, 'x');
  const bounded_command_line cases[] = {
      {"an unknown argument",
       {"check", "--" + huge},
       failure(test_support::tool_argument_invalid("unknown argument: --" + huge))},
      {"a --config path", {"check", "--config", "/" + huge}, failure(open_failed("/" + huge))},
  };
  const outcome out_of_memory[] = {
      failure(test_support::out_of_memory("parse_tool_command_line")),
      failure(test_support::out_of_memory("load_config")),
      failure(test_support::out_of_memory("run_tool")),
      failure(test_support::out_of_memory("print_error")),
  };
  expect_tight_bounds(config_tool_path(), smallest, cases, out_of_memory);
}

// What show prints, refused by standard output, is a failure with one described error; notes
// lost on standard error leave the outcome as it was.
TEST_F(BadInput, ConfigToolOutputsThatRefuseWrites) {
  const std::string config = write_file("config.json", "{}");
  const std::string misspelt = write_file("misspelt.json", R"({"dispaly": {}})");
  const std::string file = path_of("out.txt");
  const std::string plain = R"(exec "$@")";
  const struct {
    const char* name;
    std::string script;
    std::vector<std::string> arguments;
    streams outputs;
    outcome expected;
    bool file_size_limit = false;
  } rows[] = {
      {"show into a full device",
       R"(exec "$@" >/dev/full)",
       {"show", "--config", config},
       {},
       failure(test_support::tool_write_failed("No space left on device"))},
      {"show with standard output closed",
       R"(exec "$@" >&-)",
       {"show", "--config", config},
       {},
       failure(test_support::tool_write_failed("Bad file descriptor"))},
      {"show into a broken pipe",
       plain,
       {"show", "--config", config},
       {.out = stream::broken_pipe},
       failure(test_support::tool_write_failed("Broken pipe"))},
      {"show into a file of size 0",
       R"(ulimit -f 0 && exec "$@" >")" + file + "\"",
       {"show", "--config", config},
       {},
       failure(test_support::tool_write_failed("File too large")),
       true},
      {"ignored keys into a broken pipe",
       plain,
       {"check", "--config", misspelt},
       {.err = stream::broken_pipe},
       checked},
      {"ignored keys, strict, into a broken pipe",
       plain,
       {"check", "--strict", "--config", misspelt},
       {.err = stream::broken_pipe},
       (outcome{.out = "", .err = "", .status = 1})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.file_size_limit && (under_valgrind() || thread_sanitized)) continue;
    EXPECT_EQ(run_tool_in_shell(row.script, row.arguments, row.outputs), row.expected);
  }
}

}  // namespace
