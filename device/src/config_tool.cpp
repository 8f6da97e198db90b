#include "vitrine/config_tool.hpp"

#include <unistd.h>

#include <cerrno>
#include <new>
#include <span>
#include <utility>

#include <boost/json/serialize.hpp>

#include "corvex/log.hpp"
#include "corvex/read_file.hpp"
#include "vitrine/app.hpp"
#include "vitrine/config.hpp"
#include "vitrine/device.hpp"

namespace vitrine {

namespace {

constexpr std::string_view usage =
    "usage: vitrine-config show [--config PATH] | vitrine-config check [--config PATH] "
    "[--strict]";

corvex::error invalid(std::string message) {
  return make_error(error_code::invalid_input, std::move(message));
}

corvex::error unknown_argument(std::string_view argument) {
  // Sized once: an argument of 128 KiB is copied once.
  std::string message = "unknown argument: ";
  message += argument;
  return invalid(std::move(message));
}

// Reads the file as the program's source does, but keeps the text until it has parsed, so
// that a text that is not JSON can be shown where its parser stopped.
class text_keeping_source final : public config_source {
 public:
  [[nodiscard]] document_result& read(const std::string& path) override {
    auto text = corvex::read_file(path);
    if (!text) {
      return document_.emplace(std::unexpect, corvex::file_error{.failure = text.error()});
    }
    text_ = std::move(*text);
    document_result& document = document_.emplace(corvex::parse_json_document(text_));
    // A document that loads needs the text no more: the rest runs in the memory the program's.
    if (document) std::string().swap(text_);
    return document;
  }

  // The document's root, when the file was read and parsed into an object.
  [[nodiscard]] const boost::json::object* root() const {
    return document_ && *document_ ? (*document_)->view().if_object() : nullptr;
  }

  // Where the parser stopped, when the text is not JSON.
  [[nodiscard]] std::optional<text_position> stopped() const {
    if (!document_ || *document_ ||
        document_->error().failure != corvex::file_failure::invalid_json) {
      return std::nullopt;
    }
    return position_in(text_, document_->error().parsed_size);
  }

 private:
  std::optional<document_result> document_;
  std::string text_;
};

bool continues_character(char byte) {
  return (static_cast<unsigned char>(byte) & 0xc0U) == 0x80U;
}

void append_reference_token(std::string& pointer, std::string_view key) {
  pointer += '/';
  for (const char byte : key) {
    if (byte == '~') {
      pointer += "~0";
    } else if (byte == '/') {
      pointer += "~1";
    } else {
      pointer += byte;
    }
  }
}

// `pointer` is the place of `input`, empty for the root; it is handed back as it came. The
// depth is the document's, which the parser holds to 32 levels.
// NOLINTNEXTLINE(misc-no-recursion)
void collect_ignored(const boost::json::object& input, const boost::json::object& written,
                     std::string& pointer, std::vector<std::string>& ignored) {
  for (const auto& member : input) {
    // The one key of the file that is none of the record's: editors read it, the program not.
    if (pointer.empty() && member.key() == "$schema") continue;
    const std::size_t place = pointer.size();
    append_reference_token(pointer, member.key());
    const boost::json::value* known = written.if_contains(member.key());
    if (known == nullptr) {
      ignored.push_back(pointer);
    } else if (member.value().is_object() && known->is_object()) {
      collect_ignored(member.value().get_object(), known->get_object(), pointer, ignored);
    }
    pointer.resize(place);
  }
}

std::vector<std::string> ignored_pointers(const boost::json::object& input,
                                          const boost::json::object& written) {
  std::vector<std::string> ignored;
  std::string pointer;
  collect_ignored(input, written, pointer, ignored);
  return ignored;
}

// The serializer's compact text, spread out: one pass over it, which costs far less than a
// serializer for each member. Outside strings that text holds no white space.
std::string indented_text(const boost::json::object& object) {
  const std::string compact = boost::json::serialize(object);
  std::string text;
  text.reserve(2 * compact.size());
  std::size_t depth = 0;        // objects open, outside arrays
  std::size_t array_depth = 0;  // arrays open: written as they are
  bool in_string = false;
  bool escaping = false;
  const auto new_line = [&] {
    text += '\n';
    text.append(2 * depth, ' ');
  };
  for (std::size_t index = 0; index < compact.size(); ++index) {
    const char byte = compact[index];
    if (in_string) {
      // The serializer escapes every control byte but DEL.
      if (byte == '\x7f') {
        text += "\\u007f";
        continue;
      }
      in_string = escaping || byte != '"';
      escaping = !escaping && byte == '\\';
      text += byte;
    } else if (byte == '"') {
      in_string = true;
      text += byte;
    } else if (byte == '[') {
      ++array_depth;
      text += byte;
    } else if (array_depth != 0) {
      array_depth -= byte == ']' ? 1 : 0;
      text += byte;
    } else if (byte == '{' && index + 1 < compact.size() && compact[index + 1] == '}') {
      text += "{}";
      ++index;
    } else if (byte == '{') {
      text += byte;
      ++depth;
      new_line();
    } else if (byte == '}') {
      --depth;
      new_line();
      text += byte;
    } else if (byte == ',') {
      text += byte;
      new_line();
    } else if (byte == ':') {
      text += ": ";
    } else {
      text += byte;
    }
  }
  return text;
}

std::string stopped_line(text_position place) {
  return "config JSON parse stopped at line " + std::to_string(place.line) + ", column " +
         std::to_string(place.column) + "\n";
}

std::string ignored_lines(const std::vector<std::string>& pointers) {
  std::string lines;
  for (const std::string& pointer : pointers) {
    lines += "ignored key: ";
    lines += escape_control_bytes(pointer);
    lines += '\n';
  }
  return lines;
}

tool_report loaded_report(const tool_command_line& options, config configuration,
                          const boost::json::object& input) {
  configuration.portal.setup_passphrase = std::string(hidden_passphrase);
  const boost::json::object written = to_json(configuration);
  // The writer says that memory ran out by an empty object, which no configuration is written
  // as: "show" would print it, and "check" name every key as ignored.
  if (written.empty()) throw std::bad_alloc();
  tool_report report;
  if (options.action == tool_action::show) {
    report.output = indented_text(written) + "\n";
    return report;
  }
  const std::vector<std::string> ignored = ignored_pointers(input, written);
  report.notes = ignored_lines(ignored);
  report.status = options.strict && !ignored.empty() ? 1 : 0;
  return report;
}

}  // namespace

// Memory runs out here only making an error: the path copied, or a message that holds a huge
// argument.
corvex::result<tool_command_line> parse_tool_command_line(int argc, const char* const* argv) try {
  const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
  if (arguments.size() < 2) return corvex::fail<tool_command_line>(invalid(std::string(usage)));
  tool_command_line options;
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (index == 1 && argument == "show") {
      options.action = tool_action::show;
    } else if (index == 1 && argument == "check") {
      options.action = tool_action::check;
    } else if (argument == "-h" || argument == "--help") {
      return corvex::fail<tool_command_line>(invalid(std::string(usage)));
    } else if (index > 1 && argument == "--config") {
      if (++index == arguments.size()) {
        return corvex::fail<tool_command_line>(invalid("--config requires a path"));
      }
      options.config_path = arguments[index];
    } else if (index > 1 && argument == "--strict" && options.action == tool_action::check) {
      options.strict = true;
    } else {
      return corvex::fail<tool_command_line>(unknown_argument(argument));
    }
  }
  return options;
} catch (const std::bad_alloc&) {
  return corvex::fail<tool_command_line>(out_of_memory());
}

