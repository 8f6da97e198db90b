#include "corvex/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "corvex/config.hpp"
#include "corvex/json_config.hpp"
#include "test_support/error_facts.hpp"
#include "test_support/temp_dir.hpp"

namespace {

namespace json_config = corvex::json_config;
using test_support::facts_of;
using test_support::reader_facts;

constexpr json_config::options opts{
    .category = "test.readers", .invalid_code = 11, .not_found_code = 12};

// A valid document of about 200 KiB: many times the first read of a file whose size is not
// known in advance, so that reading it must grow the text several times.
std::string large_document() {
  return R"({"padding": ")" + std::string(200 << 10, 'p') + R"(", "last": 1})";
}

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#else
  return false;
#endif
}

// A fresh folder per test (see test_support::temp_dir_test).
class ReadFile : public test_support::temp_dir_test {
 protected:
  std::string fifo() const {
    const std::string path = path_of("fifo");
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
  }

  // A file of 15 TiB of which nothing is on disk: far more than memory can hold.
  std::string sparse_file() const {
    const std::string path = path_of("sparse.json");
    { std::ofstream create(path); }
    std::filesystem::resize_file(path, std::uintmax_t{15} << 40);
    return path;
  }
};

// Writes `text` into the FIFO at `path` and closes it. The FIFO has its writer before this
// returns (opened for reading and writing, which never waits), so a reader finds it there.
std::thread fifo_writer(const std::string& path, std::string text) {
  const int fd = ::open(path.c_str(), O_RDWR);
  EXPECT_GE(fd, 0) << path;
  return std::thread([fd, text = std::move(text)] {
    if (fd < 0) return;
    for (std::size_t done = 0; done < text.size();) {
      const ::ssize_t count = ::write(fd, text.data() + done, text.size() - done);
      if (count <= 0) break;
      done += static_cast<std::size_t>(count);
    }
    ::close(fd);
  });
}

TEST_F(ReadFile, FifoWithoutWriterReadsAsEmptyAtOnce) {
  const std::string path = fifo();
  const auto start = std::chrono::steady_clock::now();
  const auto text = corvex::read_file(path);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "");

  const auto loaded = json_config::load_value(path, opts);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(facts_of(loaded.error()), reader_facts("test.readers", "incomplete JSON", 11));
}

TEST_F(ReadFile, FifoWithWriterIsReadToItsEnd) {
  const std::string path = fifo();
  const std::string document = large_document();
  std::thread writer = fifo_writer(path, document);
  const auto text = corvex::read_file(path);
  writer.join();
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, document);
}

TEST_F(ReadFile, LoadValueGrowsTheTextOfAFifo) {
  const std::string path = fifo();
  std::thread writer = fifo_writer(path, large_document());
  const auto loaded = json_config::load_value(path, opts);
  writer.join();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  const boost::json::object* root = loaded->if_object();
  ASSERT_NE(root, nullptr);
  const boost::json::value* padding = root->if_contains("padding");
  ASSERT_NE(padding, nullptr);
  ASSERT_TRUE(padding->is_string());
  EXPECT_EQ(padding->get_string().size(), std::size_t{200} << 10);
  EXPECT_NE(root->if_contains("last"), nullptr);
}

// Memory runs out at once for a file whose size is far beyond it: each loader reports the
// file as one it cannot load, in its own category and with its own code.
TEST_F(ReadFile, FileTooLargeForMemory) {
  if (sanitized()) GTEST_SKIP() << "a sanitizer's allocator ends the process instead";
  const std::string path = sparse_file();

  const auto text = corvex::read_file(path);
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error(), corvex::file_failure::too_large);

  const auto value = json_config::load_value(path, opts);
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(facts_of(value.error()),
            reader_facts("test.readers", "config file is too large to load", 12));

  const auto foundation = corvex::load_config(path);
  ASSERT_FALSE(foundation.has_value());
  EXPECT_EQ(facts_of(foundation.error()),
            reader_facts("corvex.config", "config file is too large to load", 1));
}

TEST_F(ReadFile, OpenFailuresAndParseErrors) {
  const auto directory = corvex::read_json_file(dir().string());
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error().failure, corvex::file_failure::cannot_open);

  const auto nul = corvex::read_file("/dev/null\0/x");
  EXPECT_TRUE(nul.has_value()) << "the literal ends at its NUL";
  const auto with_nul = corvex::read_file(std::string("/dev/null\0/x", 12));
  ASSERT_FALSE(with_nul.has_value());
  EXPECT_EQ(with_nul.error(), corvex::file_failure::cannot_open);

  const auto empty = corvex::read_json_file("/dev/null");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().failure, corvex::file_failure::invalid_json);
  EXPECT_EQ(empty.error().parse_error.message(), "incomplete JSON");
}

}  // namespace
