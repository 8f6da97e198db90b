# cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DWORK_DIR=... -DPROGRAM=... -DWRITER=... -DCXX=...
#       -DPROJECT_VERSION=... [-DSANITIZE=...] -P generated_files.cmake
# (SANITIZE: the build's sanitizers, which a program linked against its libraries needs too)
# The files built from the build settings and the install paths, each handed to the program
# that reads it, over a table of values: each ASCII punctuation character, a space, multi-byte
# UTF-8 characters and a few runs that a file's syntax may read (globs, specifiers, variables),
# each as the cloud host, inside the install prefix and inside the configuration folder. For
# each row the files are written by packaging/system_files.cmake, as the build writes them, and:
#   - the manual pages render with groff, every warning a failure, and show the value as set;
#   - the unit passes systemd-analyze verify, which finds the program at the path it names;
#   - the sysusers.d and tmpfiles.d files, applied with systemd-sysusers and systemd-tmpfiles to
#     a staged tree, declare the unit's user and group and leave the configuration file 0640,
#     owned by root and that group;
#   - the configuration file passes --check-config and its $schema URI opens the schema;
#   - the full example, written by the configuration's writer, passes --check-config and reads
#     back the value it was given.
# A prefix holding a quote cannot hold a program's path for systemd, and CMake installs into no
# folder holding a backslash: such rows are refused, with their line. So is each value with a
# control byte or bytes that are not UTF-8, as the host and as the prefix. Last, the build is
# installed into an absolute prefix, a relative one, one with a space and one with %, and the
# installed files are applied the same way; pkg-config's flags for the installed libraries
# build the selvo guide's example; an install into a prefix holding a tab writes nothing.
#
# Run with -DROW_HEX=... -DROW_KIND=host|prefix|confdir -DROW_DIR=..., it only writes the files
# of one row (a process of its own, as a configure is, so that a refused row stops only itself).

cmake_minimum_required(VERSION 3.25)
include("${SOURCE_DIR}/packaging/system_files.cmake")
include("${SOURCE_DIR}/cmake/doc_blocks.cmake")
set(unit_refusal "systemd cannot start a program whose path holds a quote, a backslash or a tab")
set(install_refusal "must not hold a backslash: CMake installs no file there")

# The text whose bytes the hexadecimal HEX gives.
function(text_of_hex out hex)
  string(REGEX MATCHALL "[0-9a-f][0-9a-f]" bytes "${hex}")
  set(text "")
  foreach(byte IN LISTS bytes)
    math(EXPR code "0x${byte}")
    string(ASCII ${code} character)
    string(APPEND text "${character}")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The paths of install_paths.cmake for CMAKE_INSTALL_PREFIX and VITRINE_CONFIG_SUBDIR, as the
# install script computes them. (A macro, whose variables are the caller's; the prefix is not
# one of its arguments, which a macro would read again as CMake code.)
macro(paths_for_prefix)
  set(CMAKE_INSTALL_SBINDIR sbin)
  set(CMAKE_INSTALL_SYSCONFDIR etc)
  set(CMAKE_INSTALL_DATADIR share)
  set(CMAKE_INSTALL_DOCDIR share/doc/vitrine-device)
  set(CMAKE_INSTALL_LIBDIR lib)
  set(CMAKE_INSTALL_MANDIR share/man)
  set(VITRINE_SYSTEMD_UNIT_DIR "")
  set(vitrine_systemd_unit_dir "")
  include("${SOURCE_DIR}/packaging/install_paths.cmake")
  set(VITRINE_CONFFILE_PATH "${vitrine_conffile_install_path}")
endmacro()

