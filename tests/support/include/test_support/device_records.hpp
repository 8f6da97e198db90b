#pragma once

// How GoogleTest shows the device's configuration records (as the configuration's writer
// writes them, the set-up passphrase by its size), and a comparison of two
// configurations that names the section that differs.

#include <iosfwd>

#include "vitrine/config.hpp"

namespace vitrine {

void PrintTo(const runtime_config& runtime, std::ostream* out);
void PrintTo(const database_config& database, std::ostream* out);
void PrintTo(const cloud_config& cloud, std::ostream* out);
void PrintTo(const portal_config& portal, std::ostream* out);
void PrintTo(const wifi_config& wifi, std::ostream* out);
void PrintTo(const cache_config& cache, std::ostream* out);
void PrintTo(const display_config& display, std::ostream* out);
void PrintTo(const config& configuration, std::ostream* out);

}  // namespace vitrine

namespace test_support {

// Compares section by section, so that a failure names and shows the section.
void expect_config(const vitrine::config& actual, const vitrine::config& expected);

}  // namespace test_support
