#pragma once

// Sharing, the twin of the allocation sweeps: one value used by many threads at once, so that
// ThreadSanitizer sees every race in what they do with it.

#include <cstddef>
#include <functional>

namespace test_support {

// Runs `use(index)` on `count` threads that all start together, and waits for them.
void at_once(std::size_t count, const std::function<void(std::size_t)>& use);

}  // namespace test_support
