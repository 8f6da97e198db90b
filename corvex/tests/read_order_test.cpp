#include "corvex/config.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/error_facts.hpp"
#include "test_support/json.hpp"

namespace {

using test_support::facts_of;
using test_support::json;
using test_support::reader_facts;

// One read of an object, in the order the reader makes them: a member given a value that
// fails it, and the message of that failure.
struct read_step {
  std::string key;
  std::string wrong_value;  // JSON text
  std::string message;
};

// An object of the foundation's section: how to embed it in a whole section, and its reads.
struct object_reads {
  const char* name;
  std::string (*embed)(const std::string& object);
  std::vector<read_step> steps;
  std::string valid_members = "";  // written first, so that only the two wrong reads fail
};

std::string as_root(const std::string& object) {
  return object;
}
std::string as_logging(const std::string& object) {
  return R"({"logging": )" + object + "}";
}
std::string as_errors(const std::string& object) {
  return R"({"errors": )" + object + "}";
}

// The unknown-key check comes first in every object.
read_step unknown_key(const std::string& context) {
  return {"unknown_key", "0", context + " has unknown key: unknown_key"};
}

std::vector<object_reads> foundation_objects() {
  return {
      {"config root",
       as_root,
       {unknown_key("config root"),
        {"logging", "5", "logging config must be an object"},
        {"errors", "5", "error config must be an object"}}},
      {"logging config",
       as_logging,
       {unknown_key("logging config"), {"level", "5", "logging level must be a string"}}},
      {"error config",
       as_errors,
       {unknown_key("error config"),
        {"include_category", "5", "include_category must be a boolean"},
        {"include_code", "5", "include_code must be a boolean"},
        {"include_message", "5", "include_message must be a boolean"},
        {"include_location", "5", "include_location must be a boolean"}}},
  };
}

// For each pair of neighbouring reads, both members wrong and the later one written first:
// the earlier read's error is the one reported.
TEST(ReadOrder, EarlierReadWinsWhateverTheOrderOfKeys) {
  for (const object_reads& object : foundation_objects()) {
    for (std::size_t i = 0; i + 1 < object.steps.size(); ++i) {
      const read_step& earlier = object.steps[i];
      const read_step& later = object.steps[i + 1];
      // Of two equal keys the parser keeps the last, so a wrong member overrides a valid one.
      const std::string text =
          object.embed("{" + object.valid_members + "\"" + later.key + "\": " + later.wrong_value +
                       ", \"" + earlier.key + "\": " + earlier.wrong_value + "}");
      SCOPED_TRACE(std::string(object.name) + ": " + text);
      const auto read = corvex::parse_config(json(text));
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(facts_of(read.error()), reader_facts("corvex.config", earlier.message, 1));
    }
  }
}

}  // namespace
