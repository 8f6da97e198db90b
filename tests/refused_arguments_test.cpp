// Every refused command line, checked twice from one table: in the test process, where the
// error's facts (category, code, message, the place that made it) are compared, and as a
// process, where the printed line (its control bytes escaped) and the exit status are.

#include "vitrine/app.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/error_facts.hpp"
#include "test_support/program.hpp"

namespace {

using test_support::argument_invalid;
using test_support::facts_of;

const std::string usage =
    "usage: vitrine-device [--config PATH] [--check-config] [--health-check] [--version]";

struct refused {
  const char* name;
  std::vector<std::string> arguments;
  std::string message;
};

std::vector<refused> refused_rows() {
  const std::string long_argument(100000, 'a');
  return {
      // Help requests report the usage line as an error.
      {"short help", {"-h"}, usage},
      {"long help", {"--help"}, usage},
      {"help after valid options", {"--check-config", "--config", "x", "--help"}, usage},
      {"help after a valid configuration",
       {"--config", test_support::example_config(), "--help"},
       usage},
      // --config needs the next argument.
      {"config as the last argument", {"--config"}, "--config requires a path"},
      {"version then a config without path", {"--version", "--config"}, "--config requires a path"},
      {"check then a config without path",
       {"--check-config", "--config"},
       "--config requires a path"},
      // Arguments are compared whole and exactly.
      {"unknown argument", {"--verbose"}, "unknown argument: --verbose"},
      {"empty argument", {""}, "unknown argument: "},
      {"help with a value", {"--help=x"}, "unknown argument: --help=x"},
      {"config joined to a path", {"--config=a.json"}, "unknown argument: --config=a.json"},
      {"config joined to a short value", {"--config=x"}, "unknown argument: --config=x"},
      {"upper-case short help", {"-H"}, "unknown argument: -H"},
      {"capitalised version", {"--Version"}, "unknown argument: --Version"},
      {"short version", {"-v"}, "unknown argument: -v"},
      {"underscore for dash", {"--check_config"}, "unknown argument: --check_config"},
      {"end-of-options marker", {"--"}, "unknown argument: --"},
      {"a bare path", {"vitrine.json"}, "unknown argument: vitrine.json"},
      {"a newline after an option", {"--version\n"}, "unknown argument: --version\n"},
      {"a tab and a carriage return", {"a\tb\r"}, "unknown argument: a\tb\r"},
      {"a trailing space", {"--check-config "}, "unknown argument: --check-config "},
      // The message quotes the argument byte for byte, however long or odd.
      {"invalid UTF-8", {"\xff\xfe"}, "unknown argument: \xff\xfe"},
      {"control characters", {"\x01\x1b[31m\x7f"}, "unknown argument: \x01\x1b[31m\x7f"},
      {"100000 bytes", {long_argument}, "unknown argument: " + long_argument},
      // The first bad argument ends the reading; --version hides nothing.
      {"version does not hide a bad argument",
       {"--version", "--bogus"},
       "unknown argument: --bogus"},
      {"bogus then help", {"--bogus", "-h"}, "unknown argument: --bogus"},
      {"help then bogus", {"-h", "--bogus"}, usage},
      {"odd bytes then help", {"\xff", "-h"}, "unknown argument: \xff"},
      {"help then odd bytes", {"--help", "\xff"}, usage},
      {"bogus then a dangling config", {"--x", "--config"}, "unknown argument: --x"},
  };
}

TEST(RefusedArguments, ErrorFactsInProcess) {
  for (const refused& row : refused_rows()) {
    SCOPED_TRACE(row.name);
    std::vector<const char*> argv{"vitrine-device"};
    for (const std::string& word : row.arguments) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    const auto parsed = vitrine::parse_command_line(static_cast<int>(argv.size() - 1), argv.data());
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(facts_of(parsed.error()), argument_invalid(row.message));
  }
}

TEST(RefusedArguments, PrintedLineAndExitStatus) {
  for (const refused& row : refused_rows()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(test_support::run(row.arguments),
              test_support::failure(argument_invalid(row.message)));
  }
}

}  // namespace
