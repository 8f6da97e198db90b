// The schema's defaults are the program's: for every key the schema gives a default, a
// document that sets the key to that default reads as one that leaves it out. And the schema
// describes the keys that the configuration's writer writes, no more and no fewer, each with
// the type of the value written and, where it gives one, the written default.

#include "vitrine/config.hpp"

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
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

// The schema's type word for a written value.
std::string_view type_word(const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::bool_:
      return "boolean";
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
      return "integer";
    case boost::json::kind::string:
      return "string";
    case boost::json::kind::object:
      return "object";
    default:
      return "other";
  }
}

// Walks the schema's node beside the value written for it, both ways, and adds a line for
// each difference. An endpoint is checked against the schema's endpoint object without its
// defaults, which are those of an endpoint given in a file, not the device's own.
void compare(const boost::json::object& schema, const boost::json::object& node,
             const boost::json::value& written, bool with_defaults, const std::string& path,
             std::vector<std::string>& differences) {
  if (const boost::json::value* reference = node.if_contains("$ref")) {
    const std::string_view name = std::string_view(reference->as_string()).substr(8);  // #/$defs/
    compare(schema, schema.at("$defs").at(name).as_object(), written, false, path, differences);
    return;
  }
  if (const boost::json::value* type = node.if_contains("type");
      type != nullptr && *type != boost::json::value(type_word(written))) {
    differences.push_back(path + ": written as " + std::string(type_word(written)) +
                          ", the schema's type is " + boost::json::serialize(*type));
  }
  if (const boost::json::value* value = node.if_contains("default");
      with_defaults && value != nullptr && *value != written) {
    differences.push_back(path + ": written as " + boost::json::serialize(written) +
                          ", the schema's default is " + boost::json::serialize(*value));
  }
  const boost::json::object* members = written.if_object();
  if (members == nullptr) return;
  static const boost::json::object no_properties;
  const boost::json::value* described = node.if_contains("properties");
  const boost::json::object& properties =
      described != nullptr && described->is_object() ? described->get_object() : no_properties;
  for (const auto& member : *members) {
    const std::string key = path + "/" + std::string(member.key());
    if (const boost::json::value* child = properties.if_contains(member.key())) {
      compare(schema, child->as_object(), member.value(), with_defaults, key, differences);
    } else {
      differences.push_back(key + ": written, but the schema does not describe it");
    }
  }
  for (const auto& property : properties) {
    // The schema's own key, which the program ignores.
    if (path.empty() && property.key() == "$schema") continue;
    if (!members->contains(property.key())) {
      differences.push_back(path + "/" + std::string(property.key()) +
                            ": the schema describes it, but it is not written");
    }
  }
}

TEST(SchemaKeys, AreTheWrittenKeysWithTheirTypesAndDefaults) {
  const boost::json::value schema = read_schema();
  ASSERT_TRUE(schema.is_object());
  const boost::json::object& root = schema.get_object();
  std::vector<std::string> differences;
  compare(root, root, vitrine::to_json(vitrine::config{}), true, "", differences);
  const auto endpoint = selvo::parse_endpoint_config(boost::json::object{{"name", "e"}});
  ASSERT_TRUE(endpoint.has_value());
  compare(root, root.at("$defs").at("endpoint").as_object(), selvo::to_json(*endpoint), true,
          "/$defs/endpoint", differences);
  for (const std::string& difference : differences) ADD_FAILURE() << difference;
}

}  // namespace
