#pragma once

// Helpers shared by the device tests: the parts of an error in one comparable value, the
// lines of the sources where errors and log records are made, JSON from text, and a fresh
// directory per test.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <boost/json/value.hpp>

#include "config.hpp"
#include "corvex/error.hpp"

namespace vitrine {

// How gtest shows the records when a comparison fails.
void PrintTo(const runtime_config& runtime, std::ostream* out);
void PrintTo(const database_config& database, std::ostream* out);
void PrintTo(const cloud_config& cloud, std::ostream* out);
void PrintTo(const portal_config& portal, std::ostream* out);
void PrintTo(const wifi_config& wifi, std::ostream* out);
void PrintTo(const cache_config& cache, std::ostream* out);
void PrintTo(const display_config& display, std::ostream* out);
void PrintTo(const config& configuration, std::ostream* out);

}  // namespace vitrine

namespace vitrine::testing {

// Every part of an error, so that one comparison checks them all and a failure shows them.
struct error_facts {
  std::string category;
  std::int32_t code = 0;
  std::string message;
  std::string file;
  std::uint32_t line = 0;
  std::string function;

  friend bool operator==(const error_facts&, const error_facts&) = default;
};
std::ostream& operator<<(std::ostream& out, const error_facts& facts);

[[nodiscard]] error_facts facts_of(const corvex::error& error);

// Compares section by section, so that a failure names and shows the section.
void expect_config(const config& actual, const config& expected);

// The number of the one line of `file` (relative to the source root) that holds `needle`.
// A test failure, and 0, when no line or more than one does.
[[nodiscard]] std::uint32_t source_line(std::string_view file, std::string_view needle);

// Errors as the device's configuration module makes them: `invalid` in device/src/config.cpp.
[[nodiscard]] error_facts config_error(std::string message);
// The open failure that load_config makes itself, code 2.
[[nodiscard]] error_facts open_error(const std::string& path);
// Errors made by the foundation's JSON readers: code 1, default location.
[[nodiscard]] error_facts reader_error(std::string category, std::string message);

// The JSON value of `text`; a test failure and null when it is not JSON.
[[nodiscard]] boost::json::value parse_json(std::string_view text);

// A test with a fresh directory of its own, removed afterwards.
class temp_dir_test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes `text` to the file `name` in the directory and returns the file's path.
  [[nodiscard]] std::string write_file(std::string_view name, std::string_view text) const;
  [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

}  // namespace vitrine::testing
