# The test suites: GoogleTest is looked for here only, and only when BUILD_TESTING is on.
#
#   vitrine_add_gtest(NAME SOURCES file... LIBRARIES target... LABEL label [TIMEOUT seconds])
#
# builds the GoogleTest program NAME, linked with the test-support library, and registers each
# of its tests with ctest as LABEL.Suite.Test, labelled LABEL (ctest -L LABEL selects them).
# A test that runs longer than TIMEOUT (default 60 s; a lock held where it must not be shows
# up as a hang) fails.

find_package(GTest REQUIRED)
include(GoogleTest)

#   vitrine_note_skip(text...)
#
# says, when the tests are configured, which tests will skip on this machine and why: ctest's
# normal output marks a skipped test "Skipped" and shows the test's own reason only with -V.
function(vitrine_note_skip)
  string(JOIN "" reason ${ARGV})
  message(STATUS "Tests that skip here: ${reason}")
endfunction()

execute_process(COMMAND id -u OUTPUT_VARIABLE vitrine_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(vitrine_uid STREQUAL "0")
  vitrine_note_skip("the cases of unreadable files, since permission bits do not stop root "
                    "(they run for any other user)")
endif()

function(vitrine_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL;TIMEOUT" "SOURCES;LIBRARIES")
  if(NOT arg_LABEL OR NOT arg_SOURCES)
    message(FATAL_ERROR "vitrine_add_gtest(${name}): LABEL and SOURCES are required")
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 60)
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} vitrine::test_support
                                        GTest::gtest_main)
  vitrine_warnings(${name})
  # Under an emulator the listing of the tests takes longer than the default 5 s.
  gtest_discover_tests(${name} TEST_PREFIX "${arg_LABEL}." DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT ${arg_TIMEOUT} LABELS ${arg_LABEL})
endfunction()

#   vitrine_add_header_checks(LABEL label INCLUDES dir... HEADERS header... GUIDE file)
#
# registers LABEL.headers.self_contained (each header, included alone, compiles with the
# build's GCC as C++23), LABEL.headers.cxx20 (with -std=c++20 each fails with the one line that
# says what the libraries need, which GUIDE quotes) and, where clang++-14 is installed (scripts/install-deps
# --fuzz), LABEL.headers.clang14 (the same with Clang 14, which cannot use libstdc++ 12's
# <expected>).
find_program(VITRINE_CLANG14 clang++-14)
function(vitrine_add_header_checks)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "LABEL;GUIDE" "INCLUDES;HEADERS")
  set(script "${PROJECT_SOURCE_DIR}/cmake/header_check.cmake")
  set(work "${CMAKE_CURRENT_BINARY_DIR}/header_check")
  # ctest would split a list argument; the script splits these at "|".
  string(REPLACE ";" "|" includes "${arg_INCLUDES}")
  string(REPLACE ";" "|" headers "${arg_HEADERS}")
  set(common "-DINCLUDES=${includes}" "-DHEADERS=${headers}")
  set(tests)
  # The Clang build (fuzz) reads an adjusted copy of <expected>, which only its own flags name.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_test(NAME ${arg_LABEL}.headers.self_contained
      COMMAND "${CMAKE_COMMAND}" -DMODE=self_contained "-DCXX=${CMAKE_CXX_COMPILER}"
              "-DFLAGS=-std=c++23" ${common} "-DWORK_DIR=${work}/self_contained" -P "${script}")
    list(APPEND tests ${arg_LABEL}.headers.self_contained)
  endif()
  add_test(NAME ${arg_LABEL}.headers.cxx20
    COMMAND "${CMAKE_COMMAND}" -DMODE=below "-DCXX=${CMAKE_CXX_COMPILER}" "-DFLAGS=-std=c++20"
            ${common} "-DGUIDE=${arg_GUIDE}" "-DWORK_DIR=${work}/cxx20" -P "${script}")
  list(APPEND tests ${arg_LABEL}.headers.cxx20)
  if(VITRINE_CLANG14 AND NOT CMAKE_CROSSCOMPILING)
    add_test(NAME ${arg_LABEL}.headers.clang14
      COMMAND "${CMAKE_COMMAND}" -DMODE=below "-DCXX=${VITRINE_CLANG14}" "-DFLAGS=-std=c++2b"
              ${common} "-DWORK_DIR=${work}/clang14" -P "${script}")
    list(APPEND tests ${arg_LABEL}.headers.clang14)
  endif()
  set_tests_properties(${tests} PROPERTIES LABELS ${arg_LABEL})
endfunction()

#   vitrine_add_guide_example(library NAME)
#
# builds the example NAME.cpp of the library's guide (extracted into the library's build
# folder as examples/) against the library in this build, and registers library.guide.NAME:
# the example's output must be the guide's NAME-output.txt (expected-output.txt for the
# guide's first example, example.cpp), line for line, and its exit status 0.
function(vitrine_add_guide_example library name)
  set(dir "${PROJECT_BINARY_DIR}/${library}/examples")
  set(expected "${dir}/${name}-output.txt")
  if(name STREQUAL "example")
    set(expected "${dir}/expected-output.txt")
  endif()
  set(program ${library}_guide_${name})
  add_executable(${program} "${dir}/${name}.cpp")
  target_link_libraries(${program} PRIVATE ${library}::${library})
  vitrine_warnings(${program})
  add_test(NAME ${library}.guide.${name}
    COMMAND sh -c "output=\"$(\"$@\")\" && printf '%s\\n' \"$output\" | diff -u \"${expected}\" -"
            sh ${CMAKE_CROSSCOMPILING_EMULATOR} "$<TARGET_FILE:${program}>")
  set_tests_properties(${library}.guide.${name} PROPERTIES LABELS ${library})
endfunction()

#   vitrine_add_guide_reference(LABEL label HEADERS header... GUIDE file)
#
# registers LABEL.guide.reference: every function and function-like macro that HEADERS declare
# must be named in a table row of GUIDE (cmake/guide_reference.cmake).
function(vitrine_add_guide_reference)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "LABEL;GUIDE" "HEADERS")
  # ctest would split a list argument; the script splits the headers at "|".
  string(REPLACE ";" "|" headers "${arg_HEADERS}")
  add_test(NAME ${arg_LABEL}.guide.reference
    COMMAND "${CMAKE_COMMAND}" "-DHEADERS=${headers}" "-DGUIDE=${arg_GUIDE}"
            -P "${PROJECT_SOURCE_DIR}/cmake/guide_reference.cmake")
  set_tests_properties(${arg_LABEL}.guide.reference PROPERTIES LABELS ${arg_LABEL})
endfunction()
