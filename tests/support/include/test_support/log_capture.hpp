#pragma once

// What the foundation's tests of logging and configuring share: catching what reaches standard
// error, and keeping what a logger delivers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corvex/log.hpp"

namespace test_support {

// Points file descriptor 2 (or `descriptor`: 1 for standard output) at a temporary file until
// `finish` (or destruction), so that everything written to it by any thread in that time can
// be read back.
class stderr_capture {
 public:
  explicit stderr_capture(int descriptor = STDERR_FILENO)
      : file_(std::tmpfile()), descriptor_(descriptor) {
    std::fflush(nullptr);
    saved_ = ::dup(descriptor_);
    if (file_ != nullptr && saved_ >= 0) ::dup2(::fileno(file_), descriptor_);
  }
  stderr_capture(const stderr_capture&) = delete;
  stderr_capture& operator=(const stderr_capture&) = delete;
  ~stderr_capture() {
    restore();
    if (file_ != nullptr) std::fclose(file_);
  }

  // Everything written to standard error since construction; standard error is restored.
  std::string finish() {
    restore();
    std::string text;
    if (file_ == nullptr) return text;
    std::rewind(file_);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) {
      text.append(buffer, n);
    }
    return text;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(nullptr);
    ::dup2(saved_, descriptor_);
    ::close(saved_);
    saved_ = -1;
  }

  std::FILE* file_;
  int descriptor_;
  int saved_ = -1;
};

// Keeps every record a logger delivers. Copies share what they keep, so the test reads what
// the logger's own copy received.
struct recording_sink {
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<corvex::log_record>> records =
      std::make_shared<std::vector<corvex::log_record>>();

  void operator()(const corvex::log_record& record) const {
    const std::lock_guard lock(*mutex);
    records->push_back(record);
  }
  std::size_t size() const {
    const std::lock_guard lock(*mutex);
    return records->size();
  }
};

}  // namespace test_support
