# Clang 14 cannot use libstdc++ 12's <expected>: the header hides its contents unless
# __cpp_concepts reaches 202002L, and it declares each special member twice, a trivial and a
# non-trivial variant told apart by constraints, which Clang supports only from version 16.
# When the check below fails, the build gets a copy of the installed header with the trivial
# variants removed: the same class whose copy, move and destruction are always user-provided,
# which behaves the same and is only less often trivially copyable.

include(CheckCXXSourceCompiles)

set(_expected_probe "#include <expected>
int main() { std::expected<int, int> e = 1; return *e - 1; }")
check_cxx_source_compiles("${_expected_probe}" VITRINE_HAS_STD_EXPECTED)

if(NOT VITRINE_HAS_STD_EXPECTED)
  # The compiler's own dependency output names the header that <expected> resolves to.
  file(WRITE "${CMAKE_BINARY_DIR}/compat/probe.cpp" "#include <expected>\n")
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++2b -E -M "${CMAKE_BINARY_DIR}/compat/probe.cpp"
    OUTPUT_VARIABLE _expected_deps RESULT_VARIABLE _expected_rc)
  string(REGEX MATCH "[^ \t\n\\\\]*/c\\+\\+/[0-9]+/expected" _expected_header "${_expected_deps}")
  if(NOT _expected_rc EQUAL 0 OR NOT EXISTS "${_expected_header}")
    message(FATAL_ERROR "libstdc++'s <expected> not found for ${CMAKE_CXX_COMPILER}")
  endif()

  file(READ "${_expected_header}" _text)
  string(REPLACE "__cpp_concepts >= 202002L" "__cpp_concepts >= 201907L" _text "${_text}")
  string(REGEX REPLACE "\n[ \t]*expected\\((const expected&|expected&&)\\) = default;" ""
         _text "${_text}")
  string(REGEX REPLACE "\n[ \t]*constexpr ~expected\\(\\) = default;" "" _text "${_text}")
  string(REGEX REPLACE
         "[ \t\n]*&& \\(!is_trivially_(copy|move)_constructible_v<_Tp>[ \t\n]*\\|\\| !is_trivially_(copy|move)_constructible_v<_Er>\\)"
         "" _text "${_text}")
  string(REGEX REPLACE "[ \t\n]*&& \\(!is_trivially_(copy|move)_constructible_v<_Er>\\)" ""
         _text "${_text}")
  string(REGEX REPLACE
         "[ \t\n]*requires \\(!is_trivially_destructible_v<_Tp>\\)[ \t\n]*\\|\\| \\(!is_trivially_destructible_v<_Er>\\)"
         "" _text "${_text}")
  string(REGEX REPLACE "[ \t\n]*requires \\(!is_trivially_destructible_v<_Er>\\)" "" _text
         "${_text}")
  file(WRITE "${CMAKE_BINARY_DIR}/compat/expected" "${_text}")

  set(CMAKE_REQUIRED_FLAGS "-isystem ${CMAKE_BINARY_DIR}/compat")
  check_cxx_source_compiles("${_expected_probe}" VITRINE_HAS_COMPAT_EXPECTED)
  unset(CMAKE_REQUIRED_FLAGS)
  if(NOT VITRINE_HAS_COMPAT_EXPECTED)
    message(FATAL_ERROR "std::expected does not compile with ${CMAKE_CXX_COMPILER}, "
                        "not even with the adjusted copy of ${_expected_header}")
  endif()
  message(STATUS "Using an adjusted copy of ${_expected_header} for Clang")
  include_directories(BEFORE SYSTEM "${CMAKE_BINARY_DIR}/compat")
endif()