if(DEFINED ROW_HEX)
  text_of_hex(value "${ROW_HEX}")
  set(VITRINE_CLOUD_API_HOST "api.product-vitrine.example")
  if(ROW_KIND STREQUAL "host")
    # As the build writes the settings' header, which refuses what no file can carry.
    include("${SOURCE_DIR}/cmake/build_settings.cmake")
    set(VITRINE_CLOUD_API_HOST "${value}")
    vitrine_write_build_settings("${ROW_DIR}/build_settings.hpp"
      "${SOURCE_DIR}/device/src/build_settings.hpp.in" VITRINE_CLOUD_API_HOST)
    set(CMAKE_INSTALL_PREFIX /usr)
  elseif(ROW_KIND STREQUAL "prefix")
    set(CMAKE_INSTALL_PREFIX "${ROW_DIR}/x${value}y/usr")
  else()
    set(CMAKE_INSTALL_PREFIX "${ROW_DIR}/usr")
  endif()
  set(VITRINE_CONFIG_SUBDIR product-vitrine)
  if(ROW_KIND STREQUAL "confdir")
    set(VITRINE_CONFIG_SUBDIR "c${value}d")
  endif()
  paths_for_prefix()
  vitrine_doc_region_roff("${SOURCE_DIR}/selvo/README.md" "endpoint object"
                          VITRINE_ENDPOINT_OBJECT)
  vitrine_write_system_files("${ROW_DIR}/files")
  # The paths the files name, for the readers.
  set(names VITRINE_PROGRAM_PATH VITRINE_SCHEMA_PATH VITRINE_SCHEMA_URL VITRINE_EXAMPLE_PATH
      VITRINE_NEWS_PATH VITRINE_UNIT_PATH VITRINE_SYSUSERS_PATH VITRINE_TMPFILES_PATH
      VITRINE_CONFFILE_PATH)
  set(paths "")
  foreach(name IN LISTS names)
    string(HEX "${${name}}" hex)
    string(APPEND paths "set(${name}_hex ${hex})\n")
  endforeach()
  file(WRITE "${ROW_DIR}/paths.cmake" "${paths}")
  return()
endif()

# Without its readers the proof cannot run: skipped, unless CI requires the tools.
foreach(tool IN ITEMS groff systemd-analyze systemd-sysusers systemd-tmpfiles pkg-config python3)
  find_program(tool_path "${tool}" NO_CACHE)
  if(NOT tool_path)
    if(DEFINED ENV{CI} OR DEFINED ENV{VITRINE_REQUIRE_TOOLS})
      message(FATAL_ERROR "${tool} is not installed (scripts/install-deps installs it)")
    endif()
    message("skipped: ${tool} is not installed (scripts/install-deps installs it)")
    return()
  endif()
  unset(tool_path)
endforeach()

# systemd-tmpfiles gives the staged configuration file its owner and group only where this
# process may give a file any owner: as root (as CI runs), outside a user namespace that maps
# root alone (as a package build may run).
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(TOUCH "${WORK_DIR}/owner-probe")
execute_process(COMMAND chown 4242:4242 "${WORK_DIR}/owner-probe" RESULT_VARIABLE status
                OUTPUT_QUIET ERROR_QUIET)
if(NOT status EQUAL 0)
  message("skipped: this process cannot give a file another owner, as systemd-tmpfiles must")
  return()
endif()

# Each failure is reported and the proof goes on; the script's status is then 1.
function(fail what)
  message(SEND_ERROR "${what}")
endfunction()

# Runs COMMAND...; STATUS and OUTPUT (standard output and error) in the caller's variables.
# Each argument is passed whole, as a bracket argument: a list would split one at a ; or an
# unbalanced [.
function(run)
  set(command "")
  math(EXPR last "${ARGC} - 1")
  foreach(index RANGE ${last})
    string(APPEND command " [==[${ARGV${index}}]==]")
  endforeach()
  cmake_language(EVAL CODE "execute_process(COMMAND ${command} RESULT_VARIABLE status
                            OUTPUT_VARIABLE output ERROR_VARIABLE output)")
  set(status "${status}" PARENT_SCOPE)
  set(output "${output}" PARENT_SCOPE)
