/*
 * Checks how a configuration is read from JSON, loaded from a file, written back as JSON and
 * applied to the process. The tables of documents and paths pair an input with an outcome built by
 * gives or fails, and expect_outcome holds the result against it. The writing tests compare exact
 * text, then send every level and flag combination through to_json and parse_config to show that
 * nothing is lost. The tests that apply a configuration change the default logger and the default
 * error options, which the whole process shares, so they run on a fixture that resets both after
 * each test.
 */
#include "corvex/config.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>

#include <boost/json/serialize.hpp>

#include "corvex/json_config.hpp"
#include "test_support/address_space.hpp"
#include "test_support/error_facts.hpp"
#include "test_support/json.hpp"
#include "test_support/log_capture.hpp"
#include "test_support/temp_dir.hpp"

namespace {

using corvex::error_config;
using corvex::log_level;
using test_support::facts_of;
using test_support::json;
using test_support::reader_facts;

// The rows of FilesAndTheirErrors add the slash before a file name themselves, and the directory
// row passes this path as it is.
const std::string data_dir = CORVEX_TEST_DATA_DIR;

// Leaving out errors gives the default options, which have all four flags on. A braced list fills
// the flags by position: category, code, message, location, so {true, true, true, false} turns off
// the location alone.
corvex::config with(log_level level, error_config errors = {}) {
  return corvex::config{corvex::logging_config{level}, errors};
}

// A configuration, or the message of the error it must fail with.
struct outcome {
  // Engaged exactly when success is expected; message is then empty and goes unread.
  std::optional<corvex::config> config;
  std::string message;
};
outcome gives(corvex::config c) {
  return {c, ""};
}
outcome fails(std::string message) {
  return {std::nullopt, std::move(message)};
}

// The ASSERT checks return from this helper alone, so they guard the accesses below them while the
// calling loop still goes on to its next row.
void expect_outcome(const corvex::result<corvex::config>& got, const outcome& expected) {
  if (expected.config) {
    ASSERT_TRUE(got.has_value()) << got.error().message();
    // The two settings are compared one by one, so a mismatch shows which of them is wrong.
    EXPECT_EQ(got->logging.level, expected.config->logging.level);
    EXPECT_EQ(got->errors, expected.config->errors);
  } else {
    ASSERT_FALSE(got.has_value());
    // Every failure expected here has the category corvex.config and the code 1, whether it comes
    // from parsing or loading. The message is the one part that tells the rows apart.
    EXPECT_EQ(facts_of(got.error()), reader_facts("corvex.config", expected.message, 1));
  }
}

constexpr std::string_view level_message =
    "logging level must be trace, debug, info, warn, error, critical, or off";

// Each row parses one document. A missing section or key keeps its default, info for the level and
// true for each flag, so {"errors": {"include_location": false}} still yields info and three flags
// on.
TEST(ParseConfig, ValuesAndMessages) {
  struct row {
    const char* name;
    std::string document;
    outcome expected;
  };
  // Rows with two mistakes fix the order of the checks, since only the first one met is reported.
  // Unknown keys come before values: {"level": 2, "lvl": "x"} must name lvl, although the level is
  // not a string either. The same holds at the root, where "extra" is reported before the level
  // LOUD. After that logging is read before errors, and the flags go category, code, message,
  // location, whatever their order in the document.
  const row rows[] = {
      {"empty object", R"({})", gives(corvex::config{})},
      {"empty sections", R"({"logging": {}, "errors": {}})", gives(corvex::config{})},
      {"everything set",
       R"({"logging": {"level": "critical"}, "errors": {"include_category": false,
           "include_code": true, "include_message": false, "include_location": true}})",
       gives(with(log_level::critical, {false, true, false, true}))},
      {"errors only", R"({"errors": {"include_location": false}})",
       gives(with(log_level::info, {true, true, true, false}))},
      {"trace", R"({"logging": {"level": "trace"}})", gives(with(log_level::trace))},
      {"debug", R"({"logging": {"level": "debug"}})", gives(with(log_level::debug))},
      {"info", R"({"logging": {"level": "info"}})", gives(with(log_level::info))},
      {"warn", R"({"logging": {"level": "warn"}})", gives(with(log_level::warn))},
      {"error", R"({"logging": {"level": "error"}})", gives(with(log_level::error))},
      {"critical", R"({"logging": {"level": "critical"}})", gives(with(log_level::critical))},
      {"off", R"({"logging": {"level": "off"}})", gives(with(log_level::off))},

      {"upper case level", R"({"logging": {"level": "INFO"}})", fails(std::string(level_message))},
      {"capitalised level", R"({"logging": {"level": "Debug"}})",
       fails(std::string(level_message))},
      {"leading space", R"({"logging": {"level": " info"}})", fails(std::string(level_message))},
      {"trailing space", R"({"logging": {"level": "info "}})", fails(std::string(level_message))},
      {"empty level", R"({"logging": {"level": ""}})", fails(std::string(level_message))},
      {"other name", R"({"logging": {"level": "warning"}})", fails(std::string(level_message))},
      {"level as number", R"({"logging": {"level": 2}})", fails("logging level must be a string")},
      {"level null", R"({"logging": {"level": null}})", fails("logging level must be a string")},
      {"level in array", R"({"logging": {"level": ["info"]}})",
       fails("logging level must be a string")},
      {"logging null", R"({"logging": null})", fails("logging config must be an object")},
      {"logging string", R"({"logging": "debug"})", fails("logging config must be an object")},
      {"logging array", R"({"logging": []})", fails("logging config must be an object")},
      {"unknown logging key", R"({"logging": {"lvl": "debug"}})",
       fails("logging config has unknown key: lvl")},
      {"unknown logging key before its level", R"({"logging": {"level": 2, "lvl": "x"}})",
       fails("logging config has unknown key: lvl")},

      {"errors null", R"({"errors": null})", fails("error config must be an object")},
      {"errors boolean", R"({"errors": true})", fails("error config must be an object")},
      {"unknown errors key", R"({"errors": {"include_file": true}})",
       fails("error config has unknown key: include_file")},
      {"include_code yes", R"({"errors": {"include_code": "yes"}})",
       fails("include_code must be a boolean")},
      {"include_category 1", R"({"errors": {"include_category": 1}})",
       fails("include_category must be a boolean")},
      {"include_message null", R"({"errors": {"include_message": null}})",
       fails("include_message must be a boolean")},
      {"include_location string", R"({"errors": {"include_location": "false"}})",
       fails("include_location must be a boolean")},
      {"flags read in their own order",
       R"({"errors": {"include_location": 1, "include_message": 1, "include_code": 1,
           "include_category": 1}})",
       fails("include_category must be a boolean")},
      {"code before location", R"({"errors": {"include_location": 1, "include_code": 1}})",
       fails("include_code must be a boolean")},

      {"unknown root key", R"({"loging": {}})", fails("config root has unknown key: loging")},
      {"unknown root key before the sections", R"({"logging": {"level": "LOUD"}, "extra": 1})",
       fails("config root has unknown key: extra")},
      {"root keys are case-sensitive", R"({"Errors": {}})",
       fails("config root has unknown key: Errors")},
      {"logging before errors", R"({"errors": {"include_code": "yes"}, "logging": {"level": 2}})",
       fails("logging level must be a string")},
      {"root array", R"([])", fails("config root must be an object")},
      {"root null", R"(null)", fails("config root must be an object")},
      {"root string", R"("logging")", fails("config root must be an object")},
  };
  for (const row& r : rows) {
    // Failures are raised inside expect_outcome, whose line numbers are the same for every row, so
    // the trace is what names the row.
    SCOPED_TRACE(r.name);
    expect_outcome(corvex::parse_config(json(r.document)), r.expected);
  }
}

