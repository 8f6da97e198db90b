#pragma once

// What the fuzz targets share: aborting on a broken property, the checks every error must
// pass, and an in-memory file through which the loaders read an input by path.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <string>
#include <string_view>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "corvex/error.hpp"
#include "corvex/log.hpp"

namespace fuzz {

// Ends the run with a note that libFuzzer shows beside the input.
[[noreturn]] inline void violated(const char* property) {
  std::fprintf(stderr, "property violated: %s\n", property);
  std::abort();
}

inline void require(bool holds, const char* property) {
  if (!holds) violated(property);
}

// The text parsed as the loaders parse it, or the parser's message.
inline std::expected<boost::json::value, std::string> parse_json(std::string_view text) {
  boost::system::error_code ec;
  boost::json::value document = boost::json::parse(text, ec);
  if (ec) return std::unexpected(ec.message());
  return document;
}

inline std::ptrdiff_t newlines(std::string_view text) {
  return std::count(text.begin(), text.end(), '\n');
}

// An error describes as one line: the only newlines in its description are those that its
// message took over from the input (a key or an argument quoted byte for byte).
inline void require_one_line(const corvex::error& e) {
  require(e.location().file != nullptr && e.location().function != nullptr,
          "an error's location has both texts");
  require(newlines(e.describe()) == newlines(e.message()), "an error describes as one line");
  require(newlines(e.describe(corvex::error_config{})) == newlines(e.message()),
          "an error describes as one line with every part shown");
}

// What the program prints of an error (`escaped`, the description with its control bytes
// escaped) is one line with no control byte at all, and as long as the description plus three
// bytes for each control byte in it.
inline void require_printable(const corvex::error& e, std::string_view escaped) {
  const std::string description = e.describe();
  const auto control = [](unsigned char c) { return c < 0x20 || c == 0x7f; };
  require(std::none_of(escaped.begin(), escaped.end(), control),
          "a printed error holds no control byte");
  const auto controls = std::count_if(description.begin(), description.end(), control);
  require(escaped.size() == description.size() + 3 * static_cast<std::size_t>(controls),
          "a printed error differs from its description only by the escapes");
}

// The process-wide settings that only corvex::configure may change.
struct process_settings {
  corvex::error_config errors = corvex::default_error_config();
  corvex::log_level level = corvex::default_logger().level();

  friend bool operator==(const process_settings&, const process_settings&) = default;
};

// A file in memory whose path the loaders open like any other; rewritten for each input.
class memory_file {
 public:
  memory_file() : fd_(::memfd_create("fuzz-input", MFD_CLOEXEC)) {
    require(fd_ >= 0, "memfd_create works");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  memory_file(const memory_file&) = delete;
  memory_file& operator=(const memory_file&) = delete;
  ~memory_file() { ::close(fd_); }

  // Replaces the content with `text` and returns the path.
  const std::string& hold(std::string_view text) {
    require(::ftruncate(fd_, 0) == 0, "the input file can be emptied");
    std::size_t done = 0;
    while (done < text.size()) {
      const ::ssize_t count =
          ::pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
      require(count > 0, "the input file can be written");
      done += static_cast<std::size_t>(count);
    }
    return path_;
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace fuzz
