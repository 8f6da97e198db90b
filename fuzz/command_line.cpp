// The command line from bytes: the input split at NUL bytes into arguments (none when it is
// empty), read by vitrine::parse_command_line after a program name. The properties compare
// the reader with itself on parts of the same line, not with a second copy of its loop.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support.hpp"
#include "vitrine/app.hpp"

namespace {

constexpr std::string_view usage =
    "usage: vitrine-device [--config PATH] [--check-config] [--health-check] [--version]";

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> words;
  if (text.empty()) return words;
  for (;;) {
    const std::size_t end = text.find('\0');
    words.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return words;
    text.remove_prefix(end + 1);
  }
}

corvex::result<vitrine::command_line> parse(std::span<const std::string> words) {
  std::vector<const char*> argv{"vitrine-device"};
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  return vitrine::parse_command_line(static_cast<int>(argv.size() - 1), argv.data());
}

// The word that the error names: the failing argument, or --config for a missing path.
std::string_view failing_word(const corvex::error& e) {
  constexpr std::string_view unknown = "unknown argument: ";
  const std::string_view message = e.message();
  if (message == usage) return "";
  if (message == "--config requires a path") return "--config";
  fuzz::require(message.starts_with(unknown), "every message is one of the three kinds");
  return message.substr(unknown.size());
}

// The arguments before the failing one parse on their own, and adding the failing one gives
// the same error: the reader stopped at that word and reported it.
void check_failure(std::span<const std::string> words, const corvex::error& e) {
  const std::string_view word = failing_word(e);
  const bool help = e.message() == usage;
  for (std::size_t k = 0; k < words.size(); ++k) {
    const bool names_it = help ? (words[k] == "-h" || words[k] == "--help") : words[k] == word;
    if (!names_it || !parse(words.first(k))) continue;
    const auto up_to = parse(words.first(k + 1));
    fuzz::require(!up_to && up_to.error() == e, "the failing word alone gives the error");
    return;
  }
  fuzz::violated("the message names a word after a prefix that parses");
}

// A line that parses names its path among the words (or keeps the default), and one more
// --version changes nothing but the version flag.
void check_success(std::span<const std::string> words, const vitrine::command_line& line) {
  const bool default_path = line.config_path == vitrine::command_line{}.config_path;
  fuzz::require(
      default_path || std::find(words.begin(), words.end(), line.config_path) != words.end(),
      "the path is one of the words");
  std::vector<std::string> more(words.begin(), words.end());
  more.emplace_back("--version");
  vitrine::command_line expected = line;
  expected.print_version = true;
  const auto with_version = parse(more);
  fuzz::require(with_version && *with_version == expected, "--version adds only its flag");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> words =
      split(std::string_view(reinterpret_cast<const char*>(data), size));
  const fuzz::process_settings before;

  const auto first = parse(words);
  fuzz::require(parse(words) == first, "reading the same arguments twice gives equal results");
  fuzz::require(fuzz::process_settings{} == before, "reading the command line applies nothing");

  if (first) {
    check_success(words, *first);
    return 0;
  }
  const corvex::error& e = first.error();
  fuzz::require(e.category() == "product-vitrine" && e.code() == 1,
                "every command-line error is product-vitrine:1");
  fuzz::require(std::string_view(e.location().file) == "device/src/app.cpp" &&
                    std::string_view(e.location().function) == "invalid",
                "every command-line error is made by invalid in device/src/app.cpp");
  fuzz::require_one_line(e);
  fuzz::require_printable(e, vitrine::escape_control_bytes(e.describe()));
  check_failure(words, e);
  return 0;
}
