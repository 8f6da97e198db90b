/*
 * Writes the device's configuration sections as text for GoogleTest's failure output and compares
 * two configurations section by section. Each section has its own printer, which the printer of
 * the whole configuration calls in turn on the same stream; endpoints and the corvex section are
 * shown as the JSON their libraries write. A failed comparison of one section therefore shows that
 * section alone.
 */
#include "test_support/device_records.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <boost/json/serialize.hpp>

#include "corvex/config.hpp"

namespace vitrine {

namespace {

// Shows only what to_json writes: endpoints that differ in a field it leaves out print alike.
std::string endpoint_text(const selvo::endpoint_config& endpoint) {
  return boost::json::serialize(selvo::to_json(endpoint));
}

}  // namespace

// GoogleTest finds these overloads by argument-dependent lookup, so they must stay in the
// namespace of the types they print. `hardware` appears as its number.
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

// The passphrase itself stays out of test logs; only its length is written, so two different ones
// of 8 bytes each print alike. The quotes around the network name make an empty name or a trailing
// blank visible.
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

// The first two values, orientation and layout, carry no label; their order tells them apart.
void PrintTo(const display_config& display, std::ostream* out) {
  *out << '{' << display.orientation << ", " << display.layout << ", randomize "
       << display.randomize << ", dither " << display.dither << ", gutter_pixels "
       << display.gutter_pixels << ", margin_pixels " << display.margin_pixels
       << ", sync_interval_minutes " << display.sync_interval_minutes << ", frames_to_publish "
       << display.frames_to_publish << ", photopainter_path " << display.photopainter_path << '}';
}

// Sections appear in the order in which expect_config compares them. The overload is picked by the
// section's type.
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
