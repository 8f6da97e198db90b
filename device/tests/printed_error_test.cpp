/*
 * Checks how errors are printed, from two sides. One test feeds short strings to
 * escape_control_bytes and compares the results; the other sends one huge error through
 * print_error while the address space of the process is bounded, then reads back what reached
 * standard error. The second takes its expected text from escape_control_bytes, so it leaves proof
 * of the escaping itself to the first.
 */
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
