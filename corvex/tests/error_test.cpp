/*
 * Checks how an error is turned into text, where it says it was made, and how it is passed up
 * through results. The describe tests cover the flags both as an argument and as process-wide
 * options, which a call without arguments reads. Tests that change those options use the
 * ErrorConfig fixture, which restores them, while the others pass their flags explicitly and so do
 * not depend on them. The last test reads and writes the options from several threads at once.
 */
#include "corvex/error.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using corvex::error_config;

// Every test that changes the process-wide options puts the previous ones back.
class ErrorConfig : public testing::Test {
 protected:
  void TearDown() override { corvex::set_default_error_config(saved_); }

 private:
  // Read when the fixture is constructed, before the test body runs, so it holds the options that
  // were in force before the test.
  error_config saved_ = corvex::default_error_config();
};

// Takes all four flags without defaults, so every row has to spell out its whole combination.
constexpr error_config flags(bool category, bool code, bool message, bool location) {
  return error_config{category, code, message, location};
}

// A fixed location keeps the expected texts independent of where the errors are made in this file.
const corvex::source_location config_location{"corvex/src/config.cpp", 42, "parse_config"};

// All sixteen combinations are listed because the separators depend on the neighbours. A colon
// joins category and code, a colon and a space come before the message, and a space before the
// location, but each only if some enabled part precedes it. Code and location alone give "17
// (corvex/src/config.cpp:42)", and the message alone has no prefix.
TEST(Describe, EachCombinationOfFlags) {
  const corvex::error e =
      corvex::make_error("corvex.config", 17, "config root must be an object", config_location);
  struct row {
    const char* name;
    error_config config;
    std::string expected;
  };
  const row rows[] = {
      {"nothing", flags(false, false, false, false), ""},
      {"category", flags(true, false, false, false), "corvex.config"},
      {"code", flags(false, true, false, false), "17"},
      {"message", flags(false, false, true, false), "config root must be an object"},
      {"location", flags(false, false, false, true), "(corvex/src/config.cpp:42)"},
      {"category code", flags(true, true, false, false), "corvex.config:17"},
      {"category message", flags(true, false, true, false),
       "corvex.config: config root must be an object"},
      {"category location", flags(true, false, false, true),
       "corvex.config (corvex/src/config.cpp:42)"},
      {"code message", flags(false, true, true, false), "17: config root must be an object"},
      {"code location", flags(false, true, false, true), "17 (corvex/src/config.cpp:42)"},
      {"message location", flags(false, false, true, true),
       "config root must be an object (corvex/src/config.cpp:42)"},
      {"category code message", flags(true, true, true, false),
       "corvex.config:17: config root must be an object"},
      {"category code location", flags(true, true, false, true),
       "corvex.config:17 (corvex/src/config.cpp:42)"},
      {"category message location", flags(true, false, true, true),
       "corvex.config: config root must be an object (corvex/src/config.cpp:42)"},
      {"code message location", flags(false, true, true, true),
       "17: config root must be an object (corvex/src/config.cpp:42)"},
      {"everything", flags(true, true, true, true),
       "corvex.config:17: config root must be an object (corvex/src/config.cpp:42)"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(e.describe(r.config), r.expected) << r.name;
  }
}

// Separators follow the flags, not the texts, so an empty part still gets them. With everything
// on, ":5:  (f.cpp:3)" has two spaces in a row: one follows the colon before the empty message,
// the other precedes the location.
TEST(Describe, EmptyCategoryAndMessageKeepTheirSeparators) {
  const corvex::error e = corvex::make_error("", 5, "", {"f.cpp", 3, "g"});
  struct row {
    const char* name;
    error_config config;
    std::string expected;
  };
  const row rows[] = {
      {"category", flags(true, false, false, false), ""},
      {"category code", flags(true, true, false, false), ":5"},
      {"category message", flags(true, false, true, false), ": "},
      {"category location", flags(true, false, false, true), " (f.cpp:3)"},
      {"code message", flags(false, true, true, false), "5: "},
      {"message location", flags(false, false, true, true), " (f.cpp:3)"},
      {"everything", flags(true, true, true, true), ":5:  (f.cpp:3)"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(e.describe(r.config), r.expected) << r.name;
  }
}

// The limits show that the code is written as a signed number and the line as an unsigned one: the
// largest line must appear as 4294967295, not as -1.
TEST(Describe, CodesAndLinesInDecimal) {
  struct row {
    const char* name;
    std::int32_t code;
    std::uint32_t line;
    std::string expected;
  };
  const row rows[] = {
      {"zero", 0, 0, "0 (f.cpp:0)"},
      {"negative", -7, 12, "-7 (f.cpp:12)"},
      {"smallest code", std::numeric_limits<std::int32_t>::min(), 1, "-2147483648 (f.cpp:1)"},
      {"largest code", std::numeric_limits<std::int32_t>::max(), 1, "2147483647 (f.cpp:1)"},
      {"largest line", 2, std::numeric_limits<std::uint32_t>::max(), "2 (f.cpp:4294967295)"},
  };
  for (const row& r : rows) {
    const corvex::error e = corvex::make_error("c", r.code, "m", {"f.cpp", r.line, "g"});
    EXPECT_EQ(e.describe(flags(false, true, false, true)), r.expected) << r.name;
  }
}

// A default location is printed like any other rather than left out, so the text still ends in
// "(<unknown>:0)".
TEST(Describe, DefaultLocation) {
  const corvex::source_location unknown;
  EXPECT_STREQ(unknown.file, "<unknown>");
  EXPECT_EQ(unknown.line, 0u);
  EXPECT_STREQ(unknown.function, "<unknown>");

  const corvex::error e = corvex::make_error("corvex.config", 1, "config root must be an object",
                                             corvex::source_location{});
  EXPECT_EQ(e.describe(error_config{}),
            "corvex.config:1: config root must be an object (<unknown>:0)");
  EXPECT_EQ(e.describe(flags(false, false, false, true)), "(<unknown>:0)");
}

// The error is made once and described under changing options, which shows that they are read when
// describe is called and not stored in the error. Options given as an argument win over the
// process-wide ones each time.
TEST_F(ErrorConfig, DescribeWithoutOptionsUsesTheProcessWideOnes) {
  const corvex::error e =
      corvex::make_error("corvex.config", 1, "config root must be an object", config_location);
  const std::string full =
      "corvex.config:1: config root must be an object (corvex/src/config.cpp:42)";

  corvex::set_default_error_config(flags(false, false, true, false));
  EXPECT_EQ(corvex::default_error_config(), flags(false, false, true, false));
  EXPECT_EQ(e.describe(), "config root must be an object");
  EXPECT_EQ(e.describe(error_config{}), full);

  corvex::set_default_error_config(flags(false, true, false, true));
  EXPECT_EQ(e.describe(), "1 (corvex/src/config.cpp:42)");
  EXPECT_EQ(e.describe(flags(false, false, true, false)), "config root must be an object");

  corvex::set_default_error_config(error_config{});
  EXPECT_EQ(e.describe(), full);
}

// Each of the sixteen combinations of the options comes back as it was set: no option is lost or
// read as another.
TEST_F(ErrorConfig, ProcessWideOptionsKeepEveryCombination) {
  for (unsigned bits = 0; bits < 16; ++bits) {
    // The lowest bit is the category and the highest the location, so combination 6, binary 0110,
    // turns on code and message.
    const error_config set =
        flags((bits & 1U) != 0, (bits & 2U) != 0, (bits & 4U) != 0, (bits & 8U) != 0);
    corvex::set_default_error_config(set);
    EXPECT_EQ(corvex::default_error_config(), set) << "combination " << bits;
  }
}

// The call and __LINE__ have to stay on one source line, since the second is the expected line of
// the first.
std::pair<corvex::error, std::uint32_t> make_in_helper() {
  return {corvex::make_error("c", 1, "m"), __LINE__};
}

// Without a location argument, both make_error and the constructor must record the place that
// calls them. Each pair takes the error and __LINE__ from the same source line, so breaking such a
// line in two could make the numbers differ. TestBody is the function that GoogleTest's TEST macro
// defines around this code.
TEST(Location, RecordsTheCallerWhenNotGiven) {
  const auto [made, made_line] = std::pair{corvex::make_error("cat", 3, "msg"), __LINE__};
  EXPECT_STREQ(made.location().file, "corvex/tests/error_test.cpp");
  EXPECT_EQ(made.location().line, static_cast<std::uint32_t>(made_line));
  EXPECT_STREQ(made.location().function, "TestBody");

  const auto [built, built_line] = std::pair{corvex::error("cat", 3, "msg"), __LINE__};
  EXPECT_STREQ(built.location().file, "corvex/tests/error_test.cpp");
  EXPECT_EQ(built.location().line, static_cast<std::uint32_t>(built_line));
  EXPECT_STREQ(built.location().function, "TestBody");

  // The recorded place is the direct caller of make_error, so the helper is named here and not the
  // test that called it.
  const auto [helper, helper_line] = make_in_helper();
  EXPECT_STREQ(helper.location().file, "corvex/tests/error_test.cpp");
  EXPECT_EQ(helper.location().line, helper_line);
  EXPECT_STREQ(helper.location().function, "make_in_helper");
}

TEST(Location, GivenLocationIsKeptAsItIs) {
  const corvex::error e =
      corvex::make_error("selvo", -4, "endpoint name is required", config_location);
  EXPECT_EQ(e.category(), "selvo");
  EXPECT_EQ(e.code(), -4);
  EXPECT_EQ(e.message(), "endpoint name is required");
  // Comparing the pointers themselves, unlike EXPECT_STREQ, shows that the location refers to the
  // caller's text without copying it. That text must therefore outlive the error and its copies.
  EXPECT_EQ(e.location().file, config_location.file);
  EXPECT_EQ(e.location().line, 42u);
  EXPECT_EQ(e.location().function, config_location.function);

  const corvex::error copy = e;
  EXPECT_EQ(copy, e);
  EXPECT_EQ(copy.location().file, config_location.file);
}

TEST(Location, EqualityComparesTexts) {
  // Separate arrays give equal texts at different addresses, which two equal string literals need
  // not do as a compiler may merge them. The ASSERT below confirms it, because otherwise comparing
  // pointers would pass as well.
  static const char file_a[] = "a.cpp";
  static const char file_b[] = "a.cpp";
  static const char function_a[] = "run";
  static const char function_b[] = "run";
  ASSERT_NE(static_cast<const void*>(file_a), static_cast<const void*>(file_b));

  EXPECT_TRUE((corvex::source_location{file_a, 1, function_a} ==
               corvex::source_location{file_b, 1, function_b}));
  EXPECT_FALSE((corvex::source_location{file_a, 1, function_a} ==
                corvex::source_location{file_a, 2, function_a}));
  EXPECT_FALSE((corvex::source_location{file_a, 1, function_a} ==
                corvex::source_location{"b.cpp", 1, function_a}));
  EXPECT_FALSE((corvex::source_location{file_a, 1, function_a} ==
                corvex::source_location{file_a, 1, "walk"}));
}

// A caller whose result holds another value type than its callee's.
corvex::result<std::string> goes_on_after(corvex::result<void> first) {
  // On failure the macro returns from this function with the error, so the line after it runs only
  // when first succeeded.
  CORVEX_RETURN_IF_FAILED(first);
  return "went on";
}

TEST(ReturnIfFailed, PassesTheErrorUpUnchangedOrGoesOn) {
  const corvex::error original("other", -3, "kept", config_location);

  const corvex::result<std::string> failed = goes_on_after(corvex::fail(original));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), original);
  // The empty braces make a result<void> that holds success.
  EXPECT_EQ(goes_on_after({}), "went on");
}

