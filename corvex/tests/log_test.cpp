/*
 * Checks the logger, its standard-error sink, the gathered write and the free logging functions by
 * looking at what reaches a captured stderr, a recording sink or a pipe. A record passes a level
 * filter first and then goes to the logger's current sink, and the tests pin both steps, including
 * level numbers that have no name. Tests of the shared default logger use a fixture that restores
 * its level, because a changed level would carry over into later tests. The threaded tests join
 * their workers before they read plain shared data, and they use atomics or promises where threads
 * meet earlier.
 */
#include "corvex/log.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <future>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "test_support/log_capture.hpp"

namespace {

using corvex::log_level;
using namespace std::chrono_literals;

// Makes levels that have no enumerator, such as -1 and 7. to_string calls both "unknown", but the
// filter still compares them by number.
constexpr log_level level_number(std::int32_t n) {
  return static_cast<log_level>(n);
}

// Tests that change the default logger's level put the previous one back.
class DefaultLogger : public testing::Test {
 protected:
  // Runs even when an ASSERT ends the test body early. It restores the level and nothing else, so
  // a test that gave the default logger another sink would have to undo that itself.
  void TearDown() override { corvex::set_default_log_level(saved_); }

 private:
  // Read while the fixture is being constructed, before the test body can change the level.
  log_level saved_ = corvex::default_logger().level();
};

// Sets neither time nor thread, which the standard-error line doesn't show. Records made by
// Logger::log get both, and a separate test checks them.
corvex::log_record record_of(log_level level, std::string message,
                             corvex::source_location location) {
  corvex::log_record record;
  record.level = level;
  record.message = std::move(message);
  record.location = location;
  return record;
}

TEST(LogLevel, Names) {
  struct row {
    log_level level;
    std::string_view expected;
  };
  const row rows[] = {
      {log_level::trace, "trace"}, {log_level::debug, "debug"},  {log_level::info, "info"},
      {log_level::warn, "warn"},   {log_level::error, "error"},  {log_level::critical, "critical"},
      {log_level::off, "off"},     {level_number(7), "unknown"}, {level_number(-1), "unknown"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(corvex::to_string(r.level), r.expected) << static_cast<int>(r.level);
  }
}

TEST(StderrSink, WritesOneLinePerRecord) {
  struct row {
    const char* name;
    corvex::log_record record;
    std::string expected;
  };
  // The sink prints level, message, file and line, but not the function. It doesn't filter, so
  // even a record at off is written. A newline in the message is kept, which makes one record span
  // two lines, and an empty message leaves two spaces before the parenthesis. 4294967295 is the
  // largest 32-bit line number and must print unsigned.
  const row rows[] = {
      {"info", record_of(log_level::info, "hello", {"app", 42, "run"}), "[info] hello (app:42)\n"},
      {"trace", record_of(log_level::trace, "t", {"a.cpp", 1, "f"}), "[trace] t (a.cpp:1)\n"},
      {"critical", record_of(log_level::critical, "c", {"a.cpp", 2, "f"}),
       "[critical] c (a.cpp:2)\n"},
      {"off", record_of(log_level::off, "o", {"a.cpp", 3, "f"}), "[off] o (a.cpp:3)\n"},
      {"unknown level", record_of(level_number(7), "u", {"a.cpp", 4, "f"}),
       "[unknown] u (a.cpp:4)\n"},
      {"newline in message", record_of(log_level::warn, "first\nsecond", {"a.cpp", 5, "f"}),
       "[warn] first\nsecond (a.cpp:5)\n"},
      {"empty message", record_of(log_level::error, "", {"a.cpp", 6, "f"}), "[error]  (a.cpp:6)\n"},
      {"default location", record_of(log_level::info, "x", {}), "[info] x (<unknown>:0)\n"},
      {"largest line", record_of(log_level::debug, "d", {"a.cpp", 4294967295u, "f"}),
       "[debug] d (a.cpp:4294967295)\n"},
  };
  for (const row& r : rows) {
    // A new capture for each row, so that the comparison sees the output of that row alone.
    test_support::stderr_capture capture;
    corvex::stderr_sink(r.record);
    EXPECT_EQ(capture.finish(), r.expected) << r.name;
  }
}

// A pipe's two ends, closed when the test is done with them.
struct pipe_ends {
  // -1 marks an end that isn't open. If pipe2 fails, both stay -1 and the destructor closes
  // nothing.
  std::array<int, 2> fds{-1, -1};
  // EXPECT rather than ASSERT, because ASSERT returns from the function and can't be used in a
  // constructor.
  pipe_ends() { EXPECT_EQ(::pipe2(fds.data(), O_CLOEXEC), 0); }
  // Copying is disabled because two owners would close the same descriptor number twice.
  pipe_ends(const pipe_ends&) = delete;
  pipe_ends& operator=(const pipe_ends&) = delete;
  ~pipe_ends() {
    close_read();
    close_write();
  }
  [[nodiscard]] int read_end() const { return fds[0]; }
  [[nodiscard]] int write_end() const { return fds[1]; }
  // A test closes an end early to get an effect: without a reader, writes fail with EPIPE; without
  // a writer, reads reach the end of the data.
  void close_read() { close_end(fds[0]); }
  void close_write() { close_end(fds[1]); }

 private:
  static void close_end(int& fd) {
    if (fd >= 0) ::close(fd);
    // Forgetting the number makes a second close harmless. Otherwise the destructor could close a
    // descriptor that had since been given the same number.
    fd = -1;
  }
};

// A signal's handler, put back when the test is done.
class handled_signal {
 public:
  handled_signal(int number, void (*handler)(int)) : number_(number) {
    // The struct keyword is required, since a function has the same name. The braces zero the
    // flags, so no option is set by accident.
    struct sigaction action {};
    action.sa_handler = handler;  // no SA_RESTART: a blocked write returns early
    ::sigemptyset(&action.sa_mask);
    ::sigaction(number_, &action, &saved_);
  }
  handled_signal(const handled_signal&) = delete;
  handled_signal& operator=(const handled_signal&) = delete;
  // Signal handlers belong to the whole process, so leaving one in place would affect later tests.
  ~handled_signal() { ::sigaction(number_, &saved_, nullptr); }

 private:
  int number_;
  struct sigaction saved_ {};
};

std::atomic<int> interruptions{0};
// Runs in the middle of whatever the thread was doing, so it may do very little: no locks and no
// allocation, just an atomic add.
void count_interruption(int /*unused*/) {
  interruptions.fetch_add(1);
}

// More pieces than one gathered write takes, empty ones among them and one larger than the
// pipe holds, reach a reader that takes a little at a time while signals keep interrupting the
// writer: each short write and each interrupted one is resumed, and every byte arrives once,
// in order.
TEST(WriteAll, ResumesAfterShortWritesAndSignals) {
  pipe_ends pipe;
  // Asks Linux for a small pipe so that it fills quickly and the writer has to block. The call
  // returns the new size, or a negative number on failure.
  ASSERT_GE(::fcntl(pipe.write_end(), F_SETPIPE_SZ, 4096), 0);
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i) {
    // Indexes 0, 5, 10 and so on to 35 give 8 empty pieces, index 21 gives 300000 letters, and the
    // other 31 are short, such as "7;". Together they make 300085 bytes: 16 from the one-digit
    // pieces, 69 from the two-digit ones, and the large piece.
    texts.push_back(i % 5 == 0 ? "" : i == 21 ? std::string(300000, 'l') : std::to_string(i) + ";");
  }
  // Views into texts, which must not change or go away while they are in use.
  const std::vector<std::string_view> pieces(texts.begin(), texts.end());
  std::string expected;
  for (const std::string& text : texts) expected += text;

  // Must be in place before the signaller starts, because the default action of SIGUSR1 ends the
  // process.
  const handled_signal handled(SIGUSR1, count_interruption);
  const handled_signal ignored(SIGPIPE, SIG_IGN);
  interruptions = 0;
  std::string received;
  std::thread reader([&] {
    std::array<char, 1000> buffer{};
    for (;;) {
      // The pause, with a buffer of just 1000 bytes, keeps the pipe full for most of the run, so
      // the writer blocks and there is time for signals to arrive.
      std::this_thread::sleep_for(20us);
      const ::ssize_t count = ::read(pipe.read_end(), buffer.data(), buffer.size());
      // Zero means that the write end has been closed and the pipe is empty, which is the normal
      // way out.
      if (count <= 0) break;
      received.append(buffer.data(), static_cast<std::size_t>(count));
      // A writer that repeats bytes ends with EPIPE rather than running on.
      if (received.size() > expected.size()) break;
    }
    // Done on every way out of the loop. If the reader stopped early with this end open, the
    // writer would block for good on a full pipe.
    pipe.close_read();
  });
  std::atomic<bool> done{false};
  // The signals go to the thread that calls write_all, not to the process, where another thread
  // might receive them and leave the write undisturbed.
  const ::pthread_t writer = ::pthread_self();
  std::thread signaller([&] {
    while (!done.load()) {
      ::pthread_kill(writer, SIGUSR1);
      std::this_thread::sleep_for(50us);
    }
  });
  const bool written = corvex::write_all(pipe.write_end(), pieces);
  // Saved at once, since the joins and closes below may change errno before it is reported.
  const int error = errno;
  done = true;
  // The order matters. The signaller stops first, then the write end closes, which is what lets
  // the reader see the end of the data. Joining the reader before that close would wait forever.
  signaller.join();
  pipe.close_write();
  reader.join();

  EXPECT_TRUE(written) << std::strerror(error);
  EXPECT_EQ(received.size(), expected.size());
  // A plain comparison, so that a failure doesn't print 300 kilobytes of text twice.
  EXPECT_TRUE(received == expected);
  // Without at least one handled signal, the run would say nothing about interrupted writes.
  EXPECT_GT(interruptions.load(), 0);
}

// The first write refused ends the call with the system's reason; nothing to write makes no
// write at all.
TEST(WriteAll, ReportsTheReasonOfARefusedWrite) {
  pipe_ends unread;
  unread.close_read();
  // A Linux device that refuses each write with ENOSPC, as a full disk would.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  // As the program does, so that a pipe with no reader is EPIPE rather than the end.
  const handled_signal ignored(SIGPIPE, SIG_IGN);
  const std::array<std::string_view, 3> line{"version", "", "\n"};
  // Pieces without a single byte. They succeed even on descriptor -1, which shows that write isn't
  // called, because a call would fail with EBADF.
  const std::array<std::string_view, 2> nothing{"", ""};
  const struct {
    const char* name;
    int fd;
    std::span<const std::string_view> pieces;
    bool written;
    int error;
  } rows[] = {
      {"a full device", full, line, false, ENOSPC},
      {"a pipe with no reader", unread.write_end(), line, false, EPIPE},
      {"a closed descriptor", -1, line, false, EBADF},
      {"empty pieces to a closed descriptor", -1, nothing, true, 0},
      {"no pieces", -1, {}, true, 0},
  };
  for (const auto& row : rows) {
    // A successful call doesn't reset errno, so without this the rows that expect 0 would see the
    // error of the row before.
    errno = 0;
    EXPECT_EQ(corvex::write_all(row.fd, row.pieces), row.written) << row.name;
    EXPECT_EQ(errno, row.error) << row.name << ": " << std::strerror(errno);
  }
  ::close(full);
}

TEST(Logger, StartsAtInfoWithTheStandardErrorSink) {
  const corvex::logger logger;
  EXPECT_EQ(logger.level(), log_level::info);
  EXPECT_FALSE(logger.enabled(log_level::debug));
  EXPECT_TRUE(logger.enabled(log_level::info));

  test_support::stderr_capture capture;
  // Debug is below the starting level, so this record must be missing from the captured text.
  logger.log(log_level::debug, "dropped", {"a.cpp", 1, "f"});
  logger.log(log_level::info, "kept", {"a.cpp", 2, "f"});
  EXPECT_EQ(capture.finish(), "[info] kept (a.cpp:2)\n");
}

TEST(Logger, FiltersByLevel) {
  struct row {
    const char* name;
    log_level logger_level;
    log_level record_level;
    bool delivered;
  };
  // A record passes when its number is at least the logger's, which is why 7 passes info and -1 is
  // dropped at trace. A logger set to off is the exception: it drops an off record too, although
  // the two levels are equal.
  const row rows[] = {
      {"below", log_level::info, log_level::debug, false},
      {"equal", log_level::info, log_level::info, true},
      {"above", log_level::info, log_level::error, true},
      {"trace passes at trace", log_level::trace, log_level::trace, true},
      {"critical dropped at off", log_level::off, log_level::critical, false},
      {"off record dropped at off", log_level::off, log_level::off, false},
      {"off record passes critical", log_level::critical, log_level::off, true},
      {"off record passes trace", log_level::trace, log_level::off, true},
      {"level 7 passes info", log_level::info, level_number(7), true},
      {"level -1 dropped at trace", log_level::trace, level_number(-1), false},
      {"info dropped at critical", log_level::critical, log_level::info, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    corvex::logger logger;
    const test_support::recording_sink sink;
    logger.set_sink(sink);
    logger.set_level(r.logger_level);
    EXPECT_EQ(logger.level(), r.logger_level);
    // enabled must give the same answer as the filter that write and log apply below, since
    // callers may ask it before they build a message.
    EXPECT_EQ(logger.enabled(r.record_level), r.delivered);

    logger.write(record_of(r.record_level, "written", {"w.cpp", 1, "w"}));
    logger.log(r.record_level, "logged", {"l.cpp", 2, "l"});
    // Either both ways of sending a record got through or neither did. ASSERT is needed here
    // because the lines below index into the records.
    ASSERT_EQ(sink.size(), r.delivered ? 2u : 0u);
    if (r.delivered) {
      EXPECT_EQ((*sink.records)[0].message, "written");
      EXPECT_EQ((*sink.records)[1].message, "logged");
      EXPECT_EQ((*sink.records)[1].level, r.record_level);
    }
  }
}

TEST(Logger, OffAndEmptySinkDisableEveryLevel) {
  corvex::logger off;
  const test_support::recording_sink off_sink;
  off.set_sink(off_sink);
  off.set_level(log_level::off);

  corvex::logger silent;
  silent.set_level(log_level::trace);
  // An empty sink turns the logger off even at trace, and it must not be called. The capture
  // further down shows that records don't fall back to standard error either.
  silent.set_sink(corvex::log_sink{});

  test_support::stderr_capture capture;
  // Goes one step past the named levels at both ends, so numbers without a name are covered as
  // well.
  for (std::int32_t n = -1; n <= 7; ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(off.enabled(level_number(n)));
    EXPECT_FALSE(silent.enabled(level_number(n)));
    off.log(level_number(n), "dropped", {});
    silent.log(level_number(n), "dropped", {});
    silent.write(record_of(level_number(n), "dropped", {}));
  }
  EXPECT_EQ(off_sink.size(), 0u);
  EXPECT_EQ(capture.finish(), "");
}

TEST(Logger, LogBuildsTheWholeRecord) {
  corvex::logger logger;
  const test_support::recording_sink sink;
  logger.set_sink(sink);

  const auto before = std::chrono::system_clock::now();
  // The comma expression keeps the call and __LINE__ on the same source line, so the expected
  // number follows when lines are added above. Splitting the statement would break the comparison.
  const std::uint32_t line = (logger.log(log_level::warn, "disk almost full"), __LINE__);
  const auto after = std::chrono::system_clock::now();
  logger.log(log_level::error, "given place", {"device/src/app.cpp", 77, "run"});

  ASSERT_EQ(sink.size(), 2u);
  const corvex::log_record& first = (*sink.records)[0];
  EXPECT_EQ(first.level, log_level::warn);
  EXPECT_EQ(first.message, "disk almost full");
  // The default location carries the path that the compiler was given, so moving this file or
  // building it from another folder changes the expected text.
  EXPECT_STREQ(first.location.file, "corvex/tests/log_test.cpp");
  EXPECT_EQ(first.location.line, line);
  // GoogleTest turns a test into a class whose method has this name, and that method is the
  // caller.
  EXPECT_STREQ(first.location.function, "TestBody");
  EXPECT_GE(first.time, std::chrono::time_point_cast<std::chrono::nanoseconds>(before));
  EXPECT_LE(first.time, std::chrono::time_point_cast<std::chrono::nanoseconds>(after));
  EXPECT_EQ(first.thread, std::this_thread::get_id());

  const corvex::log_record& second = (*sink.records)[1];
  EXPECT_STREQ(second.location.file, "device/src/app.cpp");
  EXPECT_EQ(second.location.line, 77u);
  EXPECT_STREQ(second.location.function, "run");
}

TEST(Logger, RecordsFromAnotherThreadCarryItsIdentifier) {
  corvex::logger logger;
  const test_support::recording_sink sink;
  logger.set_sink(sink);
  std::thread::id worker_id;
  std::thread worker([&] {
    worker_id = std::this_thread::get_id();
    logger.log(log_level::info, "from worker", {});
  });
  // The join makes both the record and worker_id visible here, so neither needs a lock.
  worker.join();
  ASSERT_EQ(sink.size(), 1u);
  EXPECT_EQ((*sink.records)[0].thread, worker_id);
  EXPECT_NE((*sink.records)[0].thread, std::this_thread::get_id());
}

TEST(Logger, SinkMayAskItsOwnLogger) {
  corvex::logger logger;
  std::vector<bool> answers;
  // The sink calls back into the logger that is running it. If logging held a plain lock that
  // level or enabled also takes, this test would hang.
  logger.set_sink([&](const corvex::log_record&) {
    answers.push_back(logger.level() == log_level::info);
    answers.push_back(logger.enabled(log_level::warn));
  });
  logger.log(log_level::info, "asks", {});
  EXPECT_EQ(answers, (std::vector<bool>{true, true}));
}

// While a slow sink runs, other threads change level and sink without waiting for it; the
// running sink finishes on its own copy and the next record goes to the new sink. The sink
// waits for the changes however long they take: were set_level or set_sink to wait for the
// sink, the test would never end and its time-out would fail it, on a busy machine as on an
// idle one.
TEST(Logger, SlowSinkDoesNotBlockChanges) {
  corvex::logger logger;
  std::promise<void> entered;
  std::promise<void> release;
  // A shared future can be copied, and so can the lambda that captures it. A plain future would
  // make the lambda movable only.
  std::shared_future<void> released = release.get_future().share();
  logger.set_sink([&entered, released](const corvex::log_record&) {
    entered.set_value();
    released.wait();
  });

  std::thread writer([&] { logger.log(log_level::info, "slow", {}); });
  // Waits until the sink is really running. Without this, the changes below could come before the
  // call and the test would prove nothing.
  entered.get_future().wait();

  const test_support::recording_sink replacement;
  logger.set_level(log_level::warn);
  logger.set_sink(replacement);
  EXPECT_EQ(logger.level(), log_level::warn);
  // Lets the sink return. It has to come before the join, because the writer is still inside the
  // sink.
  release.set_value();
  writer.join();

  logger.log(log_level::error, "next", {});
  // One record, not two: "slow" had started on the old sink and doesn't reach the replacement.
  ASSERT_EQ(replacement.size(), 1u);
  EXPECT_EQ((*replacement.records)[0].message, "next");
}

TEST(Logger, SinkRunsForOneRecordAtATime) {
  corvex::logger logger;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> calls{0};
  logger.set_sink([&](const corvex::log_record&) {
    // fetch_add returns the count from before, so anything but 0 means that another thread is
    // already inside. The sleep keeps a call inside long enough for an overlap to be likely if
    // nothing prevented it.
    if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
    std::this_thread::sleep_for(50us);
    inside.fetch_sub(1);
    calls.fetch_add(1);
  });

  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) logger.log(log_level::error, "x", {});
    });
  }
  for (std::thread& t : threads) t.join();
  // 8 threads with 100 records each give 800 calls, so serializing the sink must not lose a
  // record.
  EXPECT_EQ(calls.load(), 800);
  EXPECT_EQ(overlaps.load(), 0);
}

