// The foundation's configuration section from bytes: corvex::parse_config of the parsed text,
// and corvex::load_config of the same text as a file.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <boost/json/serialize.hpp>

#include "corvex/config.hpp"
#include "support.hpp"

namespace {

// Takes each input along two paths, through a file and through the parsed JSON value, and holds
// them to the same result, errors included. The file path runs first, and its result is what the
// later steps are compared with. Text that is not JSON, or that the reader refuses, ends the run
// early; only an accepted configuration goes on to be written and read back. A property that fails
// aborts the process.
void check_error(const corvex::error& e) {
  fuzz::require(e.category() == "corvex.config" && e.code() == 1,
                "every foundation configuration error is corvex.config:1");
  fuzz::require(e.location() == corvex::source_location{},
                "foundation configuration errors carry the default location");
  fuzz::require_one_line(e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One memory file serves every input: hold empties it before writing, so nothing of a longer
  // earlier text remains.
  static fuzz::memory_file file;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const fuzz::process_settings before;

  const auto loaded = corvex::load_config(file.hold(text));
  fuzz::require(corvex::load_config(file.hold(text)) == loaded,
                "loading the same text twice gives equal results");
  if (!loaded) check_error(loaded.error());
  fuzz::require(fuzz::process_settings{} == before, "reading a configuration applies nothing");

  const auto document = fuzz::parse_json(text);
  if (!document) {
    fuzz::require(!loaded && loaded.error().message() == document.error(),
                  "a text the parser refuses fails to load with the parser's message");
    return 0;
  }
  const auto parsed = corvex::parse_config(*document);
  fuzz::require(parsed == loaded, "loading a file equals parsing its text");
  // This error equals the loaded one, which check_error has already examined.
  if (!parsed) return 0;

  // What to_json writes reads back as the same configuration, as a value and as text.
  const boost::json::value written(corvex::to_json(*parsed));
  fuzz::require(corvex::parse_config(written) == parsed, "to_json reads back equal");
  const auto reread = fuzz::parse_json(boost::json::serialize(written));
  fuzz::require(reread && corvex::parse_config(*reread) == parsed,
                "serialized to_json reads back equal");
  return 0;
}
