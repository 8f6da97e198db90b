# cmake -DSOURCE_DIR=... -P ci_jobs.cmake
# The CI table of docs/development.md names the jobs of .ci/run --list, in its order.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND bash "${SOURCE_DIR}/.ci/run" --list RESULT_VARIABLE status
                OUTPUT_VARIABLE listed)
if(NOT status EQUAL 0)
  message(FATAL_ERROR ".ci/run --list failed with status ${status}")
endif()
string(REGEX MATCHALL "(^|\n)[^ \n]+" jobs "${listed}")
list(TRANSFORM jobs STRIP)

file(STRINGS "${SOURCE_DIR}/docs/development.md" lines)
set(documented "")
set(in_table FALSE)
foreach(line IN LISTS lines)
  if(line STREQUAL "| Job | What it runs |")
    set(in_table TRUE)
  elseif(in_table AND line MATCHES "^\\| `([^`]+)` \\|")
    list(APPEND documented "${CMAKE_MATCH_1}")
  elseif(in_table AND NOT line MATCHES "^\\|")
    break()
  endif()
endforeach()

if(NOT documented STREQUAL jobs)
  message(FATAL_ERROR "docs/development.md's CI table lists the jobs ${documented}; "
                      ".ci/run --list gives ${jobs}")
endif()
message(STATUS "the CI table lists the jobs of .ci/run --list in its order: ${jobs}")
