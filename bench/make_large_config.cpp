// Writes a large valid device configuration: the members of a base configuration after one
// top-level key, "bench_padding", that the program ignores and that holds an array of
// catalogue-like records (strings, integers, doubles, booleans, a nested array) up to about
// the requested size; with --string, one long string instead, the other shape a large file
// takes. The result is parsed once more before the program exits 0.
//
// usage: vitrine-make-large-config [--string] BASE.json OUT.json BYTES

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

namespace {

bool read_whole(const char* path, std::string& text) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[65536];
  for (;;) {
    const ::ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return true;
}

bool write_whole(const char* path, std::string_view text) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  while (!text.empty()) {
    const ::ssize_t count = ::write(fd, text.data(), text.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(count));
  }
  return ::close(fd) == 0;
}

// Six digits, zero-padded, so that every record of the padding has the same length.
void append_serial(std::string& out, std::size_t serial) {
  char digits[6];
  std::size_t value = serial % 1000000;
  for (int i = 5; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, sizeof digits);
}

void append_record(std::string& out, std::size_t serial) {
  out += "{\"id\":";
  char number[24];
  const auto end = std::to_chars(number, number + sizeof number, serial).ptr;
  out.append(number, end);
  out += ",\"name\":\"picture-";
  append_serial(out, serial);
  out += ".jpg\",\"path\":\"/var/lib/product-vitrine/media/picture-";
  append_serial(out, serial);
  out += ".jpg\",\"bytes\":";
  const auto bytes_end =
      std::to_chars(number, number + sizeof number, 100000 + serial * 37 % 900000).ptr;
  out.append(number, bytes_end);
  out += ",\"width\":1600,\"height\":1200,\"ratio\":1.3333333333333333,\"published\":";
  out += serial % 3 == 0 ? "false" : "true";
  out += ",\"tags\":[\"frame\",\"2-up\",\"landscape\"]}";
}

}  // namespace

int main(int argc, char** argv) {
  const bool one_string = argc > 1 && std::string_view(argv[1]) == "--string";
  if (one_string) {
    --argc;
    ++argv;
  }
  if (argc != 4) {
    std::fputs("usage: vitrine-make-large-config [--string] BASE.json OUT.json BYTES\n", stderr);
    return 2;
  }
  std::size_t target = 0;
  const std::string_view size_text = argv[3];
  const auto [size_end, size_error] =
      std::from_chars(size_text.data(), size_text.data() + size_text.size(), target);
  if (size_error != std::errc() || size_end != size_text.data() + size_text.size()) {
    std::fprintf(stderr, "vitrine-make-large-config: not a byte count: %s\n", argv[3]);
    return 2;
  }

  std::string base_text;
  if (!read_whole(argv[1], base_text)) {
    std::fprintf(stderr, "vitrine-make-large-config: cannot read %s\n", argv[1]);
    return 1;
  }
  boost::system::error_code ec;
  const boost::json::value base = boost::json::parse(base_text, ec);
  const boost::json::object* members = ec ? nullptr : base.if_object();
  if (members == nullptr) {
    std::fprintf(stderr, "vitrine-make-large-config: %s is not a JSON object\n", argv[1]);
    return 1;
  }

  // The padding comes first, so that the sections the program reads follow it in the text.
  std::string out;
  out.reserve(target + base_text.size() + 1024);
  if (one_string) {
    out += "{\"bench_padding\":\"";
    const std::size_t used = out.size() + base_text.size() + 1;
    out.append(target > used ? target - used : 0, 'p');
    out += '"';
  } else {
    out += "{\"bench_padding\":[";
    for (std::size_t serial = 0; out.size() + base_text.size() < target; ++serial) {
      if (serial != 0) out += ',';
      append_record(out, serial);
    }
    out += ']';
  }
  for (const boost::json::key_value_pair& member : *members) {
    out += ",\n";
    out += boost::json::serialize(boost::json::string_view(member.key()));
    out += ':';
    out += boost::json::serialize(member.value());
  }
  out += "}\n";

  boost::json::parse(out, ec);
  if (ec) {
    std::fprintf(stderr, "vitrine-make-large-config: the output does not parse: %s\n",
                 ec.message().c_str());
    return 1;
  }
  if (!write_whole(argv[2], out)) {
    std::fprintf(stderr, "vitrine-make-large-config: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