// The section readers take the value of the section itself, without the key around it, and must
// give the same messages as parse_config gives for that section.
TEST(ParseConfig, SectionsOnTheirOwn) {
  const corvex::result<corvex::logging_config> logging =
      corvex::parse_logging_config(json(R"({"level": "warn"})"));
  ASSERT_TRUE(logging.has_value()) << logging.error().message();
  EXPECT_EQ(logging->level, log_level::warn);

  const corvex::result<corvex::logging_config> not_logging =
      corvex::parse_logging_config(json("null"));
  ASSERT_FALSE(not_logging.has_value());
  EXPECT_EQ(facts_of(not_logging.error()),
            reader_facts("corvex.config", "logging config must be an object", 1));

  const corvex::result<error_config> errors =
      corvex::parse_error_config(json(R"({"include_message": false})"));
  ASSERT_TRUE(errors.has_value()) << errors.error().message();
  // The parentheses around the braced value are needed because the preprocessor would otherwise
  // split it at its commas into extra macro arguments.
  EXPECT_EQ(*errors, (error_config{true, true, false, true}));

  const corvex::result<error_config> not_errors = corvex::parse_error_config(json("[]"));
  ASSERT_FALSE(not_errors.has_value());
  EXPECT_EQ(facts_of(not_errors.error()),
            reader_facts("corvex.config", "error config must be an object", 1));
}

