#pragma once

// A bound on the test process's address space, so that an allocation far beyond memory fails
// at once whatever the machine's overcommit setting (with overcommit always on, the kernel
// would grant it and the process would die filling it), or so that memory runs out at one
// chosen step of a load.

#include <sys/resource.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace test_support {

// Lowers the soft address-space limit to `bytes` (unless it is lower already) for the
// object's lifetime, and restores it afterwards. Under AddressSanitizer or ThreadSanitizer it
// leaves the limit alone, since their own mappings need far more.
class address_space_limit {
 public:
  explicit address_space_limit(std::uint64_t bytes);
  address_space_limit(const address_space_limit&) = delete;
  address_space_limit& operator=(const address_space_limit&) = delete;
  ~address_space_limit();

 private:
  ::rlimit saved_{};
  bool set_ = false;
};

// The address space the process has mapped now (VmSize), in bytes.
[[nodiscard]] std::uint64_t address_space_in_use();

// Runs `attempt` under bounds of `low`, `low + step`, ... up to `high` bytes above the address
// space in use before each run, until it returns true; whether one did. For a load whose last
// steps need about what its first ones did (a copy of a string as large as the text that was
// released), where no one bound lets the first steps pass but not the last: memory runs out in
// each step on the way up.
bool climb_address_space(std::uint64_t low, std::uint64_t high, std::uint64_t step,
                         const std::function<bool()>& attempt);

// Why a bound on the address space cannot make an allocation of this process fail, or an
// empty text when it can: a sanitizer's allocator ends the process instead, and an emulator
// (qemu's user mode) accepts the bound but does not apply it. A test that needs memory to run
// out skips with this reason.
[[nodiscard]] std::string address_space_bound_unavailable();

// Sizes of a file that no load can hold: one far beyond memory, for which an allocation has to
// fail (under a bound of 16 GiB), and sizes beyond what a string can hold, which fail before
// anything is allocated.
struct too_large_size {
  const char* name;
  std::uint64_t size;
  bool allocates;
};
[[nodiscard]] std::span<const too_large_size> too_large_sizes();

}  // namespace test_support