endfunction()

function(expect_text what text expected)
  string(FIND "${text}" "${expected}" found)
  if(found EQUAL -1)
    fail("${what} does not hold '${expected}':\n${text}")
  endif()
endfunction()

# The program's --check-config on FILE: status 0 and nothing written.
function(expect_valid_config what file)
  run("${PROGRAM}" --check-config --config "${file}")
  if(NOT status EQUAL 0 OR NOT output STREQUAL "")
    fail("${what}: --check-config status ${status}: ${output}")
  endif()
endfunction()

# The pages rendered wide, so that no line break falls inside a value; a warning fails the page.
# RENDERED_<page> in the caller's scope.
function(render_pages what dir)
  foreach(page IN ITEMS vitrine.json.5 vitrine-device.8 vitrine-config.1)
    execute_process(
      COMMAND groff -man -Tutf8 -rLL=400n -rHY=0 -P-c -P-b -P-u -ww "${dir}/man/${page}"
      RESULT_VARIABLE status OUTPUT_VARIABLE rendered ERROR_VARIABLE warnings)
    if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
      fail("${what}: ${page} does not render (status ${status}):\n${warnings}")
    endif()
    set(rendered_${page} "${rendered}" PARENT_SCOPE)
  endforeach()
endfunction()

# The unit as systemd reads it, with the program at the path it names; MANPATH, when given,
# is where systemd-analyze looks for the pages of Documentation=.
function(verify_unit what unit manpath)
  if(manpath STREQUAL "")
    run(systemd-analyze verify --man=no "${unit}")
  else()
    run("${CMAKE_COMMAND}" -E env "MANPATH=${manpath}" systemd-analyze verify "${unit}")
  endif()
  if(NOT status EQUAL 0 OR NOT output STREQUAL "")
    fail("${what}: systemd-analyze verify ${unit}: status ${status}:\n${output}")
  endif()
endfunction()

# The sysusers.d file and the tmpfiles.d line applied to the staged tree ROOT, where CONFFILE
# (a path under ROOT) is the configuration file: it must end 0640, owned by root and by the
# group of the user that the sysusers.d file declares, the user the unit runs as.
function(apply_system_files what root sysusers tmpfiles conffile unit)
  file(MAKE_DIRECTORY "${root}/etc")
  run(systemd-sysusers "--root=${root}" "${sysusers}")
  if(NOT status EQUAL 0)
    fail("${what}: systemd-sysusers status ${status}:\n${output}")
  endif()
  file(STRINGS "${root}/etc/group" group REGEX "^product-vitrine:")
  file(STRINGS "${root}/etc/passwd" user REGEX "^product-vitrine:")
  if(NOT group MATCHES "^product-vitrine:x:([0-9]+):$")
    fail("${what}: sysusers.d declares no group product-vitrine: ${group}")
    return()
  endif()
  set(gid "${CMAKE_MATCH_1}")
  if(NOT user MATCHES "^product-vitrine:x:[0-9]+:${gid}:")
    fail("${what}: sysusers.d declares no user product-vitrine of its group ${gid}: ${user}")
  endif()
  file(STRINGS "${unit}" unit_user REGEX "^(User|Group)=")
  if(NOT unit_user STREQUAL "User=product-vitrine;Group=product-vitrine")
    fail("${what}: the unit runs as ${unit_user}, not the declared user")
  endif()
  # Made 0600 root:root first, so that a line that matches nothing leaves it so.
  run(chown 0:0 "${conffile}")
  run(chmod 0600 "${conffile}")
  run(systemd-tmpfiles "--root=${root}" --create "${tmpfiles}")
  if(NOT status EQUAL 0 OR NOT output STREQUAL "")
    fail("${what}: systemd-tmpfiles status ${status}:\n${output}")
  endif()
  run(stat -c "%a %u %g" "${conffile}")
  string(STRIP "${output}" output)
  if(NOT output STREQUAL "640 0 ${gid}")
    file(STRINGS "${tmpfiles}" line REGEX "^z ")
    fail("${what}: the tmpfiles.d line left the configuration file '${output}' (mode, owner, "
         "group), not '640 0 ${gid}': ${line}")
  endif()
