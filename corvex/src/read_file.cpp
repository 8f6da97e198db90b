#include "corvex/read_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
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
#include <type_traits>
#include <utility>

#include <boost/json/stream_parser.hpp>

#include "corvex/error.hpp"

namespace corvex {

namespace {

// Reads from `fd` to the end, into a text first given room for `capacity` bytes: the text still
// grows if the file holds more. A size the text cannot hold is a file too large, as one that
// memory cannot hold.
template <class Text>
std::expected<Text, file_failure> read_all(int fd, std::uint64_t capacity) try {
  Text text;
  if (capacity > text.max_size()) return std::unexpected(file_failure::too_large);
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
  // Room for `size` bytes, filled: a string throws std::bad_alloc when memory runs out (caught
  // below), a file's own pages say so.
  const auto fill = [&](std::size_t size) {
    if constexpr (std::is_same_v<Text, std::string>) {
      text.resize_and_overwrite(size, read_into);
      return true;
    } else {
      return text.resize_and_overwrite(size, read_into);
    }
  };
  if (!fill(capacity)) return std::unexpected(file_failure::too_large);
  while (!at_end) {
    if (used > text.max_size() / 2 || !fill(used * 2)) {
      return std::unexpected(file_failure::too_large);
    }
  }
  if (failed) return std::unexpected(file_failure::cannot_open);
  return text;
} catch (const std::bad_alloc&) {
  // What was read so far is already released.
  return std::unexpected(file_failure::too_large);
}

// A file opened for reading without blocking, not even for the writer of a FIFO, and closed
// when this goes. A regular file's size is known up front; anything else is read blocking
// again, so that a FIFO with a writer is read to its end.
class opened_file {
 public:
  explicit opened_file(const std::string& path) noexcept {
    // A path holding a zero byte would open a shorter one.
    if (std::strlen(path.c_str()) != path.size()) return;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): POSIX's open takes a mode that way.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return;
    struct stat status {};
    const bool regular = ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
    if (regular) size_ = static_cast<std::uint64_t>(std::max<::off_t>(status.st_size, 0));
    // Of the status flags only O_NONBLOCK was set; a regular file's reads never wait anyway.
    if (!regular && ::fcntl(fd_, F_SETFL, 0) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  opened_file(const opened_file&) = delete;
  opened_file& operator=(const opened_file&) = delete;
  opened_file(opened_file&&) = delete;
  opened_file& operator=(opened_file&&) = delete;
  ~opened_file() {
    if (fd_ >= 0) ::close(fd_);
  }

  [[nodiscard]] bool is_open() const noexcept { return fd_ >= 0; }

  // The size of a regular file when it was opened: 0 for anything else, and for a file that
  // says nothing of its size (as many in /proc do).
  [[nodiscard]] std::uint64_t size() const noexcept { return size_; }

  // The whole text, in a Text. A regular file takes one buffer of its size and a byte, which
  // lets the read see the end without a second allocation; anything else starts at 4 KiB.
  template <class Text>
  [[nodiscard]] std::expected<Text, file_failure> read() const {
    return read_all<Text>(fd_, size_ > 0 ? size_ + 1 : 4096);
  }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// A large file's text in pages mapped for it alone, so that the pages the parser has passed can
// be given back while it parses on: the text then no longer stands whole beside the document.
class file_text {
 public:
  file_text() noexcept = default;
  file_text(const file_text&) = delete;
  file_text& operator=(const file_text&) = delete;
  file_text(file_text&& other) noexcept
      : pages_(std::exchange(other.pages_, nullptr)),
        mapped_(std::exchange(other.mapped_, 0)),
        size_(std::exchange(other.size_, 0)),
        released_(std::exchange(other.released_, 0)) {}
  file_text& operator=(file_text&&) = delete;
  ~file_text() {
    if (mapped_ > released_) ::munmap(at(released_), mapped_ - released_);
  }

  [[nodiscard]] static constexpr std::size_t max_size() noexcept {
    return static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()) / 2;
  }
  [[nodiscard]] std::string_view view() const noexcept { return {pages_, size_}; }

  // What std::string::resize_and_overwrite does: room for `capacity` bytes, the text kept, and
  // the size `fill(data, capacity)` returns; false, the text as it was, when the address space
  // has run out.
  template <class Fill>
  bool resize_and_overwrite(std::size_t capacity, Fill fill) {
    if (!reserve(capacity)) return false;
    size_ = fill(pages_, capacity);
    return true;
  }

  // Gives back the text before `end`, a multiple of the page size that no one reads again.
  void release_before(std::size_t end) noexcept {
    ::munmap(at(released_), end - released_);
    released_ = end;
  }

 private:
  [[nodiscard]] char* at(std::size_t offset) const noexcept {
    return std::next(pages_, static_cast<std::ptrdiff_t>(offset));
  }

  // A file that grew since it was opened is copied into a larger mapping, as a string would be.
  bool reserve(std::size_t capacity) {
    if (capacity <= mapped_) return true;
    void* grown =
        ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (grown == MAP_FAILED) return false;
    if (mapped_ > 0) {
      std::memcpy(grown, pages_, size_);
      ::munmap(pages_, mapped_);
    }
    pages_ = static_cast<char*>(grown);
    mapped_ = capacity;
    return true;
  }

  char* pages_ = nullptr;
  std::size_t mapped_ = 0;
  std::size_t size_ = 0;
  std::size_t released_ = 0;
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

// A monotonic arena of equal blocks after a first one that may be smaller: an allocation goes
// at the end of the current block, or starts a new one, and nothing is freed until the arena
// dies. Blocks of one size, rather than blocks that double, keep the address space the
// document takes within a block of what it uses; an allocation too large for a share of a
// block (a long string, a long array) gets a block of exactly its own size and leaves the
// current one as it is.
class document_arena final : public boost::json::memory_resource {
 public:
  // Blocks sized for a text of `text_size` bytes.
  explicit document_arena(std::size_t text_size) noexcept
      : next_block_size_(first_block_size(text_size)), block_size_(block_size(text_size)) {}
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

}  // namespace
}  // namespace corvex

// Freeing a node in the arena does nothing, so Boost.JSON skips destroying a document's nodes.
template <>
struct boost::json::is_deallocate_trivial<corvex::document_arena> {
  static constexpr bool value = true;
};

namespace corvex {
namespace {

// A JSON text parsed piece by piece into `storage`, each piece free to go once written; the
// parser's own stack lives in `scratch`. Boost.JSON's non-throwing parse still throws
// std::bad_alloc when memory runs out, and so does an arena that cannot grow: the callers catch
// it.
class text_parser {
 public:
  text_parser(boost::json::storage_ptr storage, boost::json::storage_ptr scratch)
      : parser_(std::move(scratch), {}, stack_.data(), stack_.size()) {
    parser_.reset(std::move(storage));
  }

