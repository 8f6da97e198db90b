#pragma once

// What the corvex and selvo headers need from the compiler: C++23 and a standard library with
// std::expected, on which every result of theirs is built. Without it this header stops the
// compilation with one line that says so, and every other public header skips its contents,
// so that no cascade of errors about std::expected follows.

#if __has_include(<expected>)
#include <expected>
#endif

// A macro, not a constant: the public headers test it with #if, before any C++ is read.
#if defined(__cpp_lib_expected) && __cpp_lib_expected >= 202202L
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): read by the preprocessor, see above
#define CORVEX_HAS_STD_EXPECTED 1
#else
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): read by the preprocessor, see above
#define CORVEX_HAS_STD_EXPECTED 0
#error "corvex and selvo need C++23 (-std=c++23) and a standard library with std::expected"
#endif
