// Writes the full example configuration from the configuration's own writer:
//   vitrine_full_example_writer SCHEMA_URL EXAMPLE
// The example names the installed schema and writes every key at its default but the set-up
// passphrase, which no shipped file holds.

#include <cstddef>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

#include "vitrine/config.hpp"

namespace {

// Builds the example as one JSON object, lays it out as indented text and writes that to the named
// path. Recursion opens up only objects that have members; scalars, arrays and empty objects stay
// on one line as Boost serializes them. At depth 1, members are indented four spaces and the
// closing brace two.
void append_indented(std::string& out, const boost::json::value& value, std::size_t depth) {
  const boost::json::object* members = value.if_object();
  if (members == nullptr || members->empty()) {
    out += boost::json::serialize(value);
    return;
  }
  const std::string indent(2 * depth, ' ');
  out += "{\n";
  bool first = true;
  for (const auto& member : *members) {
    out += first ? "" : ",\n";
    first = false;
    out += indent + "  " + boost::json::serialize(boost::json::string(member.key())) + ": ";
    append_indented(out, member.value(), depth + 1);
  }
  out += "\n" + indent + "}";
}

bool write_file(const char* path, const boost::json::object& document) {
  std::string text;
  append_indented(text, document, 0);
  text += '\n';
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer, so a late write failure shows in the test below, as does a failed
  // open.
  out.close();
  if (out) return true;
  std::fprintf(stderr, "vitrine_full_example_writer: cannot write %s\n", path);
  return false;
}

boost::json::object full_example(std::string_view schema_url) {
  // Inserted first so that it heads the file, since a Boost object keeps insertion order.
  boost::json::object example{{"$schema", schema_url}};
  for (auto& section : vitrine::to_json(vitrine::config{})) {
    example.emplace(section.key(), std::move(section.value()));
  }
  // Boost's erase moves the object's last member into the gap, so portal's key order can differ
  // from the writer's.
  example.at("portal").as_object().erase("setup_passphrase");
  return example;
}

}  // namespace

// Exits with 2 for a wrong argument count, and 1 for a failed write or an exception.
int main(int argc, char** argv) try {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vitrine_full_example_writer SCHEMA_URL EXAMPLE\n");
    return 2;
  }
  return write_file(argv[2], full_example(argv[1])) ? 0 : 1;
} catch (const std::exception& failure) {
  std::fprintf(stderr, "vitrine_full_example_writer: %s\n", failure.what());
  return 1;
}