// A fresh folder per test (see test_support::temp_dir_test).
class LoadConfig : public test_support::temp_dir_test {};

// Loading adds failures that a parsed document cannot have. Text that is not valid JSON keeps the
// category and code of the other failures, an empty file counts as incomplete rather than as a
// syntax error, and a directory is reported just like a missing file. An empty path has a message
// of its own.
TEST_F(LoadConfig, FilesAndTheirErrors) {
  struct row {
    const char* name;
    std::string path;
    outcome expected;
  };
  const row rows[] = {
      {"valid file", data_dir + "/ok_foundation.json",
       gives(with(log_level::debug, {false, true, true, false}))},
      {"bad level", data_dir + "/bad_foundation_level.json", fails(std::string(level_message))},
      {"not an object", data_dir + "/ok_number.json", fails("config root must be an object")},
      {"comment", data_dir + "/bad_comment.json", fails("syntax error")},
      {"empty file", data_dir + "/bad_empty.json", fails("incomplete JSON")},
      {"missing file", data_dir + "/absent.json", fails("config file not found")},
      {"directory", data_dir, fails("config file not found")},
      {"empty path", "", fails("config path must not be empty")},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    expect_outcome(corvex::load_config(r.path), r.expected);
  }
}

// A document that fits can still leave too little memory for what the readers copy from it:
// here the message of an unknown key of 4 MiB, which holds the whole key. The text is released
// before the readers run, so they need about what the parse needed: the bound climbs, in steps
// of a thirty-second of the key, from below what the read needs until the key is reported, and
// wherever memory runs out on the way the load reports the file as too large to load.
TEST_F(LoadConfig, MemoryRunsOutAnywhereInTheLoad) {
  // The returned text is empty when the address space can be bounded; otherwise it is the reason
  // shown for skipping the test.
  const std::string unavailable = test_support::address_space_bound_unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  constexpr std::size_t key_size = std::size_t{4} << 20;
  const std::string key(key_size, 'k');
  // The key and the file are made before any bound applies, so their own memory cannot make the
  // test fail.
  const std::string path = write_file("long-key.json", "{\"" + key + "\": 1}");
  const std::string too_large = "config file is too large to load";
  // Becomes true once a load has failed for lack of memory, which shows that the climb started low
  // enough.
  bool ran_out = false;
  // Checked once the bound is gone: comparing copies the 4 MiB message again.
  std::optional<corvex::result<corvex::config>> last;
  // With a key of 4 MiB the bounds run from 2 MiB to 64 MiB in steps of 128 KiB. The callback
  // returns false to ask for the next, larger bound and true once the load gives any other result.
  const bool reported =
      test_support::climb_address_space(key_size / 2, key_size * 16, key_size / 32, [&] {
        auto loaded = corvex::load_config(path);
        // Any result but this message ends the climb, a wrong error or an unexpected success
        // included, so that the check after the climb can report it.
        if (!loaded && loaded.error().message() == too_large) {
          expect_outcome(loaded, fails(too_large));
          ran_out = true;
          return false;
        }
        // Moved rather than copied, because the bound is still in force and copying a result with
        // a 4 MiB message could itself run out of memory.
        last.emplace(std::move(loaded));
        return true;
      });
  // Without this check the test would pass even if no load had ever met a shortage.
  EXPECT_TRUE(ran_out) << "the first bound leaves enough to load the file";
  // Must stop the test on failure: last is filled only when the callback returns true, and it is
  // dereferenced next.
  ASSERT_TRUE(reported) << "the last bound leaves too little to load the file";
  expect_outcome(*last, fails("config root has unknown key: " + key));
}