TEST_F(DefaultLogger, FreeFunctionsWriteToStandardError) {
  test_support::stderr_capture capture;
  // Call and __LINE__ share a line here too, as the message uses the default location.
  const std::uint32_t line = (corvex::log_info("hello"), __LINE__);
  corvex::log_debug("hidden at info");
  EXPECT_FALSE(corvex::is_log_enabled(log_level::debug));
  EXPECT_TRUE(corvex::is_log_enabled(log_level::info));

  corvex::set_default_log_level(log_level::debug);
  EXPECT_EQ(corvex::default_logger().level(), log_level::debug);
  EXPECT_TRUE(corvex::is_log_enabled(log_level::debug));
  const std::uint32_t debug_line = (corvex::log_debug("now shown"), __LINE__);

  EXPECT_EQ(capture.finish(), "[info] hello (corvex/tests/log_test.cpp:" + std::to_string(line) +
                                  ")\n[debug] now shown (corvex/tests/log_test.cpp:" +
                                  std::to_string(debug_line) + ")\n");
}

TEST_F(DefaultLogger, EachLevelFunction) {
  using log_function = void (*)(std::string, corvex::source_location);
  struct row {
    const char* name;
    // A function pointer carries no default arguments, so the location has to be passed in the
    // call.
    log_function function;
    std::string expected;
  };
  const row rows[] = {
      {"trace", corvex::log_trace, "[trace] m (here.cpp:7)\n"},
      {"debug", corvex::log_debug, "[debug] m (here.cpp:7)\n"},
      {"info", corvex::log_info, "[info] m (here.cpp:7)\n"},
      {"warn", corvex::log_warn, "[warn] m (here.cpp:7)\n"},
      {"error", corvex::log_error, "[error] m (here.cpp:7)\n"},
      {"critical", corvex::log_critical, "[critical] m (here.cpp:7)\n"},
  };
  // The lowest named level, so that the six functions all get through the filter.
  corvex::set_default_log_level(log_level::trace);
  for (const row& r : rows) {
    test_support::stderr_capture capture;
    r.function("m", {"here.cpp", 7, "f"});
    EXPECT_EQ(capture.finish(), r.expected) << r.name;
  }
}

