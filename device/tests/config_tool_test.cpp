/*
 * Exercises the configuration tool within the test process, from its arguments to its report.
 * Arguments are parsed into a tool_command_line, and run_tool turns such a record into a report of
 * failure, notes, output and status, which the tests compare part by part. The check action puts
 * the place of a syntax error or the ignored keys into the notes, while show puts the
 * configuration into the output. The helpers for text positions, JSON pointers and indented JSON
 * are also tested alone. Which keys count as known is taken from to_json, so the tests follow the
 * writer when a key is added.
 */
#include "vitrine/config_tool.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

#include "test_support/device_records.hpp"
#include "test_support/error_facts.hpp"
#include "test_support/json.hpp"
#include "test_support/temp_dir.hpp"
#include "vitrine/build_settings.hpp"
#include "vitrine/config.hpp"

namespace vitrine {
namespace {

using test_support::facts_of;
using test_support::parse_failed;
using test_support::tool_argument_invalid;

// The whole message of a help request, compared character by character. The two literals join into
// one line, and the space at the end of the first one is part of it.
constexpr std::string_view usage =
    "usage: vitrine-config show [--config PATH] | vitrine-config check [--config PATH] "
    "[--strict]";

// Puts a program name in front, as main receives it, so {"show"} becomes two arguments. The vector
// is taken by value, which leaves the table rows as they are. It has no closing null pointer, so
// the count alone marks the end of the arguments.
corvex::result<tool_command_line> parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "vitrine-config");
  return parse_tool_command_line(static_cast<int>(arguments.size()), arguments.data());
}

