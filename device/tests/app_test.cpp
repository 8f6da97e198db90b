/*
 * Checks which argument lists the command-line parser accepts and what record it makes of them.
 * The parse helper puts a program name in front of a list, and the result is compared as a whole
 * with a record built by with, so a flag set by mistake fails just as a flag left out does.
 */
#include "vitrine/app.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vitrine {
namespace {

// Takes the list by value because the name is inserted in front: {"--version"} becomes two entries
// and a count of 2. No null pointer ends the array, so the count alone bounds what the parser may
// read.
corvex::result<command_line> parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "vitrine-device");
  return parse_command_line(static_cast<int>(arguments.size()), arguments.data());
}

// The flags are filled by position, so swapping two of them in command_line would still compile
// and change their meaning here.
command_line with(std::string path, bool check, bool health, bool version) {
  return command_line{std::move(path), check, health, version};
}

const std::string default_path(build_settings::default_config_path);

TEST(ParseCommandLine, NoArgumentsGiveTheDefaults) {
  const auto parsed = parse({});
  ASSERT_TRUE(parsed.has_value()) << parsed.error().describe();
  EXPECT_EQ(*parsed, with(default_path, false, false, false));
}

TEST(ParseCommandLine, ProgramNameAloneAndEmptyVector) {
  const char* name_only[] = {"anything"};
  // Differs from the defaults in each flag, so a refusal, which value_or turns into this record,
  // cannot compare equal.
  const command_line refused = with("refused", true, true, true);
  EXPECT_EQ(parse_command_line(1, name_only).value_or(refused),
            with(default_path, false, false, false));
  EXPECT_EQ(parse_command_line(0, nullptr).value_or(refused),
            with(default_path, false, false, false));
}

TEST(ParseCommandLine, AcceptedArguments) {
  struct row {
    const char* name;
    std::vector<const char*> arguments;
    command_line expected;
  };
  // --config takes the next argument unexamined, even "--version", whose flag then stays false. A
  // later --config replaces the path.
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

// The refused arguments are in tests/refused_arguments_test.cpp, checked there both in the
// test process and as the program prints them.

}  // namespace
}  // namespace vitrine
