#pragma once

// Reading a configuration file whole, once, and parsing it as JSON.

#include "corvex/requirements.hpp"
#if CORVEX_HAS_STD_EXPECTED

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <boost/json/memory_resource.hpp>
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
  std::size_t parsed_size = 0;  // for invalid_json: the bytes the parser took before it stopped
};

// The whole content of the file at `path`, byte for byte, with no size limit other than
// memory. Opening never blocks: a FIFO with no writer reads as empty text, one with a writer
// is read to its end. A path holding a NUL byte cannot be opened. The file is closed on
// every path.
[[nodiscard]] std::expected<std::string, file_failure> read_file(const std::string& path);

// A parsed file: its value and the arena that holds every node of it. The value's storage
// points into the arena without owning it, so that building the value counts no references and
// destroying the document frees the arena's few blocks instead of the value's every node. The
// document can be moved but not assigned.
class json_document {
 public:
  json_document(std::unique_ptr<boost::json::memory_resource> arena,
                boost::json::value value) noexcept
      : arena_(std::move(arena)), value_(std::move(value)) {}
  json_document(const json_document&) = delete;
  json_document& operator=(const json_document&) = delete;
  json_document(json_document&&) noexcept = default;
  json_document& operator=(json_document&&) = delete;
  ~json_document() = default;

  // The value read in place, valid while the document lives. A copy made from it, or from any
  // part of it, allocates in the arena too (Boost.JSON copies a value into its source's
  // storage): it must not outlive the document, and two threads must not copy at once. Take a
  // value out with `value()`.
  [[nodiscard]] const boost::json::value& view() const& noexcept { return value_; }
  [[nodiscard]] const boost::json::value& view() const&& = delete;

  // A copy of the whole value in the default memory resource: an ordinary value, independent
  // of the document. Fails with too_large when memory runs out.
  [[nodiscard]] std::expected<boost::json::value, file_failure> value() const noexcept;

 private:
  // Declared first, so destroyed after the value that points into it.
  std::unique_ptr<boost::json::memory_resource> arena_;
  boost::json::value value_;
};

// The file read as above and parsed with Boost.JSON's default options into an arena of its own
// (blocks of one size, a thirty-second of the text for a large file, so that the address space
// the document takes stays close to what it uses). A regular file of more than 256 KiB is read
// whole into pages of its own and parsed a piece at a time, each piece given back once parsed,
// so that its text does not stand whole beside its document; the verdict and `parsed_size` are
// those of parsing the text whole. The text is released before this returns. An arena that
// cannot grow fails as too_large, as the read does.
[[nodiscard]] std::expected<json_document, file_error> read_json_file(const std::string& path);

// `text` parsed as read_json_file parses a file's text: the document, or invalid_json with the
// parser's error and where in the text it stopped, or too_large.
[[nodiscard]] std::expected<json_document, file_error> parse_json_document(std::string_view text);

// The file read and parsed as read_json_file reads and parses it, into the default memory
// resource: an ordinary value, which may be copied, shared between threads and changed as any
// other.
[[nodiscard]] std::expected<boost::json::value, file_error> read_json_value(
    const std::string& path);

}  // namespace corvex

#endif  // CORVEX_HAS_STD_EXPECTED
