#include "test_support/address_space.hpp"

#include <gtest/gtest.h>

namespace test_support {

address_space_limit::address_space_limit(std::uint64_t bytes) {
  if (::getrlimit(RLIMIT_AS, &saved_) != 0) {
    ADD_FAILURE() << "cannot read the address-space limit";
    return;
  }
  ::rlimit lowered = saved_;
  if (lowered.rlim_cur != RLIM_INFINITY && lowered.rlim_cur <= bytes) return;
  lowered.rlim_cur = bytes;
  set_ = ::setrlimit(RLIMIT_AS, &lowered) == 0;
  EXPECT_TRUE(set_) << "cannot lower the address-space limit";
}

address_space_limit::~address_space_limit() {
  if (set_) ::setrlimit(RLIMIT_AS, &saved_);
}

}  // namespace test_support
