/*
 * Implements the shared test helpers: printers for the configuration records, expected errors, and
 * a temporary directory per test. Expected errors get their line numbers by searching the real
 * sources with source_line, while facts_of turns an actual error into the same comparable form.
 * The helpers report their own problems as gtest failures, so a broken set-up shows up in the test
 * that uses it.
 */
#include "support.hpp"

#include <stdlib.h>

#include <fstream>
#include <ostream>
#include <utility>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "corvex/config.hpp"

namespace vitrine {

namespace {

std::string endpoint_text(const selvo::endpoint_config& endpoint) {
  return boost::json::serialize(selvo::to_json(endpoint));
}

}  // namespace

// gtest finds these overloads through the namespace of their argument, so they must stay in
// `vitrine` beside the records and not move to `vitrine::testing`.
void PrintTo(const runtime_config& runtime, std::ostream* out) {
  *out << "{hardware " << static_cast<int>(runtime.hardware) << ", exit_after_startup "
       << runtime.exit_after_startup << ", assets_path " << runtime.assets_path
       << ", heartbeat_path " << runtime.heartbeat_path << '}';
}

void PrintTo(const database_config& database, std::ostream* out) {
  *out << "{path " << database.path << ", migrations_path " << database.migrations_path << '}';
}

void PrintTo(const cloud_config& cloud, std::ostream* out) {
  *out << "{endpoint " << endpoint_text(cloud.endpoint) << ", device_id_path "
       << cloud.device_id_path << ", pairing_token_path " << cloud.pairing_token_path << '}';
}

// Only the length of the passphrase is printed, which keeps its text out of test logs. Two
// passphrases of equal length therefore look the same in a failure message.
void PrintTo(const portal_config& portal, std::ostream* out) {
  *out << "{enabled " << portal.enabled << ", endpoint " << endpoint_text(portal.endpoint)
       << ", setup_ssid \"" << portal.setup_ssid << "\", setup_passphrase of "
       << portal.setup_passphrase.size() << " bytes}";
}

void PrintTo(const wifi_config& wifi, std::ostream* out) {
  *out << "{manager \"" << wifi.manager << "\", interface \"" << wifi.interface << "\"}";
}

void PrintTo(const cache_config& cache, std::ostream* out) {
  *out << "{media_path " << cache.media_path << ", rendered_path " << cache.rendered_path
       << ", max_bytes " << cache.max_bytes << '}';
}

void PrintTo(const display_config& display, std::ostream* out) {
  *out << '{' << display.orientation << ", " << display.layout << ", randomize "
       << display.randomize << ", dither " << display.dither << ", gutter_pixels "
       << display.gutter_pixels << ", margin_pixels " << display.margin_pixels
       << ", sync_interval_minutes " << display.sync_interval_minutes << ", frames_to_publish "
       << display.frames_to_publish << ", photopainter_path " << display.photopainter_path << '}';
}

// Delegates each section to its own printer; a section added to `config` has to be added here too,
// or failures will not show it.
void PrintTo(const config& configuration, std::ostream* out) {
  *out << "{corvex " << boost::json::serialize(corvex::to_json(configuration.corvex))
       << ", runtime ";
  PrintTo(configuration.runtime, out);
  *out << ", database ";
  PrintTo(configuration.database, out);
  *out << ", cloud ";
  PrintTo(configuration.cloud, out);
  *out << ", portal ";
  PrintTo(configuration.portal, out);
  *out << ", wifi ";
  PrintTo(configuration.wifi, out);
  *out << ", cache ";
  PrintTo(configuration.cache, out);
  *out << ", display ";
  PrintTo(configuration.display, out);
  *out << '}';
}

}  // namespace vitrine

