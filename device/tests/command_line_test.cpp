/*
 * Pins both sides of the command-line parser: the records it makes from accepted arguments and the
 * exact errors for refused ones. Accepted rows compare complete command_line values. Refused rows
 * compare the error's facts, source file and line included, so a change of wording or of the place
 * that raises the error fails here. Arguments are judged from left to right, and the first failure
 * decides the message.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app.hpp"
#include "support.hpp"

namespace vitrine {
namespace {

using testing::error_facts;
using testing::facts_of;

// A request for help comes back as a refusal with this text as its message, so the two must agree
// to the character.
constexpr const char* usage =
    "usage: vitrine-device [--config PATH] [--check-config] [--health-check] [--version]";

// Builds the complete expected error, in which the message is the one varying part. The line is
// found by the text of the raising statement instead of being written as a number, and the static
// keeps it after the first call. The refusals tested here must therefore come from that one
// statement; another one would carry a different line.
error_facts command_line_error(std::string message) {
  static const std::uint32_t line =
      testing::source_line("device/src/app.cpp", "make_error(error_code::invalid_input");
  return {"product-vitrine", 1, std::move(message), "device/src/app.cpp", line, "invalid"};
}

// The copy leaves the table's row unchanged. {"--config"} becomes a count of 2 with --config at
// the last index, which is how the missing path is reached.
corvex::result<command_line> parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "vitrine-device");
  return parse_command_line(static_cast<int>(arguments.size()), arguments.data());
}

command_line with(std::string path, bool check, bool health, bool version) {
  return command_line{std::move(path), check, health, version};
}

// The macro has to expand to a string literal, as the two parts are joined at compile time.
const std::string default_path = VITRINE_CONFIG_DIR "/vitrine.json";

TEST(CommandLineTest, NoArgumentsGiveTheDefaults) {
  const auto parsed = parse({});
  ASSERT_TRUE(parsed.has_value()) << parsed.error().describe();
  EXPECT_EQ(*parsed, with(default_path, false, false, false));
}

TEST(CommandLineTest, ProgramNameAloneAndEmptyVector) {
  const char* name_only[] = {"anything"};
  // Stands in for a refusal in value_or; its flags are the opposite of the defaults, so a refusal
  // fails the comparison.
  const command_line refused = with("refused", true, true, true);
  EXPECT_EQ(parse_command_line(1, name_only).value_or(refused),
            with(default_path, false, false, false));
  EXPECT_EQ(parse_command_line(0, nullptr).value_or(refused),
            with(default_path, false, false, false));
}

TEST(CommandLineTest, AcceptedArguments) {
  struct row {
    const char* name;
    std::vector<const char*> arguments;
    command_line expected;
  };
  const std::vector<row> rows = {
      {"config path", {"--config", "/tmp/v.json"}, with("/tmp/v.json", false, false, false)},
      {"path that names an option",
       {"--config", "--version"},
       with("--version", false, false, false)},
      {"path that begins with a dash", {"--config", "-h"}, with("-h", false, false, false)},
      {"empty path", {"--config", ""}, with("", false, false, false)},
      {"path kept byte for byte",
       {"--config", " ./a//b.json "},
       with(" ./a//b.json ", false, false, false)},
      {"last config wins", {"--config", "a", "--config", "b"}, with("b", false, false, false)},
      {"check", {"--check-config"}, with(default_path, true, false, false)},
      {"health", {"--health-check"}, with(default_path, false, true, false)},
      {"version", {"--version"}, with(default_path, false, false, true)},
      {"check and health together",
       {"--check-config", "--health-check"},
       with(default_path, true, true, false)},
      {"repeated flags stay set",
       {"--version", "--version", "--check-config", "--check-config"},
       with(default_path, true, false, true)},
      {"everything",
       {"--health-check", "--config", "c.json", "--version", "--check-config"},
       with("c.json", true, true, true)},
      {"version then config",
       {"--version", "--config", "/nonexistent"},
       with("/nonexistent", false, false, true)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto parsed = parse(r.arguments);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().describe();
    EXPECT_EQ(*parsed, r.expected);
  }
}

TEST(CommandLineTest, RefusedArguments) {
  struct row {
    const char* name;
    std::vector<const char*> arguments;
    std::string message;
  };
  // Matching is exact: another case, an underscore or an attached =value makes an argument
  // unknown. The message repeats the argument as given, so an empty one leaves nothing after the
  // colon and space. For {"--x", "--config"} the parser stops at --x and does not get as far as
  // the missing path.
  const std::vector<row> rows = {
      {"short help", {"-h"}, usage},
      {"long help", {"--help"}, usage},
      {"help after valid options", {"--check-config", "--config", "x", "--help"}, usage},
      {"config as the last argument", {"--config"}, "--config requires a path"},
      {"version then a config without path", {"--version", "--config"}, "--config requires a path"},
      {"unknown argument", {"--verbose"}, "unknown argument: --verbose"},
      {"empty argument", {""}, "unknown argument: "},
      {"help with a value", {"--help=x"}, "unknown argument: --help=x"},
      {"config with an equals sign", {"--config=a.json"}, "unknown argument: --config=a.json"},
      {"upper-case short help", {"-H"}, "unknown argument: -H"},
      {"capitalised version", {"--Version"}, "unknown argument: --Version"},
      {"short version", {"-v"}, "unknown argument: -v"},
      {"underscore for dash", {"--check_config"}, "unknown argument: --check_config"},
      {"end-of-options marker", {"--"}, "unknown argument: --"},
      {"a bare path", {"vitrine.json"}, "unknown argument: vitrine.json"},
      {"version does not hide a bad argument",
       {"--version", "--bogus"},
       "unknown argument: --bogus"},
      {"first failure wins: bogus then help", {"--bogus", "-h"}, "unknown argument: --bogus"},
      {"first failure wins: help then bogus", {"-h", "--bogus"}, usage},
      {"first failure wins: bogus then dangling config",
       {"--x", "--config"},
       "unknown argument: --x"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto parsed = parse(r.arguments);
    // An accepted row ends the test here, since error() may be read only from a failed result.
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(facts_of(parsed.error()), command_line_error(r.message));
  }
}

}  // namespace
}  // namespace vitrine