text_position position_in(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  text_position place;
  std::size_t line_start = 0;
  for (std::size_t index = 0; index < before.size(); ++index) {
    if (before[index] == '\n') {
      ++place.line;
      line_start = index + 1;
    }
  }
  for (const char byte : before.substr(line_start)) {
    if (!continues_character(byte)) ++place.column;
  }
  // A stop inside a character is a stop at that character, which is counted already.
  if (offset < text.size() && continues_character(text[offset]) && place.column > 1) {
    --place.column;
  }
  return place;
}

std::string json_pointer(const std::vector<std::string_view>& keys) try {
  std::string pointer;
  for (const std::string_view key : keys) append_reference_token(pointer, key);
  return pointer;
} catch (const std::bad_alloc&) {
  return {};
}

corvex::result<std::vector<std::string>> ignored_keys(const boost::json::object& input,
                                                      const boost::json::object& written) try {
  return ignored_pointers(input, written);
} catch (const std::bad_alloc&) {
  return corvex::fail<std::vector<std::string>>(out_of_memory());
}

std::string indented_json(const boost::json::object& object) try {
  return indented_text(object);
} catch (const std::bad_alloc&) {
  return {};
}

tool_report run_tool(const tool_command_line& options) try {
  text_keeping_source source;
  auto configuration = load_config(options.config_path, source);
  if (!configuration) {
    tool_report failed;
    failed.failure = std::move(configuration).error();
    failed.status = 1;
    if (const auto stopped = source.stopped(); stopped && options.action == tool_action::check) {
      failed.notes = stopped_line(*stopped);
    }
    return failed;
  }
  // A configuration that loaded has a root object; the empty one only keeps the compiler sure.
  const boost::json::object empty;
  const boost::json::object* root = source.root();
  return loaded_report(options, std::move(*configuration), root != nullptr ? *root : empty);
} catch (const std::bad_alloc&) {
  tool_report failed;
  failed.failure = out_of_memory();
  failed.status = 1;
  return failed;
}

// Nothing is left to tell should standard error itself fail.
int print_report(const tool_report& report) {
  if (report.failure) print_error(*report.failure);
  write_to_standard_error(report.notes);
  const std::string_view output = report.output;
  if (corvex::write_all(STDOUT_FILENO, std::span(&output, 1))) return report.status;
  try {
    print_error(make_error(error_code::write_failed,
                           "configuration could not be written: " + error_number_text(errno)));
  } catch (const std::bad_alloc&) {
    print_error(out_of_memory());
  }
  return 1;
}

int start_tool(int argc, const char* const* argv) {
  const auto options = parse_tool_command_line(argc, argv);
  if (!options) {
    print_error(options.error());
    return 1;
  }
  return print_report(run_tool(*options));
}

}  // namespace vitrine
