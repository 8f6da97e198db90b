#pragma once

// Feeding a FIFO for a test that reads one, in process or through the program.

#include <string>
#include <thread>

namespace test_support {

// Writes `text` into the FIFO at `path` from a thread of its own, then closes its writing end.
// The FIFO has a writer from construction on, so a reader that opens it afterwards is sure to
// find one; and a reading end of its own, never read, keeps what was written for that reader
// even when the writer is done first. Both ends are closed on exec, so a program started
// meanwhile holds neither. Destruction waits for the writer.
class fifo_writer {
 public:
  fifo_writer(const std::string& path, std::string text);
  fifo_writer(const fifo_writer&) = delete;
  fifo_writer& operator=(const fifo_writer&) = delete;
  ~fifo_writer();

 private:
  int keeper_ = -1;
  std::thread writer_;
};

}  // namespace test_support