// Writers switch between two settings that differ in three flags, so a read that mixed them, such
// as category on with code off, would match neither. Readers may run before the first write, so
// the options at the start must be one of the two as well.
TEST_F(ErrorConfig, ProcessWideOptionsFromManyThreads) {
  const error_config all{};
  const error_config bare = flags(false, false, true, false);
  const corvex::error e = corvex::make_error("c", 9, "m", {"f.cpp", 1, "g"});
  const std::string all_text = "c:9: m (f.cpp:1)";

  constexpr int rounds = 2000;
  std::vector<std::thread> threads;
  // Each reader counts in its own element, so the counters need no lock.
  std::vector<int> bad_reads(4, 0);
  for (int w = 0; w < 4; ++w) {
    // The index is copied because the loop changes it while the thread runs. The rest is captured
    // by reference and stays alive until the joins. Adding w makes neighbouring writers start on
    // opposite settings.
    threads.emplace_back([&, w] {
      for (int i = 0; i < rounds; ++i) corvex::set_default_error_config((i + w) % 2 ? all : bare);
    });
  }
  for (int r = 0; r < 4; ++r) {
    threads.emplace_back([&, r] {
      for (int i = 0; i < rounds; ++i) {
        const error_config seen = corvex::default_error_config();
        const std::string text = e.describe();
        // The options may change between the two reads, so seen and text can belong to different
        // settings. Each is checked alone and never against the other.
        if (!(seen == all || seen == bare) || !(text == all_text || text == "m")) ++bad_reads[r];
      }
    });
  }
  // All threads must end before the counters are read, and the expectations then run on the test's
  // own thread.
  for (std::thread& t : threads) t.join();
  for (int r = 0; r < 4; ++r) EXPECT_EQ(bad_reads[r], 0) << "reader " << r;
}

}  // namespace