endfunction()

# The $schema of the configuration file CONFFILE is opened, as an editor opens it, by one run
# of Python's urllib (which decodes the URI) for all files at the end: it must give the schema.
function(expect_schema_uri what conffile)
  file(APPEND "${WORK_DIR}/schema-uris.txt" "${conffile}\n")
endfunction()

function(open_schema_uris)
  run(python3 -c [=[
import json, sys, urllib.request
schema = open(sys.argv[2], "rb").read()
for conffile in open(sys.argv[1], encoding="utf-8").read().splitlines():
    uri = json.load(open(conffile, encoding="utf-8"))["$schema"]
    try:
        with urllib.request.urlopen(uri) as opened:
            if opened.read() != schema:
                print(f"{conffile}: {uri} opens another file")
    except OSError as error:
        print(f"{conffile}: {uri}: {error}")
]=] "${WORK_DIR}/schema-uris.txt" "${SOURCE_DIR}/schema/vitrine.schema.json")
  if(NOT status EQUAL 0 OR NOT output STREQUAL "")
    fail("the $schema of these configuration files does not open the schema:\n${output}")
  endif()
endfunction()

# The files of one row whose VALUE (hexadecimal HEX) is in the install prefix (KIND prefix)
# or in the configuration folder (confdir), written into DIR and each applied by its reader.
function(prove_paths what dir kind hex)
  text_of_hex(value "${hex}")
  run("${CMAKE_COMMAND}" "-DSOURCE_DIR=${SOURCE_DIR}" "-DPROJECT_VERSION=${PROJECT_VERSION}"
      "-DROW_KIND=${kind}" "-DROW_HEX=${hex}" "-DROW_DIR=${dir}" -P "${CMAKE_CURRENT_LIST_FILE}")
  set(refusal "")
  if(value MATCHES "[\\]")
    set(refusal "VITRINE_CONFIG_DIR ${install_refusal}")
    if(kind STREQUAL "prefix")
      set(refusal "CMAKE_INSTALL_PREFIX ${install_refusal}")
    endif()
  elseif(kind STREQUAL "prefix" AND value MATCHES "[\"']")
    set(refusal "${unit_refusal}")
  endif()
  string(REGEX REPLACE "[ \n]+" " " output_line "${output}")
  if(NOT refusal STREQUAL "")
    string(FIND "${output_line}" "${refusal}" found)
    if(status EQUAL 0 OR found EQUAL -1)
      fail("${what} was not refused with '${refusal}':\n${output}")
    endif()
    return()
  elseif(NOT status EQUAL 0)
    fail("${what}: the files were not written:\n${output}")
    return()
  endif()
  include("${dir}/paths.cmake")
  foreach(name IN ITEMS PROGRAM SCHEMA EXAMPLE NEWS UNIT SYSUSERS TMPFILES CONFFILE)
    text_of_hex(row_${name} "${VITRINE_${name}_PATH_hex}")
  endforeach()
  text_of_hex(row_SCHEMA_URL "${VITRINE_SCHEMA_URL_hex}")
  render_pages("${what}" "${dir}/files")
  foreach(path IN ITEMS PROGRAM CONFFILE EXAMPLE NEWS UNIT SYSUSERS TMPFILES SCHEMA)
    expect_text("${what}: vitrine-device(8)" "${rendered_vitrine-device.8}" "${row_${path}}")
  endforeach()
  expect_text("${what}: vitrine-config(1)" "${rendered_vitrine-config.1}" "${row_CONFFILE}")
  expect_text("${what}: vitrine.json(5)" "${rendered_vitrine.json.5}" "\"${row_SCHEMA_URL}\"")

  # By the shell's tools: CMake's file() reads a backslash in a path as a separator.
  run(sh -c [=[mkdir -p "${1%/*}" && ln -s "$2" "$1"]=] sh "${row_PROGRAM}" "${PROGRAM}")
  run(sh -c [=[mkdir -p "${1%/*}" && cp "$2" "$1"]=] sh "${row_SCHEMA}"
      "${SOURCE_DIR}/schema/vitrine.schema.json")
  file(COPY "${dir}/files/product-vitrine.service" DESTINATION "${dir}/unit")
  verify_unit("${what}" "${dir}/unit/product-vitrine.service" "")

  set(root "${dir}/root")
  run(sh -c [=[mkdir -p "${1%/*}" && cp "$2" "$1"]=] sh "${root}${row_CONFFILE}"
      "${dir}/files/vitrine.json")
  apply_system_files("${what}" "${root}" "${dir}/files/product-vitrine.sysusers"
                     "${dir}/files/product-vitrine.tmpfiles" "${root}${row_CONFFILE}"
                     "${dir}/files/product-vitrine.service")

  expect_valid_config("${what}: the configuration file" "${dir}/files/vitrine.json")
  expect_schema_uri("${what}" "${dir}/files/vitrine.json")
  run("${WRITER}" "${row_SCHEMA_URL}" "${dir}/example.json")
  expect_valid_config("${what}: the full example" "${dir}/example.json")
