// The foundation's configuration section from bytes: corvex::parse_config of the parsed text,
// and corvex::load_config of the same text as a file.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "corvex/config.hpp"
#include "support.hpp"

namespace {

corvex::result<corvex::config> parse_text(std::string_view text, std::string& parse_message) {
  boost::system::error_code ec;
  const boost::json::value document = boost::json::parse(text, ec);
  if (ec) {
    parse_message = ec.message();
    return corvex::fail<corvex::config>(corvex::make_error("", 0, ""));
  }
  return corvex::parse_config(document);
}

void check_error(const corvex::error& e) {
  fuzz::require(e.category() == "corvex.config" && e.code() == 1,
                "every foundation configuration error is corvex.config:1");
  fuzz::require(e.location() == corvex::source_location{},
                "foundation configuration errors carry the default location");
  fuzz::require_one_line(e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::memory_file file;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const fuzz::process_settings before;

  const auto loaded = corvex::load_config(file.hold(text));
  fuzz::require(corvex::load_config(file.hold(text)) == loaded,
                "loading the same text twice gives equal results");
  if (!loaded) check_error(loaded.error());

  std::string parse_message;
  const auto parsed = parse_text(text, parse_message);
  fuzz::require(fuzz::process_settings{} == before, "reading a configuration applies nothing");
  if (!parse_message.empty()) {
    fuzz::require(!loaded && loaded.error().message() == parse_message,
                  "a text the parser refuses fails to load with the parser's message");
    return 0;
  }
  fuzz::require(parsed == loaded, "loading a file equals parsing its text");
  if (!parsed) return 0;

  // What to_json writes reads back as the same configuration, as a value and as text.
  const boost::json::value written(corvex::to_json(*parsed));
  fuzz::require(corvex::parse_config(written) == parsed, "to_json reads back equal");
  std::string reread_message;
  fuzz::require(parse_text(boost::json::serialize(written), reread_message) == parsed,
                "serialized to_json reads back equal");
  return 0;
}
