#pragma once

// Reading a configuration file whole, once, and parsing it as JSON.

#include <expected>
#include <string>

#include <boost/json/value.hpp>
#include <boost/system/error_code.hpp>

namespace corvex {

// Why a file gave no JSON value.
enum class file_failure {
  cannot_open,   // the open failed, or a read after it: a short text is never parsed
  too_large,     // memory ran out reading or parsing it, or its size is more than a string holds
  invalid_json,  // the text is not one JSON value under the default parse options
};

struct file_error {
  file_failure failure = file_failure::cannot_open;
  boost::system::error_code parse_error{};  // the parser's error, for invalid_json
};

// The whole content of the file at `path`, byte for byte, with no size limit other than
// memory. Opening never blocks: a FIFO with no writer reads as empty text, one with a writer
// is read to its end. A path holding a NUL byte cannot be opened. The file is closed on
// every path.
[[nodiscard]] std::expected<std::string, file_failure> read_file(const std::string& path);

// The file read as above and parsed with Boost.JSON's default options; the text is released
// before this returns.
[[nodiscard]] std::expected<boost::json::value, file_error> read_json_file(const std::string& path);

}  // namespace corvex
