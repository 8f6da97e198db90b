#pragma once

// JSON documents of the tests, written as text.

#include <string_view>

#include <boost/json/value.hpp>

namespace test_support {

// The value of `text`; a test failure, and null, when the text is not JSON.
[[nodiscard]] boost::json::value json(std::string_view text);

}  // namespace test_support