endfunction()

# The table: each value is hexadecimal, so that a list holds it whatever its bytes.
set(accepted "")
foreach(code RANGE 33 126)
  string(ASCII ${code} character)
  if(NOT character MATCHES "[A-Za-z0-9]")
    string(HEX "${character}a${character}" hex)
    list(APPEND accepted "${hex}")
  endif()
endforeach()
string(HEX "a b" space)
string(HEX "é€𝄞" multibyte)
list(APPEND accepted "${space}" "${multibyte}")
# And what a file's syntax may read in a run of them: glob patterns of a tmpfiles.d line,
# specifiers and percent-encodings, variables.
foreach(text IN ITEMS "[ab]" "{a,b}" "%h%20" "\${a}$b")
  string(HEX "${text}" hex)
  list(APPEND accepted "${hex}")
endforeach()
# Refused: each control byte CMake can hold, an invalid byte, a cut multi-byte character and an
# encoded surrogate; with the line that refuses it.
set(refused "")
foreach(code RANGE 1 31)
  string(ASCII ${code} byte)
  string(HEX "a${byte}b" hex)
  list(APPEND refused "${hex}")
endforeach()
list(APPEND refused 617f62 61ff62 61c3 61eda08062)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(row 0)
foreach(hex IN LISTS accepted)
  math(EXPR row "${row} + 1")
  text_of_hex(value "${hex}")
  set(what "row ${row} '${value}'")

  # The value as the cloud host: the pages and the full example.
  set(dir "${WORK_DIR}/host/${row}")
  run("${CMAKE_COMMAND}" "-DSOURCE_DIR=${SOURCE_DIR}" "-DPROJECT_VERSION=${PROJECT_VERSION}"
      -DROW_KIND=host "-DROW_HEX=${hex}" "-DROW_DIR=${dir}" -P "${CMAKE_CURRENT_LIST_FILE}")
  if(NOT status EQUAL 0)
    fail("${what} as the host: the files were not written:\n${output}")
    continue()
  endif()
  render_pages("${what} as the host" "${dir}/files")
  expect_text("${what}: vitrine.json(5)" "${rendered_vitrine.json.5}" "connect ${value}:443,")
  expect_text("${what}: vitrine.json(5)" "${rendered_vitrine.json.5}" "peer_name ${value},")
  # The configuration's writer escapes a text that reaches the file through it, the host as
  # the schema's URI alike.
  run("${WRITER}" "${value}" "${dir}/example.json")
  expect_valid_config("${what}: the full example of the text" "${dir}/example.json")
  file(READ "${dir}/example.json" example)
  string(JSON schema ERROR_VARIABLE error GET "${example}" "$schema")
  if(NOT schema STREQUAL value)
    fail("${what}: the full example reads back '${schema}' ${error}")
  endif()

  # The value in the install prefix, and in the configuration folder alone: every file that
  # names a path.
  foreach(kind IN ITEMS prefix confdir)
    prove_paths("${what} in the ${kind}" "${WORK_DIR}/${kind}/${row}" ${kind} ${hex})
  endforeach()