TEST_F(DefaultLogger, LogAtAnyLevelNumber) {
  test_support::stderr_capture capture;
  // At the starting level info, the named level off and the unnamed 7 are high enough to be
  // written, while debug and -1 are dropped.
  corvex::log(log_level::warn, "w", {"a.cpp", 1, "f"});
  corvex::log(log_level::off, "o", {"a.cpp", 2, "f"});
  corvex::log(level_number(7), "u", {"a.cpp", 3, "f"});
  corvex::log(log_level::debug, "dropped", {"a.cpp", 4, "f"});
  corvex::log(level_number(-1), "dropped", {"a.cpp", 5, "f"});
  corvex::log_info("line one\nline two", {"a.cpp", 6, "f"});
  EXPECT_EQ(capture.finish(),
            "[warn] w (a.cpp:1)\n[off] o (a.cpp:2)\n[unknown] u (a.cpp:3)\n"
            "[info] line one\nline two (a.cpp:6)\n");
}

TEST_F(DefaultLogger, OffSilencesTheDefaultLogger) {
  corvex::set_default_log_level(log_level::off);
  test_support::stderr_capture capture;
  // Repeats the off check through the free functions, including the numbers just outside the named
  // levels.
  for (std::int32_t n = -1; n <= 7; ++n) {
    EXPECT_FALSE(corvex::is_log_enabled(level_number(n))) << n;
    corvex::log(level_number(n), "dropped", {});
  }
  corvex::log_critical("dropped", {});
  EXPECT_EQ(capture.finish(), "");
}