// Comparing serialized text rather than values makes the order of the keys count. Keys that hold
// their default are written too, so the output always names the level and all four flags.
TEST(ToJson, WritesEveryKeyInOrder) {
  EXPECT_EQ(boost::json::serialize(corvex::to_json(corvex::config{})),
            R"({"logging":{"level":"info"},"errors":{"include_category":true,)"
            R"("include_code":true,"include_message":true,"include_location":true}})");
  EXPECT_EQ(boost::json::serialize(corvex::to_json(error_config{false, true, false, true})),
            R"({"include_category":false,"include_code":true,"include_message":false,)"
            R"("include_location":true})");
  EXPECT_EQ(
      boost::json::serialize(corvex::to_json(with(log_level::off, {true, false, true, false}))),
      R"({"logging":{"level":"off"},"errors":{"include_category":true,)"
      R"("include_code":false,"include_message":true,"include_location":false}})");
}

// Levels are given as numbers so that values outside the enumeration can be tried as well. The
// names run from 0 for trace to 6 for off, and a value on either side, such as 7 or -1, is written
// as info.
TEST(ToJson, LevelNames) {
  struct row {
    std::int32_t level;
    const char* expected;
  };
  const row rows[] = {
      {0, R"({"level":"trace"})"}, {1, R"({"level":"debug"})"}, {2, R"({"level":"info"})"},
      {3, R"({"level":"warn"})"},  {4, R"({"level":"error"})"}, {5, R"({"level":"critical"})"},
      {6, R"({"level":"off"})"},   {7, R"({"level":"info"})"},  {-1, R"({"level":"info"})"},
  };
  for (const row& r : rows) {
    const corvex::logging_config logging{static_cast<log_level>(r.level)};
    EXPECT_EQ(boost::json::serialize(corvex::to_json(logging)), r.expected) << r.level;
  }
}

// Seven levels times sixteen flag combinations make 112 round trips. The highest bit is the
// category and the lowest the location, so bits 10, binary 1010, turns on category and message
// only.
TEST(ToJson, ReadsBackAsTheSameConfiguration) {
  for (std::int32_t level = 0; level <= 6; ++level) {
    for (unsigned bits = 0; bits < 16; ++bits) {
      const corvex::config original =
          with(static_cast<log_level>(level),
               {(bits & 8) != 0, (bits & 4) != 0, (bits & 2) != 0, (bits & 1) != 0});
      const corvex::result<corvex::config> back =
          corvex::parse_config(boost::json::value(corvex::to_json(original)));
      // Ends the whole test at the first configuration that cannot be read back, since back holds
      // no value to compare then.
      ASSERT_TRUE(back.has_value()) << back.error().message();
      EXPECT_EQ(*back, original) << "level " << level << ", flags " << bits;
    }
  }
}

// Tests that apply a configuration put the default logger and the error options back.
class Configure : public testing::Test {
 protected:
  // GoogleTest calls this even when an assertion has ended the test body early, so a failed test
  // does not pass its settings on to the next. The level and the error options return to their
  // saved values, while the sink is set to stderr_sink whatever it was before.
  void TearDown() override {
    corvex::default_logger().set_sink(corvex::stderr_sink);
    corvex::set_default_log_level(saved_level_);
    corvex::set_default_error_config(saved_errors_);
  }

 private:
  // Both members are read while the fixture is constructed, which happens anew for each test and
  // before its body can change anything.
  log_level saved_level_ = corvex::default_logger().level();
  error_config saved_errors_ = corvex::default_error_config();
};

// The line numbers are left open, so edits to config.cpp do not break the match, but zero is
// refused. Because regex_match needs the whole text to fit, a third line or a changed order fails
// too.
const std::regex two_debug_lines(
    R"(\[debug\] corvex logger configured \(corvex/src/config\.cpp:[1-9][0-9]*\)\n)"
    R"(\[debug\] corvex configuration applied \(corvex/src/config\.cpp:[1-9][0-9]*\)\n)");

