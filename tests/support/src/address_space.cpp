#include "test_support/address_space.hpp"

#include <malloc.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <new>

#include <gtest/gtest.h>

namespace test_support {

address_space_limit::address_space_limit([[maybe_unused]] std::uint64_t bytes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' shadow memory takes terabytes of address space: under a bound their own
  // next mapping fails and ends the process.
  return;
#endif
  if (::getrlimit(RLIMIT_AS, &saved_) != 0) {
    ADD_FAILURE() << "cannot read the address-space limit";
    return;
  }
  ::rlimit lowered = saved_;
  // A tighter limit already in force stays, since setting `bytes` would loosen it.
  if (lowered.rlim_cur != RLIM_INFINITY && lowered.rlim_cur <= bytes) return;
  // The hard limit is left alone, so the destructor may raise the soft one again without
  // privileges.
  lowered.rlim_cur = bytes;
  set_ = ::setrlimit(RLIMIT_AS, &lowered) == 0;
  EXPECT_TRUE(set_) << "cannot lower the address-space limit";
}

address_space_limit::~address_space_limit() {
  if (set_) ::setrlimit(RLIMIT_AS, &saved_);
}

std::uint64_t address_space_in_use() {
  // Memory that earlier steps freed but the allocator kept would be room beyond the bound.
  ::malloc_trim(0);
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmSize:") {
      std::uint64_t kib = 0;
      status >> kib;
      // The kernel gives the size in KiB: 2048 becomes 2097152 bytes.
      return kib << 10;
    }
  }
  ADD_FAILURE() << "no VmSize in /proc/self/status";
  return 0;
}

bool climb_address_space(std::uint64_t low, std::uint64_t high, std::uint64_t step,
                         const std::function<bool()>& attempt) {
  for (std::uint64_t room = low; room <= high; room += step) {
    // Usage is measured anew each round, because a failed attempt may leave more mapped. From 1 to
    // 3 MiB by 1 MiB makes at most three attempts; `step` must not be 0.
    const address_space_limit bound(address_space_in_use() + room);
    if (attempt()) return true;
  }
  return false;
}

std::string address_space_bound_unavailable() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return "a sanitizer's allocator ends the process instead of failing the allocation";
#else
  // Every test that bounds the address space asks this first. A fixed threshold (glibc raises
  // its own after the first large block is freed, and then keeps large blocks in its heap)
  // gives every large block a mapping of its own, unmapped when freed: no freed block is left
  // as room below a bound that counts only what is in use.
  ::mallopt(M_MMAP_THRESHOLD, 128 << 10);
  constexpr std::uint64_t mib = std::uint64_t{1} << 20;
  void* probe = nullptr;
  {
    const address_space_limit bound(address_space_in_use() + 64 * mib);
    probe = ::operator new(256 * mib, std::nothrow);
  }
  if (probe == nullptr) return "";
  ::operator delete(probe);
  return "an allocation beyond the address-space bound succeeded (an emulator?)";
#endif
}

std::span<const too_large_size> too_large_sizes() {
  constexpr std::uint64_t largest = std::numeric_limits<std::int64_t>::max();
  // Static, because the returned span points into it.
  static constexpr std::array<too_large_size, 3> sizes{{
      {.name = "15 TiB", .size = std::uint64_t{15} << 40, .allocates = true},
      {.name = "the largest file size", .size = largest, .allocates = false},
      {.name = "one byte less", .size = largest - 1, .allocates = false},
  }};
  return sizes;
}

}  // namespace test_support
