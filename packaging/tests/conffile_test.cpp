// The shipped configuration file writes out the defaults of a fresh device: loading it gives
// the same configuration as an empty file, section by section.
#include "vitrine/config.hpp"

#include <gtest/gtest.h>

#include <boost/json/value.hpp>

namespace {

TEST(ShippedConfiguration, HoldsTheDefaultsOfAFreshDevice) {
  const auto shipped = vitrine::load_config(VITRINE_CONFFILE);
  ASSERT_TRUE(shipped) << shipped.error().describe();
  const auto fresh = vitrine::parse_config(boost::json::value(boost::json::object{}));
  ASSERT_TRUE(fresh) << fresh.error().describe();

  EXPECT_TRUE(shipped->corvex == fresh->corvex) << "corvex";
  EXPECT_TRUE(shipped->runtime == fresh->runtime) << "runtime";
  EXPECT_TRUE(shipped->database == fresh->database) << "database";
  EXPECT_TRUE(shipped->cloud == fresh->cloud) << "cloud";
  EXPECT_TRUE(shipped->portal == fresh->portal) << "portal";
  EXPECT_TRUE(shipped->wifi == fresh->wifi) << "wifi";
  EXPECT_TRUE(shipped->cache == fresh->cache) << "cache";
  EXPECT_TRUE(shipped->display == fresh->display) << "display";
}

}  // namespace
