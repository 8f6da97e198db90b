# cmake -DMODE=below|self_contained -DCXX=compiler -DFLAGS=flags -DINCLUDES=dirs -DHEADERS=files
#       [-DGUIDE=file] -DWORK_DIR=dir -P header_check.cmake   (lists separated by "|")
#
# Compiles a file that includes nothing but one public header, for each header in turn.
# self_contained: each must compile on its own. below: each must fail with exactly one error,
# the #error line of corvex/requirements.hpp, which says that the libraries need C++23 and
# std::expected, and no cascade after it; the library's GUIDE quotes that line as it stands.
get_filename_component(source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
file(STRINGS "${source_dir}/corvex/include/corvex/requirements.hpp" error_line REGEX "^#error ")
if(NOT error_line MATCHES "^#error \"([^\"]*C\\+\\+23[^\"]*std::expected[^\"]*)\"$")
  message(FATAL_ERROR "corvex/requirements.hpp has no #error line naming C++23 and std::expected")
endif()
set(requirement "${CMAKE_MATCH_1}")
if(GUIDE)
  file(READ "${GUIDE}" guide)
  string(FIND "${guide}" "${error_line}" quoted)
  if(quoted EQUAL -1)
    message(FATAL_ERROR "${GUIDE} does not quote the line the headers stop with:\n${error_line}")
  endif()
endif()

string(REPLACE "|" ";" INCLUDES "${INCLUDES}")
string(REPLACE "|" ";" HEADERS "${HEADERS}")
set(include_flags)
foreach(dir IN LISTS INCLUDES)
  list(APPEND include_flags "-I${dir}")
endforeach()
file(MAKE_DIRECTORY "${WORK_DIR}")

foreach(header IN LISTS HEADERS)
  set(source "${WORK_DIR}/include_only.cpp")
  file(WRITE "${source}" "#include <${header}>\n")
  message(STATUS "${CXX} ${FLAGS}: <${header}>")
  execute_process(COMMAND "${CXX}" ${FLAGS} -fsyntax-only ${include_flags} "${source}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(MODE STREQUAL "self_contained")
    if(NOT status EQUAL 0 OR NOT out STREQUAL "")
      message(FATAL_ERROR "<${header}> alone does not compile cleanly with ${CXX} ${FLAGS}:\n${out}")
    endif()
    continue()
  endif()
  string(REGEX MATCHALL "[^\n]*: error: [^\n]*" errors "${out}")
  list(LENGTH errors error_count)
  string(FIND "${errors}" "${requirement}" found)
  if(status EQUAL 0 OR NOT error_count EQUAL 1 OR found EQUAL -1)
    message(FATAL_ERROR "<${header}> with ${CXX} ${FLAGS} must fail with the one line "
                        "\"${requirement} ...\"; it gave status ${status} and ${error_count} "
                        "error lines:\n${out}")
  endif()
endforeach()
