#pragma once

// A bound on the test process's address space, so that an allocation far beyond memory fails
// at once whatever the machine's overcommit setting (with overcommit always on, the kernel
// would grant it and the process would die filling it).

#include <sys/resource.h>

#include <cstdint>

namespace test_support {

// Lowers the soft address-space limit to `bytes` (unless it is lower already) for the
// object's lifetime, and restores it afterwards.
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

}  // namespace test_support
