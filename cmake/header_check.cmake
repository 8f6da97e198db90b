# cmake -DMODE=below|self_contained -DCXX=compiler -DFLAGS=flags -DINCLUDES=dirs -DHEADERS=files
#       -DWORK_DIR=dir -P header_check.cmake      (INCLUDES and HEADERS separated by "|")
#
# Compiles a file that includes nothing but one public header, for each header in turn.
# self_contained: each must compile on its own. below: each must fail with exactly one error,
# the line that says the libraries need C++23 and std::expected, and no cascade after it.
set(requirement "corvex and selvo need C++23 (-std=c++23) and a standard library with std::expected")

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
