#include "corvex/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

#include <boost/json/parser.hpp>

namespace corvex {

namespace {

// Reads from `fd`, opened without blocking, to the end. A regular file's size is a hint for
// one allocation; the text still grows if the file does. Anything else is read blocking again,
// so that a FIFO with a writer is read to its end. A size the string cannot hold is a file too
// large, as one that memory cannot hold.
std::expected<std::string, file_failure> read_all(int fd) try {
  std::string text;
  struct stat status {};
  std::size_t capacity = 4096;
  const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (regular && status.st_size > 0) {
    // One byte more than the size, so that reaching the end needs no second allocation.
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size >= text.max_size()) return std::unexpected(file_failure::too_large);
    capacity = static_cast<std::size_t>(size) + 1;
  }
  // Of the status flags only O_NONBLOCK was set; a regular file's reads never wait anyway.
  if (!regular && ::fcntl(fd, F_SETFL, 0) < 0) return std::unexpected(file_failure::cannot_open);
  text.resize(capacity);
  std::size_t used = 0;
  for (;;) {
    if (used == text.size()) {
      if (used > text.max_size() / 2) return std::unexpected(file_failure::too_large);
      text.resize(used * 2);
    }
    const ::ssize_t count = ::read(fd, &text[used], text.size() - used);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(file_failure::cannot_open);
    }
    used += static_cast<std::size_t>(count);
  }
  text.resize(used);
  return text;
} catch (const std::bad_alloc&) {
  // What was read so far is already released.
  return std::unexpected(file_failure::too_large);
}

// The parsed value of a configuration takes two to three times its text (measured from 2 KiB to
// 40 MiB). The arena rounds the first block up to a power of two, so twice the text holds most
// documents in that one block; a document that needs more gets blocks of twice the size before.
std::size_t first_block_size(std::size_t text_size) {
  constexpr std::size_t factor = 2;
  constexpr std::size_t largest = std::numeric_limits<std::size_t>::max() / factor;
  return text_size < largest ? text_size * factor : std::numeric_limits<std::size_t>::max();
}

// Boost.JSON's non-throwing parse still throws std::bad_alloc when memory runs out, and so does
// an arena that cannot grow.
std::expected<boost::json::value, file_error> parse_text(std::string_view text,
                                                         boost::json::storage_ptr storage) try {
  // What boost::json::parse does, keeping the count of bytes the parser took.
  std::array<unsigned char, BOOST_JSON_STACK_BUFFER_SIZE> stack{};
  boost::json::parser parser(boost::json::storage_ptr(), {}, stack.data(), stack.size());
  parser.reset(std::move(storage));
  boost::system::error_code ec;
  const std::size_t parsed_size = parser.write(text, ec);
  if (ec) {
    return std::unexpected(file_error{
        .failure = file_failure::invalid_json, .parse_error = ec, .parsed_size = parsed_size});
  }
  return parser.release();
} catch (const std::bad_alloc&) {
  return std::unexpected(file_error{.failure = file_failure::too_large});
}

std::expected<boost::json::value, file_error> parse_shared(std::string_view text) try {
  return parse_text(text, boost::json::make_shared_resource<boost::json::monotonic_resource>(
                              first_block_size(text.size())));
} catch (const std::bad_alloc&) {
  return std::unexpected(file_error{.failure = file_failure::too_large});
}

}  // namespace

std::expected<json_document, file_error> parse_json_document(std::string_view text) try {
  auto arena = std::make_unique<boost::json::monotonic_resource>(first_block_size(text.size()));
  std::expected<boost::json::value, file_error> value = parse_text(text, arena.get());
  if (!value) return std::unexpected(value.error());
  return json_document(std::move(arena), std::move(*value));
} catch (const std::bad_alloc&) {
  return std::unexpected(file_error{.failure = file_failure::too_large});
}

std::expected<std::string, file_failure> read_file(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::unexpected(file_failure::cannot_open);
  // Opening never waits, not even for the writer of a FIFO.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): POSIX's open takes a mode that way.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::unexpected(file_failure::cannot_open);
  std::expected<std::string, file_failure> text = read_all(fd);
  ::close(fd);
  return text;
}

std::expected<json_document, file_error> read_json_file(const std::string& path) {
  std::expected<std::string, file_failure> text = read_file(path);
  if (!text) return std::unexpected(file_error{.failure = text.error()});
  return parse_json_document(*text);
}

std::expected<boost::json::value, file_error> read_json_value(const std::string& path) {
  std::expected<std::string, file_failure> text = read_file(path);
  if (!text) return std::unexpected(file_error{.failure = text.error()});
  return parse_shared(*text);
}

}  // namespace corvex