endforeach()
list(LENGTH accepted accepted_rows)
message(STATUS "${accepted_rows} values checked as the host and in the prefix")

# Each refused value, as a setting and as the prefix, stops with its line.
foreach(hex IN LISTS refused)
  text_of_hex(value "${hex}")
  if(hex MATCHES "^61(0a)62$")
    set(line "must not hold a newline")
  elseif(hex MATCHES "^61([01].|7f)62$")
    set(line "must not hold the control byte 0x${CMAKE_MATCH_1}")
  else()
    set(line "must be UTF-8 text")
  endif()
  foreach(kind IN ITEMS host prefix)
    run("${CMAKE_COMMAND}" "-DSOURCE_DIR=${SOURCE_DIR}" "-DPROJECT_VERSION=${PROJECT_VERSION}"
        "-DROW_KIND=${kind}" "-DROW_HEX=${hex}" "-DROW_DIR=${WORK_DIR}/refused"
        -P "${CMAKE_CURRENT_LIST_FILE}")
    if(kind STREQUAL "host")
      set(line_of_kind "VITRINE_CLOUD_API_HOST ${line}")
    else()
      set(line_of_kind "CMAKE_INSTALL_PREFIX ${line}")
    endif()
    if(status EQUAL 0 OR NOT output MATCHES "\n  ${line_of_kind}\n")
      fail("the value ${hex} as the ${kind} was not refused with '${line_of_kind}':\n${output}")
    endif()
  endforeach()
endforeach()
list(LENGTH refused refused_rows)
message(STATUS "${refused_rows} refused values checked as the host and as the prefix")

