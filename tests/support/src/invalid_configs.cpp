#include "test_support/invalid_configs.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

namespace test_support {

namespace {

// The error of a row's line, "category:code: message": the device makes its own where
// `invalid` does, the libraries' readers with their default location.
std::optional<error_facts> error_of(std::string_view line) {
  const std::size_t colon = line.find(':');
  const std::size_t space = line.find(": ", colon == std::string_view::npos ? 0 : colon);
  if (colon == std::string_view::npos || space == std::string_view::npos) return std::nullopt;
  std::int32_t code = 0;
  const char* digits = line.data() + colon + 1;
  const char* end = line.data() + space;
  if (std::from_chars(digits, end, code).ptr != end) return std::nullopt;
  std::string category(line.substr(0, colon));
  std::string message(line.substr(space + 2));
  if (category == "product-vitrine" && code == 1) return config_invalid(std::move(message));
  return reader_facts(std::move(category), std::move(message), code);
}

const boost::json::string* string_member(const boost::json::object& row, std::string_view key) {
  const boost::json::value* member = row.if_contains(key);
  return member == nullptr ? nullptr : member->if_string();
}

// The row's text: its own where it gives one, else its document as the writer writes it.
std::optional<invalid_config> row_of(const boost::json::value& value) {
  const boost::json::object* row = value.if_object();
  if (row == nullptr) return std::nullopt;
  const boost::json::string* name = string_member(*row, "name");
  const boost::json::string* line = string_member(*row, "error");
  const boost::json::string* text = string_member(*row, "text");
  const boost::json::value* document = row->if_contains("document");
  if (name == nullptr || line == nullptr || (text == nullptr) == (document == nullptr)) {
    return std::nullopt;
  }
  std::optional<error_facts> expected = error_of(*line);
  if (!expected) return std::nullopt;
  return invalid_config{.name = std::string(*name),
                        .text = text ? std::string(*text) : boost::json::serialize(*document),
                        .expected = std::move(*expected)};
}

}  // namespace

std::vector<invalid_config> invalid_configs() {
  const std::string path = source_path("tests/data/invalid_configs.json");
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  boost::system::error_code ec;
  const boost::json::value table = boost::json::parse(text, ec);
  const boost::json::object* root = ec ? nullptr : table.if_object();
  const boost::json::value* configurations =
      root == nullptr ? nullptr : root->if_contains("configurations");
  const boost::json::array* rows = configurations ? configurations->if_array() : nullptr;
  if (!in || rows == nullptr) {
    ADD_FAILURE() << "cannot read the table of invalid configurations " << path;
    return {};
  }
  std::vector<invalid_config> read;
  for (const boost::json::value& value : *rows) {
    std::optional<invalid_config> row = row_of(value);
    if (!row) {
      ADD_FAILURE() << path << " has a row that is not whole: " << boost::json::serialize(value);
      return {};
    }
    read.push_back(std::move(*row));
  }
  return read;
}

}  // namespace test_support