  // Parses the next piece of the text; false once the text is found not to be JSON.
  bool write(std::string_view piece) {
    parsed_size_ += parser_.write(piece.data(), piece.size(), ec_);
    return !ec_;
  }

  // The value of every piece written, or invalid_json with the parser's error and the bytes it
  // took before it stopped.
  std::expected<boost::json::value, file_error> finish() {
    if (!ec_ && !parser_.done()) parser_.finish(ec_);
    if (ec_) {
      return std::unexpected(file_error{
          .failure = file_failure::invalid_json, .parse_error = ec_, .parsed_size = parsed_size_});
    }
    return parser_.release();
  }

 private:
  // What boost::json::parse starts its stack in.
  std::array<unsigned char, BOOST_JSON_STACK_BUFFER_SIZE> stack_{};
  boost::json::stream_parser parser_;
  boost::system::error_code ec_;
  std::size_t parsed_size_ = 0;
};

// `text` parsed in one piece.
std::expected<boost::json::value, file_error> parse_text(std::string_view text,
                                                         boost::json::storage_ptr storage) try {
  text_parser parser(std::move(storage), {});
  parser.write(text);
  return parser.finish();
} catch (const std::bad_alloc&) {
  return std::unexpected(file_error{.failure = file_failure::too_large});
}

// A large file's text is parsed this many bytes at a time, each piece given back once parsed:
// a multiple of every page size Linux has.
constexpr std::size_t piece_size = std::size_t{256} << 10;

// The memory of the parser's own stack, counted. It holds the values of the containers the
// parser is in, and the start of a string that a piece ends in: that is how a string longer
// than a piece shows.
class counted_resource final : public boost::json::memory_resource {
 public:
  [[nodiscard]] std::size_t held() const noexcept { return held_; }

