#include "vitrine/app.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace vitrine {
namespace {

using namespace std::string_literals;

TEST(EscapeControlBytes, ControlBytesBecomeHexEscapesAndNothingElseChanges) {
  const struct {
    const char* name;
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

}  // namespace
}  // namespace vitrine
