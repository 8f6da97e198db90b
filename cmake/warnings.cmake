# Compiler warnings come from interface targets, linked privately by every target of the
# project through vitrine_warnings(), never from global flags: a parent project that builds
# the libraries keeps its own warning settings.

add_library(vitrine_warnings INTERFACE)
add_library(vitrine::warnings ALIAS vitrine_warnings)
target_compile_options(vitrine_warnings INTERFACE -Wall -Wextra -Wpedantic
                       $<$<BOOL:${VITRINE_WERROR}>:-Werror>)

# The product (the libraries and the program) holds to a stricter set: conversions that change
# a value or its sign, shadowed names, casts that drop a qualifier or hide their kind, and
# functions without a declaration. GCC has checks of its own beyond those; the fuzz build's
# Clang does not know them.
add_library(vitrine_product_warnings INTERFACE)
add_library(vitrine::product_warnings ALIAS vitrine_product_warnings)
target_link_libraries(vitrine_product_warnings INTERFACE vitrine::warnings)
target_compile_options(vitrine_product_warnings INTERFACE
  -Wconversion -Wsign-conversion -Wshadow -Wold-style-cast -Wnull-dereference
  -Wdouble-promotion -Wformat=2 -Wcast-qual -Wimplicit-fallthrough -Wmissing-declarations
  -Wredundant-decls
  $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-cond -Wduplicated-branches -Wlogical-op -Wuseless-cast>)

# VITRINE_CLANG_TIDY: clang-tidy runs on each of the product's files as it compiles, and a
# finding fails the build. It reads the compile commands of Clang (GCC's -std=c++23 and its own
# warnings are unknown to it), which the lint preset uses.
if(VITRINE_CLANG_TIDY)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VITRINE_CLANG_TIDY needs Clang as the compiler: use the lint preset")
  endif()
  find_program(VITRINE_CLANG_TIDY_PROGRAM NAMES clang-tidy-14 REQUIRED)
  # Two of clang-tidy 14's checks crash on libstdc++ 12's `if consteval`, which the headers
  # use only where the compiler announces it.
  set(vitrine_clang_tidy "${VITRINE_CLANG_TIDY_PROGRAM}" --quiet "--extra-arg=-U__cpp_if_consteval")
endif()

# The warnings for `target`, the stricter set and clang-tidy with PRODUCT; the generator
# expression keeps the interface targets out of the installed CMake packages.
function(vitrine_warnings target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PRODUCT" "" "")
  if(arg_PRODUCT)
    target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:vitrine::product_warnings>)
    if(VITRINE_CLANG_TIDY)
      set_property(TARGET ${target} PROPERTY CXX_CLANG_TIDY "${vitrine_clang_tidy}")
    endif()
  else()
    target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:vitrine::warnings>)
  endif()
endfunction()