namespace vitrine::testing {

std::ostream& operator<<(std::ostream& out, const error_facts& facts) {
  return out << facts.category << ':' << facts.code << ": " << facts.message << " (" << facts.file
             << ':' << facts.line << ", function " << facts.function << ')';
}

// Copies the texts into strings of its own, so the category and message stay valid after the error
// is gone.
error_facts facts_of(const corvex::error& error) {
  const corvex::source_location& where = error.location();
  return {std::string(error.category()),
          error.code(),
          std::string(error.message()),
          where.file,
          where.line,
          where.function};
}

// EXPECT and not ASSERT, so one call reports all sections that differ. A new section needs a line
// here, or a difference in it goes unnoticed.
void expect_config(const config& actual, const config& expected) {
  EXPECT_EQ(actual.corvex, expected.corvex);
  EXPECT_EQ(actual.runtime, expected.runtime);
  EXPECT_EQ(actual.database, expected.database);
  EXPECT_EQ(actual.cloud, expected.cloud);
  EXPECT_EQ(actual.portal, expected.portal);
  EXPECT_EQ(actual.wifi, expected.wifi);
  EXPECT_EQ(actual.cache, expected.cache);
  EXPECT_EQ(actual.display, expected.display);
}

std::uint32_t source_line(std::string_view file, std::string_view needle) {
  const std::filesystem::path path = std::filesystem::path(VITRINE_SOURCE_DIR) / file;
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return 0;
  }
  // Zero means "not found yet", which is unambiguous because lines are counted from 1.
  std::uint32_t found = 0;
  std::uint32_t number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.find(needle) == std::string::npos) continue;
    // A second matching line makes the answer ambiguous. Two matches within one line count once,
    // since each line is searched only for the first.
    if (found != 0) {
      ADD_FAILURE() << file << " holds " << needle << " on lines " << found << " and " << number;
      return 0;
    }
    found = number;
  }
  if (found == 0) ADD_FAILURE() << file << " does not hold " << needle;
  return found;
}

error_facts config_error(std::string message) {
  // Searched once per process; the result, even a 0 after a failed search, is reused by later
  // calls.
  static const std::uint32_t line =
      source_line("device/src/config.cpp", "make_error(error_code::invalid_input");
  return {"product-vitrine", 1, std::move(message), "device/src/config.cpp", line, "invalid"};
}

error_facts open_error(const std::string& path) {
  // The searched text includes the quotes of the literal, so rewording the message in config.cpp
  // calls for a change both here and in the expected message below.
  static const std::uint32_t line =
      source_line("device/src/config.cpp", "\"config file could not be opened: \"");
  return {"product-vitrine",       2,    "config file could not be opened: " + path,
          "device/src/config.cpp", line, "load_config"};
}

error_facts reader_error(std::string category, std::string message) {
  return {std::move(category), 1, std::move(message), "<unknown>", 0, "<unknown>"};
}

boost::json::value parse_json(std::string_view text) {
  // With an error code passed in, bad text is reported through `ec` and not thrown, so the failure
  // message can quote the text.
  boost::system::error_code ec;
  boost::json::value value = boost::json::parse(text, ec);
  if (ec) ADD_FAILURE() << "not JSON (" << ec.message() << "): " << text;
  return value;
}

void temp_dir_test::SetUp() {
  std::string pattern = ::testing::TempDir() + "vitrine-device-XXXXXX";
  // mkdtemp replaces the X characters in place, which is why it gets the string's own buffer and
  // `pattern` names the new directory afterwards. On failure the assertion leaves SetUp before
  // dir_ is set.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot make a directory from " << pattern;
  dir_ = pattern;
}

void temp_dir_test::TearDown() {
  std::error_code ignored;
  // gtest calls TearDown even after a fatal failure in SetUp, so dir_ may still be empty here. A
  // removal that fails is ignored and does not fail the test.
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

std::string temp_dir_test::write_file(std::string_view name, std::string_view text) const {
  const std::filesystem::path path = dir_ / name;
  // Binary mode writes the bytes unchanged, and an existing file of that name is replaced. The
  // stream closes on return, before the caller uses the path.
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  EXPECT_TRUE(out.good()) << "cannot write " << path;
  return path.string();
}

}  // namespace vitrine::testing
