/*
 * Replaces the global operator new and delete so that a test can make a chosen allocation fail and
 * count the blocks still held. The replaced forms of new all end in allocate, which asks fails_now
 * before it takes memory, and the forms of delete all end in release. A test arms the hook, runs
 * the code under test on the same thread and then disarms it, which tells whether a failure was
 * reached. The failure state belongs to one thread, while the count of live blocks is shared by
 * all.
 */
#include "test_support/allocation_sweep.hpp"

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <new>

namespace test_support {

namespace {

// The hook's state is the arming thread's: a thread of the test's own harness allocates freely.
struct hook {
  std::size_t nth = 0;  // 0: unarmed
  shortage kind = shortage::one_allocation;
  // Allocations counted since the arming: refused ones are included, those made during a pause are
  // not.
  std::size_t seen = 0;
  bool failed = false;
  bool paused = false;
};
// Both variables need constant initialization, since operator new can run before any dynamic
// initialization of this file.
constinit thread_local hook state;    // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
constinit std::atomic<long> live{0};  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

bool fails_now() noexcept {
  if (state.nth == 0 || state.paused) return false;
  ++state.seen;
  // With nth 3, one_allocation refuses the third counted allocation alone; the other kind refuses
  // the third and all that follow.
  const bool fails =
      state.kind == shortage::one_allocation ? state.seen == state.nth : state.seen >= state.nth;
  if (fails) state.failed = true;
  return fails;
}

void* allocate(std::size_t bytes, std::size_t alignment) noexcept {
  if (fails_now()) return nullptr;
  // operator new must give a non-null pointer even for zero bytes; malloc(0) may return null,
  // which would pass for a failure.
  if (bytes == 0) bytes = 1;
  // The plain forms pass alignment 0 and so reach malloc. aligned_alloc wants a size that is a
  // multiple of the alignment, hence the rounding: 100 bytes at alignment 64 become 128. Blocks of
  // both kinds can go to std::free.
  void* block = alignment > alignof(std::max_align_t)
                    ? std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment)
                    : std::malloc(bytes);
  if (block != nullptr) live.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void release(void* block) noexcept {
  // A null pointer was not counted by allocate, so it must leave before the count is lowered.
  if (block == nullptr) return;
  live.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);  // NOLINT(cppcoreguidelines-no-malloc)
}

void* allocate_or_throw(std::size_t bytes, std::size_t alignment) {
  void* block = allocate(bytes, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

// Assigning a whole new hook also restarts the count and clears an earlier failure or pause.
void arm_allocation_failure(std::size_t nth, shortage kind) {
  state = hook{.nth = nth, .kind = kind};
}

// False after an arming means that fewer than nth allocations were counted, so a larger nth would
// reach nothing either.
bool disarm_allocation_failure() {
  const bool failed = state.failed;
  state = hook{};
  return failed;
}

// The count is kept over a pause: with two allocations counted before it, the first one after it
// is the third.
void pause_allocation_failure(bool paused) {
  state.paused = paused;
}

long live_allocations() {
  return live.load(std::memory_order_relaxed);
}

void report_points(std::string_view name, std::size_t points) {
  std::cout << "[ swept    ] " << name << ": " << points << " allocation points\n";
}

}  // namespace test_support

// The replaced global allocation functions of every program that links the sweep.

void* operator new(std::size_t bytes) {
  return test_support::allocate_or_throw(bytes, 0);
}
void* operator new[](std::size_t bytes) {
  return test_support::allocate_or_throw(bytes, 0);
}
void* operator new(std::size_t bytes, std::align_val_t alignment) {
  return test_support::allocate_or_throw(bytes, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
  return test_support::allocate_or_throw(bytes, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t bytes, const std::nothrow_t& /*tag*/) noexcept {
  return test_support::allocate(bytes, 0);
}
void* operator new[](std::size_t bytes, const std::nothrow_t& /*tag*/) noexcept {
  return test_support::allocate(bytes, 0);
}
void* operator new(std::size_t bytes, std::align_val_t alignment,
                   const std::nothrow_t& /*tag*/) noexcept {
  return test_support::allocate(bytes, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t bytes, std::align_val_t alignment,
                     const std::nothrow_t& /*tag*/) noexcept {
  return test_support::allocate(bytes, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept {
  test_support::release(block);
}
void operator delete[](void* block) noexcept {
  test_support::release(block);
}
void operator delete(void* block, std::size_t /*bytes*/) noexcept {
  test_support::release(block);
}
void operator delete[](void* block, std::size_t /*bytes*/) noexcept {
  test_support::release(block);
}
void operator delete(void* block, std::align_val_t /*alignment*/) noexcept {
  test_support::release(block);
}
void operator delete[](void* block, std::align_val_t /*alignment*/) noexcept {
  test_support::release(block);
}
void operator delete(void* block, std::size_t /*bytes*/, std::align_val_t /*alignment*/) noexcept {
  test_support::release(block);
}
void operator delete[](void* block, std::size_t /*bytes*/,
                       std::align_val_t /*alignment*/) noexcept {
  test_support::release(block);
}
void operator delete(void* block, const std::nothrow_t& /*tag*/) noexcept {
  test_support::release(block);
}
void operator delete[](void* block, const std::nothrow_t& /*tag*/) noexcept {
  test_support::release(block);
}
void operator delete(void* block, std::align_val_t /*alignment*/,
                     const std::nothrow_t& /*tag*/) noexcept {
  test_support::release(block);
}
void operator delete[](void* block, std::align_val_t /*alignment*/,
                       const std::nothrow_t& /*tag*/) noexcept {
  test_support::release(block);
}
