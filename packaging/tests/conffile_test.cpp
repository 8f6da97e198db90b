// The shipped files give the configuration of a fresh device: the configuration file, which
// leaves every default to the program, and the full example, which writes every default out.
// Loading either gives the same configuration as an empty file, section by section.
#include "vitrine/config.hpp"

#include <gtest/gtest.h>

#include <boost/json/value.hpp>

namespace {

TEST(ShippedConfiguration, HoldsTheDefaultsOfAFreshDevice) {
  const auto fresh = vitrine::parse_config(boost::json::value(boost::json::object{}));
  ASSERT_TRUE(fresh) << fresh.error().describe();

  for (const char* path : {VITRINE_CONFFILE, VITRINE_EXAMPLE}) {
    SCOPED_TRACE(path);
    const auto shipped = vitrine::load_config(path);
    ASSERT_TRUE(shipped) << shipped.error().describe();
    EXPECT_TRUE(shipped->corvex == fresh->corvex) << "corvex";
    EXPECT_TRUE(shipped->runtime == fresh->runtime) << "runtime";
    EXPECT_TRUE(shipped->database == fresh->database) << "database";
    EXPECT_TRUE(shipped->cloud == fresh->cloud) << "cloud";
    EXPECT_TRUE(shipped->portal == fresh->portal) << "portal";
    EXPECT_TRUE(shipped->wifi == fresh->wifi) << "wifi";
    EXPECT_TRUE(shipped->cache == fresh->cache) << "cache";
    EXPECT_TRUE(shipped->display == fresh->display) << "display";
  }
}

}  // namespace
