// The floor that the program is measured against: read the configuration file whole and
// parse it with Boost.JSON's default options and memory resource, nothing more. Exit status
// 0 when the text is valid JSON, 1 otherwise.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string>

#include <boost/json/parse.hpp>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  // One byte more than the size, so that the end of the file is found without growing.
  struct stat status {};
  std::string text;
  text.resize(::fstat(fd, &status) == 0 && status.st_size > 0
                  ? static_cast<std::size_t>(status.st_size) + 1
                  : 4096);
  std::size_t used = 0;
  for (;;) {
    if (used == text.size()) text.resize(2 * text.size());
    const ::ssize_t count = ::read(fd, text.data() + used, text.size() - used);
    if (count <= 0) break;
    used += static_cast<std::size_t>(count);
  }
  ::close(fd);
  text.resize(used);

  boost::system::error_code ec;
  const boost::json::value document = boost::json::parse(text, ec);
  return ec ? 1 : 0;
}