// The level before each call shows which level decides about the two debug lines. Going from info
// to trace prints them and going from trace to warn does not, so the new level must be in force
// before anything is logged.
TEST_F(Configure, AppliesBothSettingsAndLogsAtDebug) {
  struct row {
    const char* name;
    log_level before;
    log_level level;
    bool lines;
  };
  const row rows[] = {
      {"trace", log_level::info, log_level::trace, true},
      {"debug", log_level::info, log_level::debug, true},
      {"info", log_level::info, log_level::info, false},
      {"warn", log_level::trace, log_level::warn, false},
      {"info after debug", log_level::debug, log_level::info, false},
      {"critical", log_level::info, log_level::critical, false},
      {"off", log_level::trace, log_level::off, false},
  };
  // Differs from the defaults in two flags, so a call that left the error options alone would be
  // noticed.
  const error_config errors{true, false, true, false};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Every row starts from its own level and the default error options; otherwise the options set
    // by the row before would hide a call that does not set them.
    corvex::set_default_log_level(r.before);
    corvex::set_default_error_config(error_config{});

    test_support::stderr_capture capture;
    corvex::configure(with(r.level, errors));
    const std::string text = capture.finish();

    if (r.lines) {
      EXPECT_TRUE(std::regex_match(text, two_debug_lines)) << text;
    } else {
      EXPECT_EQ(text, "");
    }
    EXPECT_EQ(corvex::default_logger().level(), r.level);
    EXPECT_EQ(corvex::default_error_config(), errors);
  }
}

// Recording the log records themselves allows checks on the function names, which the printed
// lines do not contain.
TEST_F(Configure, DebugLinesComeFromTheConfiguringFunctions) {
  const test_support::recording_sink sink;
  corvex::default_logger().set_sink(sink);
  corvex::configure(with(log_level::debug));

  // Has to stop the test when the count is wrong, because the two records are then read by index.
  ASSERT_EQ(sink.size(), 2u);
  const corvex::log_record& logger_line = (*sink.records)[0];
  const corvex::log_record& applied_line = (*sink.records)[1];
  EXPECT_EQ(logger_line.level, log_level::debug);
  EXPECT_EQ(logger_line.message, "corvex logger configured");
  EXPECT_STREQ(logger_line.location.file, "corvex/src/config.cpp");
  EXPECT_STREQ(logger_line.location.function, "configure_logger");
  EXPECT_EQ(applied_line.level, log_level::debug);
  EXPECT_EQ(applied_line.message, "corvex configuration applied");
  EXPECT_STREQ(applied_line.location.file, "corvex/src/config.cpp");
  EXPECT_STREQ(applied_line.location.function, "configure");
  // Different lines show that each message has its own logging call rather than a shared one.
  EXPECT_NE(logger_line.location.line, applied_line.location.line);
}

// Applying the configuration must change what describe gives when called without options, both for
// an error made here and for one returned by parse_config. With the message flag alone, category,
// code, location and their separators all disappear.
TEST_F(Configure, OnlyMessageLeavesTheBareMessage) {
  corvex::configure(with(log_level::info, {false, false, true, false}));
  const corvex::error made = corvex::make_error("selvo", 1, "endpoint name is required");
  EXPECT_EQ(made.describe(), "endpoint name is required");
  const corvex::result<corvex::config> failed = corvex::parse_config(json("[]"));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().describe(), "config root must be an object");
}

// The logger being configured and the logger that reports it are different objects here. The
// target takes the new level, while the debug line goes to the default logger and is filtered by
// the default logger's level.
TEST_F(Configure, ConfigureLoggerSetsTheGivenLoggerAndLogsToTheDefaultOne) {
  corvex::logger target;
  const test_support::recording_sink target_sink;
  target.set_sink(target_sink);

  corvex::set_default_log_level(log_level::debug);
  test_support::stderr_capture capture;
  corvex::configure_logger(target, corvex::logging_config{log_level::trace});
  const std::string text = capture.finish();
  EXPECT_EQ(target.level(), log_level::trace);
  EXPECT_EQ(corvex::default_logger().level(), log_level::debug);
  // The target is at trace and would let a debug line through, so an empty sink shows that the
  // line was not sent there.
  EXPECT_EQ(target_sink.size(), 0u);
  EXPECT_TRUE(std::regex_match(
      text,
      std::regex(R"(\[debug\] corvex logger configured \(corvex/src/config\.cpp:[1-9][0-9]*\)\n)")))
      << text;

  // With the default logger back at info the same call prints nothing, yet the target must still
  // change from trace to error.
  corvex::set_default_log_level(log_level::info);
  test_support::stderr_capture quiet;
  corvex::configure_logger(target, corvex::logging_config{log_level::error});
  EXPECT_EQ(quiet.finish(), "");
  EXPECT_EQ(target.level(), log_level::error);
  EXPECT_EQ(target_sink.size(), 0u);
}

}  // namespace
