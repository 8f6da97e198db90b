# cmake -DPROGRAM=... -DLINES=... -DWORK_DIR=... -DDEFAULT_PATH=... [-DLAUNCHER=words|...]
#       -P readme_error_lines.cmake
# The README's example error lines (LINES, taken from its block) are what the program prints
# for the five inputs the README names, in that order, but for the source lines, which change
# from release to release. The missing file's line is left out where DEFAULT_PATH exists.
string(REPLACE "|" ";" LAUNCHER "${LAUNCHER}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/level.json" [[{"corvex": {"logging": {"level": "loud"}}}]])
file(WRITE "${WORK_DIR}/endpoint.json" [[{"cloud": {"endpoint": {}}}]])
file(WRITE "${WORK_DIR}/display.json" [[{"display": {"dither": 1}}]])
set(runs "--verbose" "--config|${DEFAULT_PATH}" "--config|${WORK_DIR}/level.json"
         "--config|${WORK_DIR}/endpoint.json" "--config|${WORK_DIR}/display.json")

file(STRINGS "${LINES}" expected_lines)
list(LENGTH expected_lines count)
if(NOT count EQUAL 5)
  message(FATAL_ERROR "${LINES} holds ${count} lines, not the five the README describes")
endif()
foreach(index RANGE 4)
  list(GET runs ${index} arguments)
  list(GET expected_lines ${index} expected)
  if(index EQUAL 1 AND EXISTS "${DEFAULT_PATH}")
    message(STATUS "not compared, since ${DEFAULT_PATH} exists: ${expected}")
    continue()
  endif()
  string(REPLACE "|" ";" arguments "${arguments}")
  execute_process(COMMAND ${LAUNCHER} "${PROGRAM}" ${arguments}
                  RESULT_VARIABLE status ERROR_VARIABLE printed OUTPUT_QUIET)
  string(REGEX REPLACE ":[0-9]+\\)\n$" ":N)" printed "${printed}")
  string(REGEX REPLACE ":[0-9]+\\)$" ":N)" expected "${expected}")
  if(NOT status EQUAL 1 OR NOT printed STREQUAL expected)
    message(FATAL_ERROR "the README shows\n  ${expected}\nthe program printed (status ${status})\n  ${printed}")
  endif()
  message(STATUS "as the README shows: ${printed}")
endforeach()
