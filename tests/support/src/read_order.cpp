/*
 * Builds steps with wrong JSON members and documents that hold two of them at once.
 */
#include "test_support/read_order.hpp"

namespace test_support {

read_step wrong(std::string key, std::string value, std::string message, std::string category) {
  return {.key = std::move(key),
          .wrong_value = std::move(value),
          .message = std::move(message),
          .category = std::move(category)};
}

read_step unknown_key(const std::string& context) {
  return wrong("unknown_key", "0", context + " has unknown key: unknown_key");
}

// Needs i + 1 to be a valid index. The later step goes first in the text: steps a=1, b=2 give
// {"b": 2, "a": 1}. No comma is added after valid_members.
std::string both_wrong(const object_reads& object, std::size_t i) {
  const read_step& earlier = object.steps[i];
  const read_step& later = object.steps[i + 1];
  return object.before + "{" + object.valid_members + "\"" + later.key +
         "\": " + later.wrong_value + ", \"" + earlier.key + "\": " + earlier.wrong_value + "}" +
         object.after;
}

}  // namespace test_support
