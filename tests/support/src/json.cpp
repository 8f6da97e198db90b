/*
 * Parses a test's JSON text and reports a syntax error as a non-fatal test failure, so the caller
 * carries on.
 */
#include "test_support/json.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace test_support {

boost::json::value json(std::string_view text) {
  boost::system::error_code ec;
  boost::json::value value = boost::json::parse(text, ec);
  if (ec) ADD_FAILURE() << "test document is not JSON (" << ec.message() << "): " << text;
  return value;
}

}  // namespace test_support
