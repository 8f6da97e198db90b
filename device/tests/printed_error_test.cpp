#include "vitrine/app.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "corvex/error.hpp"
#include "test_support/address_space.hpp"
#include "test_support/error_facts.hpp"
#include "test_support/log_capture.hpp"
#include "vitrine/device.hpp"

namespace vitrine {
namespace {

using namespace std::string_literals;

TEST(EscapeControlBytes, ControlBytesBecomeHexEscapesAndNothingElseChanges) {
  const struct {
    const char* name;
    // An owned string, so that the NUL row keeps its full length through the `s` suffix; made from
    // a plain literal it would stop after "a".
    std::string text;
    std::string_view printed;
  } rows[] = {
      {"empty", "", ""},
      {"plain text with a backslash", R"(config root has unknown key: a\b)",
       R"(config root has unknown key: a\b)"},
      {"a newline cannot start a second line", "x\n[info] forged", R"(x\x0a[info] forged)"},
      {"a terminal colour sequence", "\x1b[31mred", R"(\x1b[31mred)"},
      {"NUL, the last C0 byte and DEL", "a\0b\x1f\x7f"s, R"(a\x00b\x1f\x7f)"},
      {"tab and carriage return", "\t\r", R"(\x09\x0d)"},
      {"space and tilde stay", " ~", " ~"},
      {"UTF-8 and other bytes from 0x80 stay", "é✓\x80\xff", "é✓\x80\xff"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(escape_control_bytes(row.text), row.printed);
  }
}

// The printer writes in pieces of 4 KiB and never splits an escape between two of them: an
// escaped control byte at each place around the end of the first piece, and the newline just
// before and just after it, print as the whole escaped description and its newline.
TEST(PrintError, EscapesWholeAcrossThePieceBoundary) {
  constexpr std::size_t piece = 4096;
  constexpr std::size_t none = 0;
  const corvex::source_location where{"f.cpp", 1, "f"};
  const std::string probe = make_error(error_code::invalid_input, "|", where).describe();
  const std::size_t before = probe.find('|');
  const std::size_t after = probe.size() - before - 1;
  const struct {
    const char* name;
    std::size_t control_at;  // in the description, or none
    std::size_t size;        // of the description
  } rows[] = {
      {"the escape ends the first piece", piece - 4, piece + 100},
      {"three of its bytes in the first piece", piece - 3, piece + 100},
      {"two of its bytes in the first piece", piece - 2, piece + 100},
      {"one of its bytes in the first piece", piece - 1, piece + 100},
      {"the escape starts the second piece", piece, piece + 100},
      {"the newline ends the first piece", none, piece - 1},
      {"the newline starts the second piece", none, piece},
      {"the description fills a piece past the newline", none, piece + 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string message(row.size - before - after, 'a');
    std::string expected = probe.substr(0, before) + message + probe.substr(before + 1) + '\n';
    if (row.control_at != none) {
      message[row.control_at - before] = '\x1b';
      expected.replace(row.control_at, 1, R"(\x1b)");
    }
    const corvex::error failure = make_error(error_code::invalid_input, message, where);
    ASSERT_EQ(failure.describe().size(), row.size);

    test_support::stderr_capture capture;
    print_error(failure);
    const std::string printed = capture.finish();
    EXPECT_EQ(printed.size(), expected.size());
    EXPECT_EQ(printed.substr(piece - 8, 16), expected.substr(piece - 8, 16)) << "at the boundary";
    EXPECT_TRUE(printed == expected);
    EXPECT_TRUE(escape_control_bytes(failure.describe()) + '\n' == expected);
  }
}

// The description is escaped as it is written: a message of 8 MiB of control bytes prints
// whole, four times its size, with memory for one copy of its description. With less than
// that, the line that needs no memory is printed instead.
TEST(PrintError, NeedsMemoryForOneDescriptionOnly) {
  const std::string unavailable = test_support::address_space_bound_unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  constexpr std::size_t size = std::size_t{8} << 20;
  const corvex::error control_bytes =
      make_error(error_code::invalid_input, std::string(size, '\x01'));
  const struct {
    const char* name;
    // Bytes allowed beyond those already in use: 12 MiB holds a description of just over 8 MiB
    // once but not twice, 4 MiB not even once.
    std::uint64_t headroom;
    std::string expected;
  } rows[] = {
      {"room for one description", size * 3 / 2,
       escape_control_bytes(control_bytes.describe()) + '\n'},
      {"less than one description", size / 2,
       test_support::printed(test_support::out_of_memory("print_error"))},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test_support::stderr_capture capture;
    {
      // The bound lasts for this block only: the expected texts are built before it and the
      // capture is read after it, so neither draws on the headroom.
      const test_support::address_space_limit bound(test_support::address_space_in_use() +
                                                    row.headroom);
      print_error(control_bytes);
    }
    const std::string printed = capture.finish();
    EXPECT_EQ(printed.size(), row.expected.size());
    // Compared as a bool, because EXPECT_EQ would put both texts of about 32 MiB into the failure
    // message.
    EXPECT_TRUE(printed == row.expected) << test_support::shortened(printed);
  }
}

}  // namespace
}  // namespace vitrine
