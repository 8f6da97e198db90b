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
