#include "test_support/read_order.hpp"

namespace test_support {

std::string both_wrong(const object_reads& object, std::size_t i) {
  const read_step& earlier = object.steps[i];
  const read_step& later = object.steps[i + 1];
  return object.before + "{" + object.valid_members + "\"" + later.key +
         "\": " + later.wrong_value + ", \"" + earlier.key + "\": " + earlier.wrong_value + "}" +
         object.after;
}

}  // namespace test_support
