/*
 * Tests in which order corvex::parse_config reports errors when a document holds more than one. A
 * table describes the root object, the logging object and the error object, each with its expected
 * reads from first to last, and a shared helper checks the table against the parser.
 */
#include "corvex/config.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/read_order.hpp"

namespace {

using test_support::object_reads;
using test_support::unknown_key;
using test_support::wrong;

TEST(ReadOrder, EarlierReadWinsWhateverTheOrderOfKeys) {
  // The order of steps is the expectation itself: an unknown key comes before a value of the wrong
  // kind. A new key needs its step at the place where the parser reads it.
  const std::vector<object_reads> objects = {
      {.name = "config root",
       .category = "corvex.config",
       .steps = {unknown_key("config root"),
                 wrong("logging", "5", "logging config must be an object"),
                 wrong("errors", "5", "error config must be an object")}},
      {.name = "logging config",
       .category = "corvex.config",
       .before = R"({"logging": )",
       .after = "}",
       .steps = {unknown_key("logging config"),
                 wrong("level", "5", "logging level must be a string")}},
      {.name = "error config",
       .category = "corvex.config",
       .before = R"({"errors": )",
       .after = "}",
       .steps = {unknown_key("error config"),
                 wrong("include_category", "5", "include_category must be a boolean"),
                 wrong("include_code", "5", "include_code must be a boolean"),
                 wrong("include_message", "5", "include_message must be a boolean"),
                 wrong("include_location", "5", "include_location must be a boolean")}},
  };
  test_support::expect_earlier_reads_win(
      objects, [](const boost::json::value& document) { return corvex::parse_config(document); });
}

}  // namespace
