// The command line from bytes: the input split at NUL bytes into arguments (none when it is
// empty), read by vitrine::parse_command_line after a program name.

#include <cstddef>
#include <cstdint>
#include <optional>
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

// The command line the options describe, or the message of the first bad argument: a model
// written from the option table, to compare the reader with.
struct model {
  vitrine::command_line line;
  std::optional<std::string> failure;
};

model expected(const std::vector<std::string>& words) {
  model m;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--config") {
      if (i + 1 == words.size()) {
        m.failure = "--config requires a path";
        return m;
      }
      m.line.config_path = words[++i];
    } else if (word == "--check-config") {
      m.line.check_config = true;
    } else if (word == "--health-check") {
      m.line.health_check = true;
    } else if (word == "--version") {
      m.line.print_version = true;
    } else if (word == "-h" || word == "--help") {
      m.failure = std::string(usage);
      return m;
    } else {
      m.failure = "unknown argument: " + word;
      return m;
    }
  }
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> words =
      split(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<const char*> argv{"vitrine-device"};
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size() - 1);
  const fuzz::process_settings before;

  const auto first = vitrine::parse_command_line(argc, argv.data());
  fuzz::require(vitrine::parse_command_line(argc, argv.data()) == first,
                "reading the same arguments twice gives equal results");
  fuzz::require(fuzz::process_settings{} == before, "reading the command line applies nothing");

  const model m = expected(words);
  if (first) {
    fuzz::require(!m.failure && *first == m.line, "the record is the one the options describe");
    return 0;
  }
  const corvex::error& e = first.error();
  fuzz::require(m.failure && e.message() == *m.failure, "the first bad argument is reported");
  fuzz::require(e.category() == "product-vitrine" && e.code() == 1,
                "every command-line error is product-vitrine:1");
  fuzz::require(std::string_view(e.location().file) == "device/src/app.cpp" &&
                    std::string_view(e.location().function) == "invalid",
                "every command-line error is made by invalid in device/src/app.cpp");
  fuzz::require_one_line(e);
  return 0;
}
