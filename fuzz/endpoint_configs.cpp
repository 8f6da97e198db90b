// Endpoint lists from bytes: selvo::parse_endpoint_configs of the parsed text, and
// selvo::load_endpoint_configs of the same text as a file. What reads renders back equal.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <boost/json/serialize.hpp>

#include "selvo/endpoint_config.hpp"
#include "support.hpp"

namespace {

using endpoints = corvex::result<std::vector<selvo::endpoint_config>>;

void check_error(const corvex::error& e) {
  fuzz::require(e.category() == "selvo" && e.code() == 1,
                "every error of an existing file is selvo:1");
  const std::string_view file = e.location().file;
  fuzz::require(file == "selvo/src/config.cpp" ||
                    (e.location() == corvex::source_location{} && file == "<unknown>"),
                "an error is made by the library or carries the readers' default location");
  fuzz::require_one_line(e);
}

// The list fails exactly when one of its endpoints fails, with the first failing one's error.
void check_against_elements(const boost::json::value& document, const endpoints& list) {
  const boost::json::object* root = document.if_object();
  if (root == nullptr || root->size() != 1) return;
  const boost::json::value* member = root->if_contains("endpoints");
  if (member == nullptr || !member->is_array()) return;
  for (const boost::json::value& element : member->get_array()) {
    const auto one = selvo::parse_endpoint_config(element);
    if (!one) {
      fuzz::require(!list && list.error() == one.error(),
                    "a list fails with the error of its first failing endpoint");
      return;
    }
  }
  fuzz::require(list && list->size() == member->get_array().size(),
                "a list of good endpoints reads whole");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::memory_file file;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const endpoints loaded = selvo::load_endpoint_configs(file.hold(text));
  fuzz::require(selvo::load_endpoint_configs(file.hold(text)) == loaded,
                "loading the same text twice gives equal results");
  if (!loaded) check_error(loaded.error());

  const auto document = fuzz::parse_json(text);
  if (!document) {
    fuzz::require(!loaded && loaded.error().message() == document.error(),
                  "a text the parser refuses fails to load with the parser's message");
    return 0;
  }
  const endpoints parsed = selvo::parse_endpoint_configs(*document);
  fuzz::require(parsed == loaded, "loading a file equals parsing its text");
  check_against_elements(*document, parsed);
  if (!parsed) return 0;

  // Rendering writes every field, so what reads renders to a document that reads back equal:
  // the list, each endpoint on its own, and the serialized text.
  const boost::json::value rendered = selvo::to_json(*parsed);
  fuzz::require(selvo::parse_endpoint_configs(rendered) == parsed, "to_json reads back equal");
  for (const selvo::endpoint_config& endpoint : *parsed) {
    const auto again = selvo::parse_endpoint_config(selvo::to_json(endpoint));
    fuzz::require(again && *again == endpoint, "an endpoint's to_json reads back equal");
  }
  const auto reparsed = fuzz::parse_json(boost::json::serialize(rendered));
  fuzz::require(reparsed && *reparsed == rendered,
                "rendered endpoints serialize to JSON that parses back the same");
  return 0;
}
