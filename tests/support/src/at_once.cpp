/*
 * Calls `use` once for each index below `count`, each on its own thread, all held at a latch until
 * the last has arrived.
 */
#include "test_support/at_once.hpp"

#include <latch>
#include <thread>
#include <vector>

namespace test_support {

void at_once(std::size_t count, const std::function<void(std::size_t)>& use) {
  std::latch start(static_cast<std::ptrdiff_t>(count));
  // Declared after the latch, so that the threads are joined before the latch is destroyed.
  std::vector<std::jthread> threads;
  threads.reserve(count);
  for (std::size_t index = 0; index < count; ++index) {
    threads.emplace_back([&, index] {
      start.arrive_and_wait();
      use(index);
    });
  }
}

}  // namespace test_support
