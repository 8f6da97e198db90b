// The generated systemd unit against the install paths and docs/development.md: its lines,
// section by section, are those of the table there, and every program line starts the
// installed program. A change to the unit fails here, before any package is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "test_support/error_facts.hpp"

namespace {

// The table shows the lines as the package installs them, with the prefix /usr.
constexpr std::string_view documented_program = "/usr/sbin/vitrine-device";
constexpr std::string_view table_marker = "<!-- unit lines -->";

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The unit's lines, section headers included, without comments and blank lines.
std::vector<std::string> unit_lines() {
  std::vector<std::string> lines;
  for (const std::string& line : lines_of(VITRINE_UNIT)) {
    if (!line.empty() && !line.starts_with('#')) lines.push_back(line);
  }
  return lines;
}

// The lines of the [Service] section.
std::vector<std::string> service_lines() {
  std::vector<std::string> lines;
  bool in_service = false;
  for (const std::string& line : unit_lines()) {
    if (line.starts_with('[')) {
      in_service = line == "[Service]";
    } else if (in_service) {
      lines.push_back(line);
    }
  }
  return lines;
}

// The table's first column, each line with the program's path that this build installs.
std::vector<std::string> documented_lines() {
  const std::vector<std::string> doc = lines_of(test_support::source_path("docs/development.md"));
  auto row = std::ranges::find(doc, table_marker);
  if (row == doc.end()) {
    ADD_FAILURE() << "docs/development.md has no " << table_marker;
    return {};
  }
  std::vector<std::string> lines;
  for (++row; row != doc.end() && !row->empty(); ++row) {
    if (!row->starts_with("| `")) continue;
    std::string line = row->substr(3, row->find('`', 3) - 3);
    const auto equals = line.find('=');
    if (std::string_view(line).substr(equals + 1).starts_with(documented_program)) {
      line.replace(equals + 1, documented_program.size(), VITRINE_PROGRAM_PATH);
    }
    lines.push_back(line);
  }
  return lines;
}

// The lines of `lines` that `others` lacks, each counted as often as it occurs.
std::vector<std::string> missing_from(std::vector<std::string> lines,
                                      std::vector<std::string> others) {
  std::ranges::sort(lines);
  std::ranges::sort(others);
  std::vector<std::string> missing;
  std::ranges::set_difference(lines, others, std::back_inserter(missing));
  return missing;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

TEST(ServiceUnit, HoldsTheDocumentedLines) {
  const std::vector<std::string> unit = unit_lines();
  const std::vector<std::string> documented = documented_lines();
  ASSERT_FALSE(documented.empty()) << "the table of docs/development.md lists no line";

  const auto undocumented = missing_from(unit, documented);
  const auto absent = missing_from(documented, unit);
  EXPECT_TRUE(undocumented.empty())
      << "the unit's lines that the table lacks:" << joined(undocumented);
  EXPECT_TRUE(absent.empty()) << "the table's lines that the unit lacks:" << joined(absent);
  // A key given twice (SystemCallFilter=) means something else in another order, and a line
  // belongs to the section above it.
  if (undocumented.empty() && absent.empty()) {
    EXPECT_EQ(unit, documented) << "the unit's lines are not in the table's order";
  }
}

TEST(ServiceUnit, StartsTheInstalledProgram) {
  int program_lines = 0;
  for (const std::string& line : service_lines()) {
    if (!line.starts_with("Exec")) continue;
    SCOPED_TRACE(line);
    ++program_lines;
    const auto value = line.substr(line.find('=') + 1);
    EXPECT_EQ(value.substr(0, value.find(' ')), VITRINE_PROGRAM_PATH);
  }
  EXPECT_GT(program_lines, 0) << "the unit starts no program";
}

}  // namespace
