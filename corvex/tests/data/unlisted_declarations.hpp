#pragma once

// Declarations that corvex/README.md names nowhere, one of each form that its reference check
// must find, and inline bodies whose calls the check must not take for declarations. The
// check reads this file as text; it is never compiled.

#include <string>

#define UNLISTED_MACRO(x) (x)

namespace corvex {

[[nodiscard]] int unlisted_free(int value);

void unlisted_multi_line(const std::string& text_long_enough_to_wrap, int count_long_enough_to_wrap,
                         int another_count_long_enough_to_wrap);

template <class T = void>
[[nodiscard]] T unlisted_template(T value) {
  if (value) return listed_nowhere_call(value);
  const auto copy = unlisted_not_a_declaration(value);
  for (int index = 0; index < 2; ++index) loop_call(index);
  return copy;
}

class unlisted_class {
 public:
  unlisted_class();
  unlisted_class(const unlisted_class&) = delete;
  ~unlisted_class();
  [[nodiscard]] int unlisted_member() const noexcept { return helper_call(1); }
  friend bool operator==(const unlisted_class&, const unlisted_class&) = default;

 private:
  int hidden_private_member(int value) const;
  int count_{0};
  void hidden_private_after_initialiser() { helper_call(2); }

 protected:
  void unlisted_protected();
};

namespace detail {
int hidden_detail(int value);
}  // namespace detail

}  // namespace corvex
