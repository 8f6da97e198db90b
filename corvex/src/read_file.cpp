#include "corvex/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace corvex {

namespace {

// Reads from `fd` to the end. A regular file's size is a hint for one allocation; the text
// still grows if the file does.
std::optional<std::string> read_all(int fd) {
  struct stat status {};
  std::size_t capacity = 4096;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    // One byte more than the size, so that reaching the end needs no second allocation.
    capacity = static_cast<std::size_t>(status.st_size) + 1;
  }
  std::string text(capacity, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == text.size()) text.resize(text.size() * 2);
    const ::ssize_t count = ::read(fd, text.data() + used, text.size() - used);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    used += static_cast<std::size_t>(count);
  }
  text.resize(used);
  return text;
}

}  // namespace

std::optional<std::string> read_file(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text = read_all(fd);
  ::close(fd);
  return text;
}

}  // namespace corvex
