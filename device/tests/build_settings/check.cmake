# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DCXX=... [-DTOOLCHAIN=...] [-DEMULATOR=...] -P check.cmake
# Configures the project with both build settings holding the bytes ; # " \ $ (the whole
# configuration, the tests' included) and builds what the checks read: the program, which
# brings in the full example. The header the configuration wrote must hold them byte for byte
# (check.cpp compiles against it), the full example written from the configuration's writer
# must pass --check-config and hold the cloud host, and both manual pages must render,
# vitrine.json(5) with the host as it was set. The test programs, which only include that
# header, are not built. Then configures it with a setting that holds a newline, and with
# an empty one, which must both be refused clearly.
set(hostile "a;b#c\"d\\e$f")

set(toolchain)
if(TOOLCHAIN)
  set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
endif()

function(configure_project dir value)
  file(REMOVE_RECURSE "${dir}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${dir}" -G Ninja ${toolchain}
            "-DCMAKE_CXX_COMPILER=${CXX}"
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
  set(out "${out}" PARENT_SCOPE)
endfunction()

function(expect_text what text expected)
  string(FIND "${text}" "${expected}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${what} does not hold ${expected}:\n${text}")
  endif()
endfunction()

set(build "${WORK_DIR}/hostile")
configure_project("${build}" "${hostile}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring with ${hostile} failed:\n${out}")
endif()
run_step("the program does not build with ${hostile}"
         "${CMAKE_COMMAND}" --build "${build}" --target vitrine-device)
run_step("the settings did not arrive unchanged"
         "${CXX}" -std=c++20 -fsyntax-only "-I${build}/device/include"
         "${SOURCE_DIR}/device/tests/build_settings/check.cpp")

set(example "${build}/packaging/vitrine-defaults.json")
run_step("the full example does not pass --check-config"
         ${EMULATOR} "${build}/device/vitrine-device" --check-config --config "${example}")
if(NOT out STREQUAL "")
  message(FATAL_ERROR "--check-config on the full example wrote:\n${out}")
endif()
file(READ "${example}" text)
string(JSON connect GET "${text}" cloud endpoint connect)
string(JSON peer_name GET "${text}" cloud endpoint security peer_name)
if(NOT connect STREQUAL "${hostile}:443" OR NOT peer_name STREQUAL "${hostile}")
  message(FATAL_ERROR "the full example's cloud endpoint holds ${connect} and ${peer_name}")
endif()

# Rendered wide, so that no line break falls inside a value; a roff warning fails the page.
foreach(page IN ITEMS man/vitrine.json.5 man/vitrine-device.8 man/vitrine-config.1)
  execute_process(
    COMMAND groff -man -Tutf8 -rLL=400n -rHY=0 -P-c -P-b -P-u -ww "${build}/packaging/${page}"
    RESULT_VARIABLE status OUTPUT_VARIABLE rendered ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "${page} does not render (status ${status}):\n${warnings}")
  endif()
  set(rendered_${page} "${rendered}")
endforeach()
expect_text("vitrine.json(5)" "${rendered_man/vitrine.json.5}" "connect ${hostile}:443,")
expect_text("vitrine.json(5)" "${rendered_man/vitrine.json.5}" "peer_name ${hostile},")
expect_text("vitrine-device(8)" "${rendered_man/vitrine-device.8}" "/etc/product-vitrine/vitrine.json")

configure_project("${WORK_DIR}/newline" "a\nb")
if(status EQUAL 0 OR NOT out MATCHES "VITRINE_CLOUD_API_HOST must not hold a newline")
  message(FATAL_ERROR "a newline in a setting was not refused:\n${out}")
endif()

configure_project("${WORK_DIR}/empty" "")
if(status EQUAL 0 OR NOT out MATCHES "VITRINE_CLOUD_API_HOST must not be empty")
  message(FATAL_ERROR "an empty setting was not refused:\n${out}")
endif()
