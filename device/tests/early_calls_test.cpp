// Each layer called from a global constructor, before main and before the libraries' own
// objects are initialised (this file is linked ahead of them): whatever a call reads at
// namespace scope must already hold its value then, so every constant it reads is
// constant-initialised.

#include <string>

#include <gtest/gtest.h>
#include <boost/json/value.hpp>

#include "corvex/config.hpp"
#include "corvex/json_config.hpp"
#include "selvo/endpoint_config.hpp"
#include "vitrine/app.hpp"
#include "vitrine/config.hpp"

namespace {

std::string described(const corvex::error& error) {
  return error.describe();
}

// The descriptions of errors made before main, one per library call.
struct early_calls {
  std::string foundation_section = described(corvex::parse_config(boost::json::value()).error());
  std::string foundation_file = described(corvex::load_config("").error());
  std::string endpoint = described(selvo::parse_endpoint_config(boost::json::value()).error());
  std::string endpoint_list = described(selvo::load_endpoint_configs("").error());
  std::string device_config = described(vitrine::parse_config(boost::json::value()).error());
  boost::json::value rendered_endpoint = selvo::to_json(selvo::endpoint_config{});
  vitrine::config device_defaults;
};

const early_calls early;

TEST(EarlyCalls, EveryLayerAnswersBeforeMain) {
  EXPECT_EQ(early.foundation_section,
            "corvex.config:1: config root must be an object (<unknown>:0)");
  EXPECT_EQ(early.foundation_file, "corvex.config:1: config path must not be empty (<unknown>:0)");
  EXPECT_EQ(early.endpoint, "selvo:1: endpoint must be an object (<unknown>:0)");
  EXPECT_EQ(early.endpoint_list, "selvo:1: config path must not be empty (<unknown>:0)");
  EXPECT_TRUE(early.device_config.starts_with(
      "product-vitrine:1: config must be an object (device/src/config.cpp:"))
      << early.device_config;
  EXPECT_EQ(early.rendered_endpoint, selvo::to_json(selvo::endpoint_config{}));
  EXPECT_EQ(early.device_defaults, vitrine::config{});
}

}  // namespace
