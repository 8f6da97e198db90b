// The process-wide state as a fresh process sees it. This file is a test program of its own,
// so nothing else has touched the default logger before these tests run.

#include "corvex/log.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "corvex/error.hpp"
#include "test_support/log_capture.hpp"

namespace {

// This needs a process in which the default logger has not been used yet; otherwise the threads
// would only find a finished one.
TEST(FirstUse, DefaultLoggerIsMadeOnceForConcurrentCallers) {
  constexpr int callers = 8;
  std::vector<corvex::logger*> seen(callers, nullptr);
  // Holds every thread until all eight have arrived, so that their first calls overlap as closely
  // as possible.
  std::latch start(callers);

  // Capturing starts before any thread can log and finishes after the joins, so no line is missed.
  test_support::stderr_capture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < callers; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      seen[t] = &corvex::default_logger();
      corvex::log_info("caller " + std::to_string(t), {"first.cpp", std::uint32_t(t), "f"});
      corvex::log_debug("below the default level", {});
    });
  }
  for (std::thread& t : threads) t.join();
  const std::string text = capture.finish();

  for (int t = 0; t < callers; ++t) EXPECT_EQ(seen[t], seen[0]) << "caller " << t;
  EXPECT_EQ(corvex::default_logger().level(), corvex::log_level::info);
  EXPECT_EQ(&corvex::default_logger(), seen[0]);
  // The threads may log in any order, so each line is searched for. The trailing newline in the
  // pattern also catches lines cut into by others.
  for (int t = 0; t < callers; ++t) {
    const std::string line =
        "[info] caller " + std::to_string(t) + " (first.cpp:" + std::to_string(t) + ")\n";
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  // Exactly one newline per caller shows that the debug messages were dropped.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), callers);
}

TEST(FirstUse, ErrorOptionsStartWithEveryPart) {
  EXPECT_EQ(corvex::default_error_config(), corvex::error_config{});
  const corvex::error e = corvex::make_error("corvex.config", 1, "config root must be an object",
                                             corvex::source_location{});
  EXPECT_EQ(e.describe(), "corvex.config:1: config root must be an object (<unknown>:0)");
}

}  // namespace
