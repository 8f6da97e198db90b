#include "corvex/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include <boost/json/parser.hpp>

#include "corvex/error.hpp"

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
  // The reads fill the text in place: nothing is zeroed first that a read then overwrites.
  std::size_t used = 0;
  bool at_end = false;
  bool failed = false;
  const auto read_into = [&](char* data, std::size_t size) {
    while (used < size) {
      const ::ssize_t count =
          ::read(fd, std::next(data, static_cast<std::ptrdiff_t>(used)), size - used);
      if (count > 0) {
        used += static_cast<std::size_t>(count);
      } else if (count < 0 && errno == EINTR) {
        continue;
      } else {
        at_end = true;
        failed = count < 0;
        break;
      }
    }
    return used;
  };
  text.resize_and_overwrite(capacity, read_into);
  while (!at_end) {
    if (used > text.max_size() / 2) return std::unexpected(file_failure::too_large);
    text.resize_and_overwrite(used * 2, read_into);
  }
  if (failed) return std::unexpected(file_failure::cannot_open);
  return text;
} catch (const std::bad_alloc&) {
  // What was read so far is already released.
  return std::unexpected(file_failure::too_large);
}

// A monotonic arena of equal blocks after a first one that may be smaller: an allocation goes
// at the end of the current block, or starts a new one, and nothing is freed until the arena
// dies. Blocks of one size, rather than blocks that double, keep the address space the
// document takes within a block of what it uses; an allocation too large for a share of a
// block (a long string, a long array) gets a block of exactly its own size and leaves the
// current one as it is.
class document_arena final : public boost::json::memory_resource {
 public:
  document_arena(std::size_t first_block_size, std::size_t block_size) noexcept
      : next_block_size_(first_block_size), block_size_(block_size) {}
  document_arena(const document_arena&) = delete;
  document_arena& operator=(const document_arena&) = delete;
  document_arena(document_arena&&) = delete;
  document_arena& operator=(document_arena&&) = delete;
  ~document_arena() override {
    while (blocks_ != nullptr) {
      block* const freed = std::exchange(blocks_, blocks_->next);
      std::allocator<unsigned char>().deallocate(
          static_cast<unsigned char*>(static_cast<void*>(freed)), freed->size);
    }
  }

 private:
  // Each block begins with the link to the one taken before it and its own size, link
  // included, which the link's alignment leaves room for.
  struct alignas(std::max_align_t) block {
    block* next;
    std::size_t size;
  };
  static_assert(sizeof(block) == alignof(std::max_align_t));

  // A second turn finds room: every block after the first holds eight times `size`.
  void* do_allocate(std::size_t size, std::size_t alignment) override {
    for (;;) {
      if (void* fitted = std::align(alignment, size, cursor_, available_)) {
        cursor_ = std::next(static_cast<unsigned char*>(fitted), static_cast<std::ptrdiff_t>(size));
        available_ -= size;
        return fitted;
      }
      if (size > block_size_ / 8) return new_block(size);
      cursor_ = new_block(next_block_size_);
      available_ = std::exchange(next_block_size_, block_size_);
    }
  }

  void do_deallocate(void* /*unused*/, std::size_t /*unused*/, std::size_t /*unused*/) override {}

  [[nodiscard]] bool do_is_equal(const memory_resource& other) const noexcept override {
    return this == &other;
  }

  // Room for `size` bytes after a new block's link, aligned for anything; throws
  // std::bad_alloc when memory has run out.
  void* new_block(std::size_t size) {
    // A size whose link does not fit asks for more than the allocator gives, which it refuses.
    constexpr std::size_t largest = std::numeric_limits<std::size_t>::max();
    const std::size_t total = size > largest - sizeof(block) ? largest : sizeof(block) + size;
    // The arena owns its blocks: its destructor frees them.
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
    blocks_ = ::new (std::allocator<unsigned char>().allocate(total))
        block{.next = blocks_, .size = total};
    return std::next(blocks_);
  }

  std::size_t next_block_size_;
  std::size_t block_size_;
  block* blocks_ = nullptr;
  void* cursor_ = nullptr;
  std::size_t available_ = 0;
};

// The parsed value of a configuration takes two to three times its text (measured from 2 KiB to
// 40 MiB): a small file fits in its first block, at most 16 KiB, which is within what the heap
// already holds and all that the sections of a file of one long string need. A document that
// outgrows it takes blocks of a thirty-second of its text, so that the unused end of the last is
// at most 1/32 of the text.
constexpr std::size_t first_block_size(std::size_t text_size) {
  constexpr std::size_t smallest = std::size_t{1} << 10;
  constexpr std::size_t largest = std::size_t{16} << 10;
  return text_size < smallest / 3 ? smallest : text_size < largest / 3 ? text_size * 3 : largest;
}

constexpr std::size_t block_size(std::size_t text_size) {
  return std::max(first_block_size(text_size), text_size / 32);
}

}  // namespace
}  // namespace corvex

// Freeing a node in the arena does nothing, so Boost.JSON skips destroying a document's nodes.
template <>
struct boost::json::is_deallocate_trivial<corvex::document_arena> {
  static constexpr bool value = true;
};

namespace corvex {
namespace {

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

}  // namespace

std::expected<json_document, file_error> parse_json_document(std::string_view text) try {
  auto arena =
      std::make_unique<document_arena>(first_block_size(text.size()), block_size(text.size()));
  std::expected<boost::json::value, file_error> value = parse_text(text, arena.get());
  CORVEX_RETURN_IF_FAILED(value);
  return json_document(std::move(arena), std::move(*value));
} catch (const std::bad_alloc&) {
  return std::unexpected(file_error{.failure = file_failure::too_large});
}

std::expected<std::string, file_failure> read_file(const std::string& path) {
  // A path holding a zero byte would open a shorter one.
  if (std::strlen(path.c_str()) != path.size()) return std::unexpected(file_failure::cannot_open);
  // Opening never waits, not even for the writer of a FIFO.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): POSIX's open takes a mode that way.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::unexpected(file_failure::cannot_open);
  std::expected<std::string, file_failure> text = read_all(fd);
  ::close(fd);
  return text;
}

std::expected<boost::json::value, file_failure> json_document::value() const noexcept try {
  return boost::json::value(value_, boost::json::storage_ptr());
} catch (const std::bad_alloc&) {
  return std::unexpected(file_failure::too_large);
}

std::expected<json_document, file_error> read_json_file(const std::string& path) {
  std::expected<std::string, file_failure> text = read_file(path);
  if (!text) return std::unexpected(file_error{.failure = text.error()});
  return parse_json_document(*text);
}

std::expected<boost::json::value, file_error> read_json_value(const std::string& path) {
  std::expected<std::string, file_failure> text = read_file(path);
  if (!text) return std::unexpected(file_error{.failure = text.error()});
  return parse_text(*text, {});
}

}  // namespace corvex