# The build installed into each kind of prefix, staged (DESTDIR=ROOT, so that a folder the
# build names absolutely, as the Debian build names the unit's, stays in the stage too); the
# prefix itself is a link to the staged prefix, so that the paths the files name exist.
function(prove_install kind prefix cwd)
  set(what "the install into the ${kind} prefix ${prefix}")
  set(root "${WORK_DIR}/install/${kind}/root")
  file(MAKE_DIRECTORY "${cwd}")
  foreach(component IN ITEMS vitrine-device libcorvex-dev libselvo-dev)
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${root}"
              "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
              --component ${component}
      WORKING_DIRECTORY "${cwd}" RESULT_VARIABLE status OUTPUT_VARIABLE output
      ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
      fail("${what} failed:\n${output}")
      return()
    endif()
  endforeach()
  cmake_path(ABSOLUTE_PATH prefix BASE_DIRECTORY "${cwd}" NORMALIZE OUTPUT_VARIABLE installed)
  run(sh -c [=[mkdir -p "${1%/*}" && ln -s "$2" "$1"]=] sh "${installed}" "${root}${installed}")
  # Found in the stage by name: a builder may name any folder absolutely (the Debian build
  # names SYSCONFDIR /etc and the unit's folder /lib/systemd/system).
  foreach(file IN ITEMS product-vitrine.service vitrine.json vitrine-defaults.json
                        sysusers.d/product-vitrine.conf tmpfiles.d/product-vitrine.conf
                        man8/vitrine-device.8 pkgconfig/selvo.pc libselvo-dev/examples/example.cpp)
    cmake_path(GET file FILENAME name)
    file(GLOB_RECURSE found "${root}/${name}")
    list(FILTER found INCLUDE REGEX "/${file}$")
    string(REPLACE "/" "_" key "${file}")
    set(staged_${key} "${found}")
  endforeach()
  set(unit "${staged_product-vitrine.service}")
  file(STRINGS "${unit}" exec_start REGEX "^ExecStart=")
  vitrine_systemd_executable(program "${installed}/sbin/vitrine-device")
  if(NOT exec_start STREQUAL "ExecStart=${program}")
    fail("${what}: the unit says ${exec_start}")
  endif()
  cmake_path(GET staged_man8_vitrine-device.8 PARENT_PATH man_dir)
  cmake_path(GET man_dir PARENT_PATH man_dir)
  verify_unit("${what}" "${unit}" "${man_dir}")
  expect_valid_config("${what}: the configuration file" "${staged_vitrine.json}")
  expect_valid_config("${what}: the full example" "${staged_vitrine-defaults.json}")
  expect_schema_uri("${what}" "${staged_vitrine.json}")
  apply_system_files("${what}" "${root}" "${staged_sysusers.d_product-vitrine.conf}"
                     "${staged_tmpfiles.d_product-vitrine.conf}" "${staged_vitrine.json}" "${unit}")

  # pkg-config's flags are words escaped for the shell, as a Makefile or a script takes them.
  cmake_path(GET staged_pkgconfig_selvo.pc PARENT_PATH pc_dir)
  set(ENV{PKG_CONFIG_LIBDIR} "${pc_dir}")
  cmake_path(GET staged_libselvo-dev_examples_example.cpp PARENT_PATH examples)
  set(example "${WORK_DIR}/install/${kind}/selvo_example")
  set(sanitizer_flag "")
  if(NOT SANITIZE STREQUAL "")
    set(sanitizer_flag "-fsanitize=${SANITIZE}")
  endif()
  execute_process(
    COMMAND sh -c [=[eval "\"$1\" -std=c++23 $4 \"$2\" -o \"$3\" $(pkg-config --cflags --libs selvo)"]=]
            sh "${CXX}" "${examples}/example.cpp" "${example}" "${sanitizer_flag}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    fail("${what}: the selvo example does not build with pkg-config's flags:\n${output}")
    return()
  endif()
  run("${example}")
  file(READ "${examples}/expected-output.txt" expected)
  string(STRIP "${expected}" expected)
  string(STRIP "${output}" output)
  if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
    fail("${what}: the selvo example built with pkg-config printed:\n${output}")
  endif()
endfunction()

set(ENV{PKG_CONFIG_PATH} "")
foreach(kind IN ITEMS absolute relative space percent)
  set(cwd "${WORK_DIR}/install/${kind}/cwd")
  if(kind STREQUAL "absolute")
    set(prefix "${WORK_DIR}/install/${kind}/usr")
  elseif(kind STREQUAL "relative")
    set(prefix "rel/p")
  elseif(kind STREQUAL "space")
    set(prefix "${WORK_DIR}/install/${kind}/opt/a b")
  else()
    set(prefix "${WORK_DIR}/install/${kind}/opt/a%20b%x")
  endif()
  prove_install(${kind} "${prefix}" "${cwd}")
endforeach()
message(STATUS "installs checked into an absolute, a relative, a spaced and a % prefix")
# An install into a prefix that no file can carry stops before it writes a file.
run("${CMAKE_COMMAND}" -E env "DESTDIR=${WORK_DIR}/install/refused"
    "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "/a\tb")
string(REGEX REPLACE "[ \n]+" " " output "${output}")
file(GLOB_RECURSE written "${WORK_DIR}/install/refused/*")
if(status EQUAL 0 OR NOT output MATCHES "CMAKE_INSTALL_PREFIX must not hold the control byte 0x09"
   OR written)
  fail("an install into a prefix holding a tab was not refused before it wrote: ${output}\n"
       "${written}")
endif()
open_schema_uris()
