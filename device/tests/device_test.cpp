/*
 * Checks the small value helpers of the device library: errors built by make_error, the texts of
 * the enumerations in both directions, the millisecond clock and the text of an errno number. Each
 * test stands alone and shares no state with the others. Errors are compared through facts_of,
 * which lays category, code, message, file, line and function side by side, so one comparison
 * covers them all.
 */
#include "vitrine/device.hpp"

#include <cerrno>
#include <chrono>
#include <sstream>
#include <system_error>

#include <gtest/gtest.h>

#include "test_support/error_facts.hpp"

namespace vitrine {
namespace {

using test_support::error_facts;
using test_support::facts_of;

TEST(MakeError, MakeErrorKeepsCodeMessageAndLocation) {
  const corvex::source_location where{"device/src/somewhere.cpp", 17, "somewhere"};
  const corvex::error error = make_error(error_code::open_failed, "no file", where);

  EXPECT_EQ(facts_of(error), (error_facts{"product-vitrine", 2, "no file",
                                          "device/src/somewhere.cpp", 17, "somewhere"}));
  // The function name is among the facts above but does not appear in the described text.
  EXPECT_EQ(error.describe(corvex::error_config{}),
            "product-vitrine:2: no file (device/src/somewhere.cpp:17)");
}

TEST(MakeError, MakeErrorRecordsItsCaller) {
  // Must stay directly above the make_error call: the expected line is this one plus one, so
  // anything put between them breaks the test.
  const std::uint32_t line = __LINE__ + 1;
  const corvex::error error = make_error(error_code::invalid_input, "bad");

  // TestBody is the method GoogleTest generates around a test's braces, hence the function name
  // recorded for a call made here.
  EXPECT_EQ(facts_of(error), (error_facts{"product-vitrine", 1, "bad",
                                          "device/tests/device_test.cpp", line, "TestBody"}));
}

TEST(MakeError, MakeErrorKeepsAGivenLocation) {
  const corvex::source_location where{"f.cpp", 3, "f"};
  const corvex::error error = make_error(error_code::invalid_input, "nope", where);

  EXPECT_EQ(facts_of(error), (error_facts{"product-vitrine", 1, "nope", "f.cpp", 3, "f"}));
}

// A number outside an enumeration takes the text of its zero value. Number 2 shows the
// enumerations apart: it is a layout, "4-up", but beyond the other two, which give "portrait" and
// "fake".
TEST(Enumerations, TextsOfEveryNumber) {
  struct row {
    const char* name;
    int number;
    const char* orientation_text;
    const char* layout_text;
    const char* hardware_text;
  };
  const row rows[] = {
      {"zero", 0, "portrait", "1-up", "fake"},
      {"one", 1, "landscape", "2-up", "real"},
      {"two", 2, "portrait", "4-up", "fake"},
      {"three, beyond all", 3, "portrait", "1-up", "fake"},
      {"seven, beyond all", 7, "portrait", "1-up", "fake"},
      {"negative", -1, "portrait", "1-up", "fake"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto o = static_cast<orientation>(r.number);
    const auto l = static_cast<layout_mode>(r.number);
    EXPECT_EQ(to_string(o), r.orientation_text);
    EXPECT_EQ(to_string(l), r.layout_text);
    EXPECT_EQ(to_string(static_cast<hardware_mode>(r.number)), r.hardware_text);

    std::ostringstream out;
    out << o << '|' << l;
    EXPECT_EQ(out.str(), std::string(r.orientation_text) + '|' + r.layout_text);
  }
}

// The texts are read back as the values they name, and no other text names a value.
TEST(Enumerations, TextsReadBackAsTheirValues) {
  for (const auto value : {hardware_mode::fake, hardware_mode::real}) {
    EXPECT_EQ(hardware_named(to_string(value)), value);
  }
  for (const auto value : {orientation::portrait, orientation::landscape}) {
    EXPECT_EQ(orientation_named(to_string(value)), value);
  }
  for (const auto value : {layout_mode::one_up, layout_mode::two_up, layout_mode::four_up}) {
    EXPECT_EQ(layout_named(to_string(value)), value);
  }
  // Near misses in case, spacing, hyphen and digit: matching is exact, with no trimming or
  // folding.
  for (const char* text : {"", "Real", "real ", "Portrait", "1up", "3-up"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(hardware_named(text).has_value());
    EXPECT_FALSE(orientation_named(text).has_value());
    EXPECT_FALSE(layout_named(text).has_value());
  }
}

TEST(NowTimestamp, NowTimestampIsWallClockMilliseconds) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  using std::chrono::system_clock;
  // Both bounds are cut to whole milliseconds, so all three readings may be equal and the
  // comparisons must allow that.
  const auto before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const std::int64_t now = now_timestamp();
  const auto after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();

  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

// The text is the C library's for every number, known or not: what the standard library's
// generic category gives, byte for byte, and never cut short.
TEST(ErrorNumberText, IsTheLibrarysTextForEveryNumber) {
  EXPECT_EQ(error_number_text(ENOSPC), "No space left on device");
  EXPECT_EQ(error_number_text(EPIPE), "Broken pipe");
  int differing = 0;
  for (int number = -5; number < 4200; ++number) {
    const std::string expected = std::generic_category().message(number);
    // The count rises only on a mismatch, and only the first three are printed: with ten
    // mismatches, three are shown and the final check reports 10.
    if (error_number_text(number) != expected && ++differing <= 3) {
      ADD_FAILURE() << number << ": [" << error_number_text(number) << "], not [" << expected
                    << "]";
    }
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace vitrine
