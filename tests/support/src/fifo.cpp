/*
 * Feeds a text into a FIFO from a thread of its own, while keeper_ holds a read end open for the
 * object's whole life.
 */
#include "test_support/fifo.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace test_support {

fifo_writer::fifo_writer(const std::string& path, std::string text)
    : keeper_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
  EXPECT_GE(keeper_, 0) << "cannot open " << path;
  // With a reader there, opening for writing does not wait.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << "cannot open " << path << " for writing";
  if (fd < 0) return;
  writer_ = std::thread([fd, text = std::move(text)] {
    for (std::size_t done = 0; done < text.size();) {
      const ::ssize_t count = ::write(fd, text.data() + done, text.size() - done);
      if (count <= 0) break;
      done += static_cast<std::size_t>(count);
    }
    ::close(fd);
  });
}

fifo_writer::~fifo_writer() {
  // The join comes first: with keeper_ closed earlier, the thread could lose its last reader and
  // its write would raise SIGPIPE.
  if (writer_.joinable()) writer_.join();
  if (keeper_ >= 0) ::close(keeper_);
}

}  // namespace test_support