 private:
  // As Boost.JSON's default resource does, through operator new: the stack asks for no
  // stricter alignment than it gives.
  void* do_allocate(std::size_t size, std::size_t /*unused*/) override {
    void* memory = std::allocator<unsigned char>().allocate(size);
    held_ += size;
    return memory;
  }
  void do_deallocate(void* memory, std::size_t size, std::size_t /*unused*/) override {
    std::allocator<unsigned char>().deallocate(static_cast<unsigned char*>(memory), size);
    held_ -= size;
  }
  [[nodiscard]] bool do_is_equal(const memory_resource& other) const noexcept override {
    return this == &other;
  }

  std::size_t held_ = 0;
};

// `text` parsed a piece at a time, each piece given back once the parser has passed it. A
// string that runs on over pieces gathers on the parser's stack, as a long array does: once the
// stack holds more than a piece and a quarter of what was parsed, the rest is parsed at once,
// so that a long string costs at most about a piece more than parsing the text whole would.
std::expected<boost::json::value, file_error> parse_in_pieces(file_text& text,
                                                              boost::json::storage_ptr storage) {
  counted_resource scratch;
  text_parser parser(std::move(storage), &scratch);
  const std::string_view whole = text.view();
  std::size_t offset = 0;
  while (offset < whole.size()) {
    const bool at_once = scratch.held() > std::max(piece_size, offset / 4);
    const std::size_t size = at_once ? whole.size() - offset : piece_size;
    if (!parser.write(whole.substr(offset, size))) break;
    offset += size;
    if (!at_once && offset < whole.size()) text.release_before(offset);
  }
  return parser.finish();
}

// The file at `path` parsed into the storage that `make_storage(size)` gives for a text of
// `size` bytes. The file is read whole first; a regular file larger than a piece into pages of
// its own, given back as they are parsed.
template <class MakeStorage>
std::expected<boost::json::value, file_error> read_parsed(const std::string& path,
                                                          MakeStorage make_storage) try {
  const opened_file file(path);
  if (!file.is_open()) return std::unexpected(file_error{.failure = file_failure::cannot_open});
  if (file.size() > piece_size) {
    std::expected<file_text, file_failure> text = file.read<file_text>();
    if (!text) return std::unexpected(file_error{.failure = text.error()});
    return parse_in_pieces(*text, make_storage(text->view().size()));
  }
  std::expected<std::string, file_failure> text = file.read<std::string>();
  if (!text) return std::unexpected(file_error{.failure = text.error()});
  return parse_text(*text, make_storage(text->size()));
} catch (const std::bad_alloc&) {
  return std::unexpected(file_error{.failure = file_failure::too_large});
}

}  // namespace

std::expected<json_document, file_error> parse_json_document(std::string_view text) try {
  auto arena = std::make_unique<document_arena>(text.size());
  std::expected<boost::json::value, file_error> value = parse_text(text, arena.get());
  CORVEX_RETURN_IF_FAILED(value);
  return json_document(std::move(arena), std::move(*value));
} catch (const std::bad_alloc&) {
  return std::unexpected(file_error{.failure = file_failure::too_large});
}

std::expected<std::string, file_failure> read_file(const std::string& path) {
  const opened_file file(path);
  if (!file.is_open()) return std::unexpected(file_failure::cannot_open);
  return file.read<std::string>();
}

std::expected<boost::json::value, file_failure> json_document::value() const noexcept try {
  return boost::json::value(value_, boost::json::storage_ptr());
} catch (const std::bad_alloc&) {
  return std::unexpected(file_failure::too_large);
}

std::expected<json_document, file_error> read_json_file(const std::string& path) {
  std::unique_ptr<document_arena> arena;
  std::expected<boost::json::value, file_error> value =
      read_parsed(path, [&arena](std::uint64_t text_size) {
        // The storage is made before the arena moves, where the compiler still knows the pointer
        // is not null and drops Boost.JSON's check of it.
        auto made = std::make_unique<document_arena>(text_size);
        boost::json::storage_ptr storage(made.get());
        arena = std::move(made);
        return storage;
      });
  CORVEX_RETURN_IF_FAILED(value);
  return json_document(std::move(arena), std::move(*value));
}

std::expected<boost::json::value, file_error> read_json_value(const std::string& path) {
  return read_parsed(path, [](std::uint64_t /*unused*/) { return boost::json::storage_ptr(); });
}

}  // namespace corvex
