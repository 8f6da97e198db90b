# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DCXX=... [-DTOOLCHAIN=...] -P check.cmake
# Configures the project with every build setting holding the bytes ; # " \ $, builds the
# device library that uses them and compiles check.cpp against the header the build wrote;
# then configures it with a setting that holds a newline, and with an empty one, which must
# both be refused clearly.
set(hostile "a;b#c\"d\\e$f")

set(toolchain)
if(TOOLCHAIN)
  set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
endif()

function(configure_project dir value)
  file(REMOVE_RECURSE "${dir}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${dir}" -G Ninja ${toolchain}
            "-DCMAKE_CXX_COMPILER=${CXX}" -DBUILD_TESTING=OFF -DVITRINE_INSTALL=OFF
            "-DVITRINE_CLOUD_API_HOST=${value}" "-DVITRINE_DEFAULT_SETUP_PASSPHRASE=${value}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
endfunction()

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what}:\n${out}")
  endif()
endfunction()

configure_project("${WORK_DIR}/hostile" "${hostile}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring with ${hostile} failed:\n${out}")
endif()
run_step("the device library does not build with ${hostile}"
         "${CMAKE_COMMAND}" --build "${WORK_DIR}/hostile" --target vitrine_device)
run_step("the settings did not arrive unchanged"
         "${CXX}" -std=c++20 -fsyntax-only "-I${WORK_DIR}/hostile/device/include"
         "${SOURCE_DIR}/device/tests/build_settings/check.cpp")

configure_project("${WORK_DIR}/newline" "a\nb")
if(status EQUAL 0 OR NOT out MATCHES "VITRINE_CLOUD_API_HOST must not hold a newline")
  message(FATAL_ERROR "a newline in a setting was not refused:\n${out}")
endif()

configure_project("${WORK_DIR}/empty" "")
if(status EQUAL 0 OR NOT out MATCHES "VITRINE_CLOUD_API_HOST must not be empty")
  message(FATAL_ERROR "an empty setting was not refused:\n${out}")
endif()
