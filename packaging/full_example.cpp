// Writes the full example configuration from the configuration's own writer:
//   vitrine_full_example_writer SCHEMA_URL EXAMPLE
// The example names the installed schema and writes every key at its default but the set-up
// passphrase, which no shipped file holds.

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include <boost/json/object.hpp>

#include "vitrine/config.hpp"
#include "vitrine/config_tool.hpp"

namespace {

bool write_file(const char* path, const boost::json::object& document) {
  const std::string indented = vitrine::indented_json(document);
  if (indented.empty()) {
    std::fprintf(stderr, "vitrine_full_example_writer: out of memory writing %s\n", path);
    return false;
  }
  const std::string text = indented + '\n';
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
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
