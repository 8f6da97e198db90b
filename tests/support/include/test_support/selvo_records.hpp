#pragma once

// What the endpoint library's tests share: records at their defaults but for a few fields,
// expected errors and readable failure output. JSON text and error printing come from the
// test-support library.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>
#include <boost/json/serialize.hpp>

#include "corvex/error.hpp"
#include "selvo/endpoint_config.hpp"
#include "test_support/error_facts.hpp"
#include "test_support/json.hpp"

namespace selvo {

inline void PrintTo(const endpoint_config& endpoint, std::ostream* os) {
  *os << boost::json::serialize(to_json(endpoint));
  if (endpoint.security.handle) *os << " with a handle";
}

}  // namespace selvo

namespace test_support {

// A record at its defaults except for the name (and whatever `change` does).
inline selvo::endpoint_config named(std::string name) {
  selvo::endpoint_config endpoint;
  endpoint.name = std::move(name);
  return endpoint;
}

template <class Change>
selvo::endpoint_config named(std::string name, Change change) {
  selvo::endpoint_config endpoint = named(std::move(name));
  change(endpoint);
  return endpoint;
}

// The endpoint list document whose array holds `count` copies of the JSON text `element`.
inline std::string endpoint_list(std::size_t count, std::string_view element) {
  std::string text = R"({"endpoints": [)";
  text.reserve(text.size() + count * (element.size() + 1) + 2);
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) text += ',';
    text += element;
  }
  text += "]}";
  return text;
}

// An error as the JSON readers make it for this library: category "selvo", no location.
inline corvex::error reader_error(std::string_view message, std::int32_t code = 1) {
  return corvex::error("selvo", code, std::string(message), corvex::source_location{});
}

// An error that the library makes itself in `function` of its source file; the line is
// checked only for being set.
inline void expect_library_error(const corvex::error& e, std::string_view function,
                                 std::string_view message) {
  EXPECT_EQ(e.category(), "selvo");
  EXPECT_EQ(e.code(), 1);
  EXPECT_EQ(e.message(), message);
  EXPECT_STREQ(e.location().file, "selvo/src/config.cpp");
  EXPECT_EQ(std::string_view(e.location().function), function);
  EXPECT_NE(e.location().line, 0u);
}

// With an empty `message` the result must hold `expected`; otherwise it must hold the reader
// error with that message.
template <class T>
void expect_outcome(const corvex::result<T>& actual, std::string_view message, const T& expected) {
  if (message.empty()) {
    ASSERT_TRUE(actual.has_value()) << ::testing::PrintToString(actual.error());
    EXPECT_EQ(*actual, expected);
  } else {
    ASSERT_FALSE(actual.has_value()) << "expected the error: " << message;
    EXPECT_EQ(actual.error(), reader_error(message));
  }
}

}  // namespace test_support
