#include "test_support/device_records.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

namespace vitrine {

namespace {

// A record is shown as the configuration's writer writes it, so that every key the writer
// knows is shown and no field needs a line of its own here. The set-up passphrase, a secret
// of the build, is shown by its size only.
void hide_passphrase(boost::json::object& portal, const portal_config& record) {
  portal["setup_passphrase"] = std::to_string(record.setup_passphrase.size()) + " bytes";
}

template <class Record>
void print_written(const Record& record, std::ostream* out) {
  *out << boost::json::serialize(to_json(record));
}

}  // namespace

void PrintTo(const runtime_config& runtime, std::ostream* out) {
  print_written(runtime, out);
}

void PrintTo(const database_config& database, std::ostream* out) {
  print_written(database, out);
}

void PrintTo(const cloud_config& cloud, std::ostream* out) {
  print_written(cloud, out);
}

void PrintTo(const portal_config& portal, std::ostream* out) {
  boost::json::object written = to_json(portal);
  hide_passphrase(written, portal);
  *out << boost::json::serialize(written);
}

void PrintTo(const wifi_config& wifi, std::ostream* out) {
  print_written(wifi, out);
}

void PrintTo(const cache_config& cache, std::ostream* out) {
  print_written(cache, out);
}

void PrintTo(const display_config& display, std::ostream* out) {
  print_written(display, out);
}

void PrintTo(const config& configuration, std::ostream* out) {
  boost::json::object written = to_json(configuration);
  hide_passphrase(written["portal"].as_object(), configuration.portal);
  *out << boost::json::serialize(written);
}

}  // namespace vitrine

namespace test_support {

void expect_config(const vitrine::config& actual, const vitrine::config& expected) {
  // EXPECT rather than ASSERT, so one run reports every section that differs. A section added to
  // the configuration needs a line here, or its differences go unnoticed.
  EXPECT_EQ(actual.corvex, expected.corvex);
  EXPECT_EQ(actual.runtime, expected.runtime);
  EXPECT_EQ(actual.database, expected.database);
  EXPECT_EQ(actual.cloud, expected.cloud);
  EXPECT_EQ(actual.portal, expected.portal);
  EXPECT_EQ(actual.wifi, expected.wifi);
  EXPECT_EQ(actual.cache, expected.cache);
  EXPECT_EQ(actual.display, expected.display);
}

}  // namespace test_support