// Threads log through the default logger and loggers of their own, all with the
// standard-error sink, while another thread keeps changing the levels between values that
// let the records through: every line arrives whole and none is lost.
TEST_F(DefaultLogger, LinesFromManyThreadsNeverInterleave) {
  constexpr int writers = 8;
  constexpr int records_each = 200;
  // Makes the lines long, so that a line written in several parts would be more likely to be
  // broken up by another thread.
  const std::string padding(400, 'x');
  std::vector<std::unique_ptr<corvex::logger>> own;
  // Four loggers, one for each odd-numbered writer. The even-numbered ones share the default
  // logger.
  for (int t = 0; t < writers / 2; ++t) own.push_back(std::make_unique<corvex::logger>());

  std::vector<std::string> expected;
  std::size_t expected_size = 0;
  for (int t = 0; t < writers; ++t) {
    for (int i = 0; i < records_each; ++i) {
      expected.push_back("[error] writer " + std::to_string(t) + " record " + std::to_string(i) +
                         " " + padding + " (stress.cpp:" + std::to_string(t) + ")");
      // The extra 1 is the newline, which the expected lines leave out.
      expected_size += expected.back().size() + 1;
    }
  }

  test_support::stderr_capture capture;
  std::atomic<bool> done{false};
  std::thread changer([&] {
    // The highest of these is error, the level of the records, so no setting may drop one. Adding
    // critical or off here would make lines go missing.
    const log_level passing[] = {log_level::trace, log_level::info, log_level::warn,
                                 log_level::error};
    for (std::size_t i = 0; !done.load(); ++i) {
      const log_level level = passing[i % std::size(passing)];
      corvex::set_default_log_level(level);
      for (const auto& logger : own) logger->set_level(level);
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < writers; ++t) {
    // t is copied because the loop changes it while the thread runs; the rest outlives the threads
    // and is taken by reference.
    threads.emplace_back([&, t] {
      const corvex::source_location where{"stress.cpp", static_cast<std::uint32_t>(t), "w"};
      for (int i = 0; i < records_each; ++i) {
        std::string message =
            "writer " + std::to_string(t) + " record " + std::to_string(i) + " " + padding;
        // Writers 1, 3, 5 and 7 use own[0] to own[3]. Separate loggers have nothing but the
        // standard-error sink in common, so whole lines can't depend on a lock inside one logger.
        if (t % 2 == 0) {
          corvex::log_error(std::move(message), where);
        } else {
          own[t / 2]->log(log_level::error, std::move(message), where);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // The changer stops after the writers have finished, so levels keep changing during the whole
  // run. It loops until this flag is set and can't be joined before.
  done.store(true);
  changer.join();
  const std::string text = capture.finish();

  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      // A last part without a newline is kept as a line of its own, so cut-off output shows up as
      // a mismatch.
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(text.size(), expected_size);
  // The order in which threads get to write isn't fixed, so both lists are sorted and compared as
  // sets with repeats. The order of records within one writer isn't checked.
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  // The loop below uses one index for both lists, so their sizes must agree first.
  ASSERT_EQ(lines.size(), expected.size());
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Every mismatch is counted, but just the first three are printed, cut to 80 characters, since
    // one broken line can shift many others after sorting.
    if (lines[i] != expected[i] && ++mismatches <= 3) {
      ADD_FAILURE() << "unexpected line: " << lines[i].substr(0, 80);
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
