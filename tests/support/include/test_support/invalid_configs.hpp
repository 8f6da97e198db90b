#pragma once

// The device's invalid configurations, from the one table that the configuration reader's
// tests and the schema's agreement check both read (tests/data/invalid_configs.json).

#include <string>
#include <vector>

#include "test_support/error_facts.hpp"

namespace test_support {

struct invalid_config {
  std::string name;
  std::string text;      // what the configuration file holds
  error_facts expected;  // the error the device's loader gives for it
};

// Every row of the table, in its order; a test failure, and no rows, when the table cannot be
// read or a row is not whole.
[[nodiscard]] std::vector<invalid_config> invalid_configs();

}  // namespace test_support
