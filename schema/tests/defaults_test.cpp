// The schema's defaults are the program's: for every key the schema gives a default, a
// document that sets the key to that default reads as one that leaves it out.

#include "vitrine/config.hpp"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "selvo/endpoint_config.hpp"

namespace {

struct keyed_default {
  std::vector<std::string> path;  // from the root of the document, or of an endpoint object
  boost::json::value value;
};

boost::json::value read_schema() {
  std::ifstream in(VITRINE_SCHEMA);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  boost::system::error_code ec;
  boost::json::value schema = boost::json::parse(text, ec);
  EXPECT_FALSE(ec) << VITRINE_SCHEMA << ": " << ec.message();
  return schema;
}

// Every member with a default below `node`, depth first; references are not followed.
void collect(const boost::json::value& node, std::vector<std::string>& path,
             std::vector<keyed_default>& found) {
  const boost::json::object* object = node.if_object();
  if (object == nullptr) return;
  if (const boost::json::value* value = object->if_contains("default")) {
    found.push_back({.path = path, .value = *value});
  }
  const boost::json::value* properties = object->if_contains("properties");
  if (properties == nullptr || !properties->is_object()) return;
  for (const auto& member : properties->get_object()) {
    path.emplace_back(member.key());
    collect(member.value(), path, found);
    path.pop_back();
  }
}

std::vector<keyed_default> defaults_under(const boost::json::value& node) {
  std::vector<std::string> path;
  std::vector<keyed_default> found;
  collect(node, path, found);
  return found;
}

// `base` with the member at `path` set to `value`.
boost::json::object with_member(boost::json::object base, const keyed_default& entry) {
  boost::json::object* level = &base;
  for (std::size_t i = 0; i + 1 < entry.path.size(); ++i) {
    level = &(*level)[entry.path[i]].emplace_object();
  }
  (*level)[entry.path.back()] = entry.value;
  return base;
}

std::string dotted(const std::vector<std::string>& path) {
  std::string text;
  for (const std::string& key : path) text += (text.empty() ? "" : ".") + key;
  return text;
}

TEST(SchemaDefaults, DeviceAndFoundationSections) {
  const boost::json::value schema = read_schema();
  const auto fresh = vitrine::parse_config(boost::json::object{});
  ASSERT_TRUE(fresh.has_value());
  const std::vector<keyed_default> entries = defaults_under(schema);
  EXPECT_GT(entries.size(), 25u) << "the schema's defaults were not found";
  for (const keyed_default& entry : entries) {
    SCOPED_TRACE(dotted(entry.path) + " = " + boost::json::serialize(entry.value));
    const auto read = vitrine::parse_config(with_member({}, entry));
    ASSERT_TRUE(read.has_value()) << read.error().describe();
    EXPECT_TRUE(*read == *fresh) << "the program's default differs";
  }
}

TEST(SchemaDefaults, EndpointObject) {
  const boost::json::value schema = read_schema();
  boost::system::error_code ec;
  const boost::json::value* endpoint = schema.find_pointer("/$defs/endpoint", ec);
  ASSERT_NE(endpoint, nullptr) << "the schema defines no endpoint object";
  const boost::json::object named{{"name", "e"}};
  const auto fresh = selvo::parse_endpoint_config(named);
  ASSERT_TRUE(fresh.has_value());
  const std::vector<keyed_default> entries = defaults_under(*endpoint);
  EXPECT_GT(entries.size(), 10u) << "the endpoint's defaults were not found";
  for (const keyed_default& entry : entries) {
    SCOPED_TRACE(dotted(entry.path) + " = " + boost::json::serialize(entry.value));
    const auto read = selvo::parse_endpoint_config(with_member(named, entry));
    ASSERT_TRUE(read.has_value()) << read.error().describe();
    EXPECT_EQ(*read, *fresh) << "the endpoint reader's default differs";
  }
}

}  // namespace
