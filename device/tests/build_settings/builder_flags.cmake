# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DCXX=... [-DTOOLCHAIN=...] -P builder_flags.cmake
# Configures the static build with the builder's own hardening in CXXFLAGS, as a distribution
# passes it (-D_FORTIFY_SOURCE=3, -fstack-protector-all, -Werror), and builds the foundation
# library: it must build without a "redefined" warning, every source compiled with the
# builder's fortify level and stack protector and none of the project's own.
set(toolchain)
if(TOOLCHAIN)
  set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
endif()
set(build "${WORK_DIR}/builder_flags")
file(REMOVE_RECURSE "${build}")
set(ENV{CXXFLAGS} "-D_FORTIFY_SOURCE=3 -fstack-protector-all -Werror")

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0 OR out MATCHES "redefined")
    message(FATAL_ERROR "${what}:\n${out}")
  endif()
endfunction()

run_step("configuring the static build with CXXFLAGS=$ENV{CXXFLAGS} failed"
  "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" -G Ninja ${toolchain}
  "-DCMAKE_CXX_COMPILER=${CXX}" -DCMAKE_BUILD_TYPE=Release -DVITRINE_STATIC=ON
  -DBUILD_TESTING=OFF -DVITRINE_INSTALL=OFF -DVITRINE_BUILD_PROGRAM=OFF)
run_step("the foundation library does not build cleanly with CXXFLAGS=$ENV{CXXFLAGS}"
  "${CMAKE_COMMAND}" --build "${build}" --target corvex)

file(READ "${build}/compile_commands.json" commands)
string(REGEX MATCHALL "\"command\": \"[^\n]*" lines "${commands}")
list(LENGTH lines count)
if(count EQUAL 0)
  message(FATAL_ERROR "no compile commands in ${build}/compile_commands.json")
endif()
foreach(line IN LISTS lines)
  string(REGEX MATCHALL "_FORTIFY_SOURCE=[0-9]" fortify "${line}")
  string(REGEX MATCHALL "-fstack-protector[-a-z]*" protector "${line}")
  if(NOT fortify STREQUAL "_FORTIFY_SOURCE=3" OR NOT protector STREQUAL "-fstack-protector-all")
    message(FATAL_ERROR "the builder's hardening flags were not kept alone: ${line}")
  endif()
endforeach()
message(STATUS "${count} sources compiled with the builder's _FORTIFY_SOURCE=3 and -fstack-protector-all only")
