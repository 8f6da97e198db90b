#pragma once

// Which error wins inside an object whose fields are read in a fixed order: for each pair of
// neighbouring reads, a document with both fields wrong, the later key written first, must
// report the earlier read's error.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/json.hpp"

namespace test_support {

// One read: a member given a value that fails it, and the error of that failure.
struct read_step {
  std::string key;
  std::string wrong_value;  // JSON text
  std::string message;
  std::string category;  // empty: the object's
};

// The read of `key` failing on `value` with `message`, in the object's category or another.
[[nodiscard]] read_step wrong(std::string key, std::string value, std::string message,
                              std::string category = "");
// The unknown-key check, which comes first in every strict object: a member "unknown_key".
[[nodiscard]] read_step unknown_key(const std::string& context);

// An object's reads in the reader's order, and where the object sits in a whole document:
// the document is `before`, the object, `after`. `valid_members` are written first in the
// object, so that only the two wrong reads fail; a wrong member of the same key comes later
// and wins, since of two equal keys the parser keeps the last.
struct object_reads {
  std::string name;
  std::string category;  // of the errors its reads make
  std::string before = "";
  std::string after = "";
  std::vector<read_step> steps;
  std::string valid_members = "";
};

// A document with the reads `steps[i]` and `steps[i + 1]` of `object` both wrong.
[[nodiscard]] std::string both_wrong(const object_reads& object, std::size_t i);

// Reads every such document of every object with `parse` (a value-or-error result from a JSON
// value) and expects the earlier read's message and category. Neighbours of one key (a value
// read for its kind, then checked) cannot both be wrong and are passed over.
template <class Parse>
void expect_earlier_reads_win(const std::vector<object_reads>& objects, Parse parse) {
  for (const object_reads& object : objects) {
    for (std::size_t i = 0; i + 1 < object.steps.size(); ++i) {
      const read_step& earlier = object.steps[i];
      if (earlier.key == object.steps[i + 1].key) continue;
      const std::string document = both_wrong(object, i);
      SCOPED_TRACE(object.name + ": " + document);
      const auto read = parse(json(document));
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().message(), earlier.message);
      EXPECT_EQ(read.error().category(),
                earlier.category.empty() ? object.category : earlier.category);
    }
  }
}

}  // namespace test_support