// The argument after --config is taken as the path whatever it looks like, so "--strict" or an
// empty string can be one. Options may be repeated: the last path wins, and a second --strict
// changes nothing.
TEST(ConfigToolCommandLine, AcceptedCommandLines) {
  const std::string default_path(build_settings::default_config_path);
  const struct {
    const char* name;
    std::vector<const char*> arguments;
    // A row that does not name strict expects the default of the record.
    tool_command_line expected;
  } rows[] = {
      {"show", {"show"}, {.action = tool_action::show, .config_path = default_path}},
      {"check", {"check"}, {.action = tool_action::check, .config_path = default_path}},
      {"check, strict, a path",
       {"check", "--strict", "--config", "a.json"},
       {.action = tool_action::check, .config_path = "a.json", .strict = true}},
      {"repeated options: the last path",
       {"check", "--config", "a", "--strict", "--strict", "--config", "b"},
       {.action = tool_action::check, .config_path = "b", .strict = true}},
      {"a path that names an option",
       {"show", "--config", "--strict"},
       {.action = tool_action::show, .config_path = "--strict"}},
      {"an empty path", {"show", "--config", ""}, {.action = tool_action::show, .config_path = ""}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto parsed = parse(row.arguments);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().describe();
    EXPECT_EQ(*parsed, row.expected);
  }
}

// The first bad argument ends parsing; a request for help is an error whose message is the
// usage text.
TEST(ConfigToolCommandLine, RefusedCommandLines) {
  const std::string usage_text(usage);
  // Arguments are judged from left to right, so {"--help", "--bogus"} gives the usage and
  // {"--bogus", "-h"} names --bogus. The command comes first and is matched by case, --strict
  // belongs to check alone, and a joined value such as --config=a is not split but reported whole.
  const struct {
    const char* name;
    std::vector<const char*> arguments;
    std::string message;
  } rows[] = {
      {"no command", {}, usage_text},
      {"-h", {"-h"}, usage_text},
      {"--help before a bad argument", {"--help", "--bogus"}, usage_text},
      {"a bad argument before -h", {"--bogus", "-h"}, "unknown argument: --bogus"},
      {"help after the command", {"check", "-h", "--bogus"}, usage_text},
      {"a bad option before help", {"check", "--bogus", "--help"}, "unknown argument: --bogus"},
      {"an unknown command", {"dump"}, "unknown argument: dump"},
      {"a command in capitals", {"Show"}, "unknown argument: Show"},
      {"an empty command", {""}, "unknown argument: "},
      {"an option before the command", {"--config", "a", "show"}, "unknown argument: --config"},
      {"a second command", {"show", "check"}, "unknown argument: check"},
      {"--strict with show", {"show", "--strict"}, "unknown argument: --strict"},
      {"a joined value", {"check", "--config=a"}, "unknown argument: --config=a"},
      {"--strict with a value", {"check", "--strict=yes"}, "unknown argument: --strict=yes"},
      {"--config last", {"check", "--strict", "--config"}, "--config requires a path"},
      {"the program's own option", {"show", "--check-config"}, "unknown argument: --check-config"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto parsed = parse(row.arguments);
    ASSERT_FALSE(parsed.has_value());
    // Compares the whole error through its facts, not the message alone.
    EXPECT_EQ(facts_of(parsed.error()), tool_argument_invalid(row.message));
  }
}

TEST(ConfigToolPosition, LinesAndCharacters) {
  // The offset counts bytes and the column counts characters, both line and column from 1. In
  // "é✓𝄞x" the first three characters take 2, 3 and 4 bytes, so x is at offset 9 and column 4. An
  // offset inside a character counts as that character: offset 2 of "a✓" is the second byte of the
  // check mark, column 2. An offset past the end gives the position of the end.
  const struct {
    const char* name;
    std::string_view text;
    std::size_t offset;
    text_position expected;
  } rows[] = {
      {"the start", "{}", 0, {.line = 1, .column = 1}},
      {"after a line feed", "{\n}", 2, {.line = 2, .column = 1}},
      {"at a line feed", "ab\ncd", 2, {.line = 1, .column = 3}},
      {"a carriage return is a character", "a\r\nb\rc", 5, {.line = 2, .column = 3}},
      {"a tab is one character", "\t\tx", 2, {.line = 1, .column = 3}},
      {"after two-, three- and four-byte characters", "é✓𝄞x", 9, {.line = 1, .column = 4}},
      {"inside a character: at that character", "a✓", 2, {.line = 1, .column = 2}},
      {"the end", "a\nbc", 4, {.line = 2, .column = 3}},
      {"past the end", "a\nbc", 99, {.line = 2, .column = 3}},
      {"an empty text", "", 0, {.line = 1, .column = 1}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const text_position got = position_in(row.text, row.offset);
    EXPECT_EQ(got.line, row.expected.line);
    EXPECT_EQ(got.column, row.expected.column);
  }
}

// Within a key "~" becomes "~0" and "/" becomes "~1". The tilde has to be replaced first: the
// other way round, the "~1" made from the slash in "a/b" would turn into "~01".
TEST(ConfigToolPointer, EscapesTildeAndSlash) {
  // No keys at all point to the whole document, which is the empty string. An empty key is
  // different: it adds a slash with nothing after it, as at the end of "/~01/".
  EXPECT_EQ(json_pointer({}), "");
  EXPECT_EQ(json_pointer({"display", "layout"}), "/display/layout");
  EXPECT_EQ(json_pointer({"a/b", "m~n", "~1", ""}), "/a~1b/m~0n/~01/");
}

class ConfigTool : public test_support::temp_dir_test {
 protected:
  // Writes the text to config.json in the temporary directory and checks that file. The name
  // matters, as a test may run show on the same file afterwards.
  tool_report check(std::string_view text, bool strict = false) {
    return run_tool({.action = tool_action::check,
                     .config_path = write_file("config.json", text),
                     .strict = strict});
  }
  // Takes a path and not a text, so that it can read a file that check has just written or one
  // from the source tree.
  tool_report show(const std::string& path) {
    return run_tool({.action = tool_action::show, .config_path = path});
  }
};

// Where the parser stopped, beside the program's own error line: lines end at line feeds,
// columns count characters.
TEST_F(ConfigTool, BrokenFilesShowWhereTheParserStopped) {
  const struct {
    const char* name;
    std::string text;
    const char* parser_message;
    std::size_t line;
    std::size_t column;
  } rows[] = {
      {"a missing comma after a multi-byte character",
       R"({"wifi": {"interface": "wlän0" "manager": "networkmanager"}})", "syntax error", 1, 32},
      {"a missing comma on the next line",
       "{\n  \"display\": {\n    \"layout\": \"2-up\"\n    \"dither\": true\n  }\n}\n",
       "syntax error", 4, 5},
      {"a trailing comma after tabs", "{\n\t\"cache\": {\t\"max_bytes\": 1,\t}\n}\n",
       "syntax error", 2, 29},
      {"CRLF line ends", "{\r\n  \"wifi\": {},\r\n  \"cache\": {}\r\n  \"display\": {}\r\n}\r\n",
       "syntax error", 4, 3},
      {"an unterminated string at the end of the file", R"({"wifi": {"interface": "wlan0)",
       "incomplete JSON", 1, 30},
      {"a raw line feed in a string", "{\"wifi\": {\"interface\": \"wl\nan0\"}}\n", "syntax error",
       1, 27},
      {"invalid UTF-8 after a multi-byte character", "{\"wifi\": {\"interface\": \"é\xff\"}}",
       "syntax error", 1, 26},
      {"an empty file", "", "incomplete JSON", 1, 1},
      {"a second document", "{}\n\n  {}\n", "extra data", 3, 3},
      {"33 levels", std::string(33, '[') + std::string(33, ']'), "too deep", 1, 33},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const tool_report checked = check(row.text);
    ASSERT_TRUE(checked.failure.has_value());
    // The failure is the plain parse error with no place in it; line and column appear in the
    // notes alone.
    EXPECT_EQ(facts_of(*checked.failure), parse_failed(row.parser_message));
    EXPECT_EQ(checked.notes, "config JSON parse stopped at line " + std::to_string(row.line) +
                                 ", column " + std::to_string(row.column) + "\n");
    EXPECT_EQ(checked.output, "");
    EXPECT_EQ(checked.status, 1);
    // show gives the program's line alone.
    const tool_report shown = show(path_of("config.json"));
    ASSERT_TRUE(shown.failure.has_value());
    EXPECT_EQ(facts_of(*shown.failure), parse_failed(row.parser_message));
    EXPECT_EQ(shown.notes, "");
  }
}

// Errors that are not the parser's carry no place.
TEST_F(ConfigTool, OtherFailuresAreTheProgramsAlone) {
  const std::string missing = path_of("missing.json");
  // One file that does not exist, and one that is valid JSON but has a section that is not an
  // object.
  for (const std::string& path : {missing, write_file("bad.json", R"({"display": 1})")}) {
    SCOPED_TRACE(path);
    const tool_report checked = run_tool({.action = tool_action::check, .config_path = path});
    ASSERT_TRUE(checked.failure.has_value());
    const auto loaded = load_config(path);
    ASSERT_FALSE(loaded.has_value());
    // check passes on the very error that load_config gives for the same path, with no wording of
    // its own.
    EXPECT_EQ(facts_of(*checked.failure), facts_of(loaded.error()));
    EXPECT_EQ(checked.notes, "");
    EXPECT_EQ(checked.status, 1);
  }
}

TEST_F(ConfigTool, IgnoredKeysByPointer) {
  // Only the outermost unknown key is named: "/future" is reported and "/future/x" is not.
  // "$schema" is accepted at the root, but inside a section it is a key like the others. Control
  // bytes are printed as \x and two hex digits, so a line feed in a key cannot start a line of its
  // own in the notes.
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> printed;  // after "ignored key: "
  } rows[] = {
      {"a misspelt section and a misspelt key",
       R"({"dispaly": {"layout": "2-up"}, "display": {"layuot": "2-up"}})",
       {"/dispaly", "/display/layuot"}},
      {"in document order",
       R"({"b": 1, "display": {"z": 1, "layout": "1-up", "a": 1}, "a": 1})",
       {"/b", "/display/z", "/display/a", "/a"}},
      {"an unknown object is one key",
       R"({"future": {"x": {"y": 1}}, "runtime": {"new": {}}})",
       {"/future", "/runtime/new"}},
      {"tilde and slash escaped", R"({"a/b": 1, "m~n": 1, "~1": 1})", {"/a~1b", "/m~0n", "/~01"}},
      {"empty keys", R"({"": 1, "wifi": {"": 2}})", {"/", "/wifi/"}},
      {"control bytes escaped as printed",
       R"({"x\n[info] forged\u0000\u001b[31m": 1})",
       {R"(/x\x0a[info] forged\x00\x1b[31m)"}},
      {"UTF-8 as it is", R"({"displäy": 1})", {"/displäy"}},
      {"of two equal keys the last", R"({"dispaly": 1, "dispaly": {}})", {"/dispaly"}},
      {"$schema at the root only",
       R"({"$schema": "x", "display": {"$schema": "x"}})",
       {"/display/$schema"}},
      {"nothing ignored", R"({"display": {"layout": "2-up"}, "portal": {}})", {}},
      {"an empty file object", "{}", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string expected;
    // Joins the lines in the order of the row, so the comparison also checks the order in which
    // keys are reported.
    for (const std::string& pointer : row.printed) expected += "ignored key: " + pointer + "\n";
    const tool_report report = check(row.text);
    EXPECT_FALSE(report.failure.has_value());
    EXPECT_EQ(report.notes, expected);
    EXPECT_EQ(report.output, "");
    EXPECT_EQ(report.status, 0);
    // strict changes the exit status: 1 as soon as one key is ignored, 0 otherwise. Without it,
    // ignored keys leave the status at 0, as checked just above.
    EXPECT_EQ(check(row.text, true).status, row.printed.empty() ? 0 : 1);
  }
}

// The writer's output: every key it writes, at its place.
void collect_pointers(const boost::json::object& object, const std::string& place,
                      std::vector<std::string>& pointers) {
  // Goes depth first and lists an object before its members: "/cloud", then "/cloud/endpoint",
  // then what is inside it.
  for (const auto& member : object) {
    // json_pointer gives one escaped step such as "/layout", which is appended to the place of the
    // object around it. The root starts with an empty place.
    const std::string pointer = place + json_pointer({member.key()});
    pointers.push_back(pointer);
    // if_object gives null for a value of another kind, so arrays and plain values end the
    // descent.
    if (const boost::json::object* inner = member.value().if_object()) {
      collect_pointers(*inner, pointer, pointers);
    }
  }
}

// The writer's output with the key at `pointer` renamed.
std::string with_key_renamed(boost::json::object document, std::string_view pointer) {
  // Walks down to the object that holds the key. For "/display/layout" it enters display, is left
  // with "layout" and renames that to "layout_renamed". The document is a copy, so the caller's
  // object stays whole for the next pointer.
  boost::json::object* object = &document;
  // Drops the leading slash, so the pointer must not be empty. The steps are used as keys
  // directly, without undoing "~0" and "~1", which holds as long as the writer's keys contain
  // neither "~" nor "/".
  std::string_view rest = pointer.substr(1);
  for (std::size_t slash = rest.find('/'); slash != std::string_view::npos;
       slash = rest.find('/')) {
    object = &object->at(rest.substr(0, slash)).as_object();
    rest.remove_prefix(slash + 1);
  }
  // Copied out before the erase, which destroys the member. The key in rest stays valid, since it
  // is a view of the pointer text and not of the document.
  boost::json::value moved = object->at(rest);
  object->erase(rest);
  object->emplace(std::string(rest) + "_renamed", std::move(moved));
  return boost::json::serialize(document);
}

// Which keys exist comes from the writer: the writer's whole output holds no ignored key, and
// each of its keys, renamed, is either named by check (the device's own sections) or refused
// by the loader (the foundation's section and the endpoint objects, whose readers reject
// unknown keys).
TEST_F(ConfigTool, EveryKeyOfTheWriterIsKnown) {
  const boost::json::object written = to_json(config{});
  EXPECT_EQ(check(boost::json::serialize(written)).notes, "");
  std::vector<std::string> pointers;
  collect_pointers(written, "", pointers);
  // Guards the loop below: if the walk stopped descending into the sections, too few keys would be
  // left and the test would fail here.
  ASSERT_GT(pointers.size(), 50U);
  for (const std::string& pointer : pointers) {
    SCOPED_TRACE(pointer);
    const tool_report report = check(with_key_renamed(written, pointer));
    // The closing slash is what separates the cases. "/cloud/endpoint/name" lies inside the
    // endpoint, whose reader refuses the renamed key, while "/cloud/endpoint" is itself a key of
    // the device's cloud section and is reported as ignored. The same goes for "/corvex", a key of
    // the root.
    const bool strict_section = pointer.starts_with("/corvex/") ||
                                pointer.starts_with("/cloud/endpoint/") ||
                                pointer.starts_with("/portal/endpoint/");
    if (strict_section) {
      EXPECT_TRUE(report.failure.has_value());
      EXPECT_EQ(report.notes, "");
    } else {
      EXPECT_FALSE(report.failure.has_value()) << report.failure->describe();
      EXPECT_EQ(report.notes, "ignored key: " + pointer + "_renamed\n");
    }
  }
}

// What show prints loads to the record it came from, but for the passphrase, which it never
// prints.
TEST_F(ConfigTool, ShowPrintsTheConfigurationInEffect) {
  const std::string example = test_support::source_path("examples/vitrine-non-defaults.json");
  // The empty file covers values that come from the defaults, which show has to print as well.
  for (const std::string& path : {example, write_file("empty.json", "{}")}) {
    SCOPED_TRACE(path);
    // Not const, because the passphrase is replaced further down for the comparison.
    auto loaded = load_config(path);
    ASSERT_TRUE(loaded.has_value());
    const tool_report report = show(path);
    ASSERT_FALSE(report.failure.has_value()) << report.failure->describe();
    EXPECT_EQ(report.notes, "");
    EXPECT_EQ(report.status, 0);
    ASSERT_TRUE(report.output.ends_with("}\n"));
    // Searches the whole output, not just the passphrase field, so a copy printed elsewhere would
    // be found too. It needs a passphrase that is not empty, since an empty string is found in any
    // text.
    EXPECT_EQ(report.output.find(loaded->portal.setup_passphrase), std::string::npos);

    const boost::json::value printed = test_support::json(report.output);
    ASSERT_TRUE(printed.is_object());
    const auto read_back = parse_config(printed);
    ASSERT_TRUE(read_back.has_value()) << read_back.error().describe();
    // The output carries this text in place of the passphrase. With it put into the loaded record,
    // the two records have to agree in every field.
    loaded->portal.setup_passphrase = std::string(hidden_passphrase);
    EXPECT_EQ(*read_back, *loaded);
    // Every key of every section: the writer's output, key for key.
    EXPECT_EQ(boost::json::serialize(printed), boost::json::serialize(to_json(*loaded)));
  }
}

TEST(ConfigToolJson, IndentedJson) {
  // Objects are spread out with one member per line and two more spaces per level. An array stays
  // on one line together with the objects inside it, as in [1,{"c":2}], and an empty object stays
  // "{}". There is no line feed at the end.
  EXPECT_EQ(
      indented_json(
          test_support::json(R"({"a": {"b": [1, {"c": 2}], "d": {}}, "e": "x"})").as_object()),
      "{\n  \"a\": {\n    \"b\": [1,{\"c\":2}],\n    \"d\": {}\n  },\n  \"e\": \"x\"\n}");
  EXPECT_EQ(indented_json({}), "{}");
  EXPECT_EQ(indented_json(test_support::json(R"({"a\u007f": "\u0000\n\u001b\u007f"})").as_object()),
            R"({
  "a\u007f": "\u0000\n\u001b\u007f"
})");
}

}  // namespace
}  // namespace vitrine
