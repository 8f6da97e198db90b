# Where the device's files go on the installed system, and so the paths they name, for the
# prefix in CMAKE_INSTALL_PREFIX and the GNUInstallDirs folders. Read twice: at configure time,
# for the files that name installed paths and for the install checks, and by the install
# script (install_system_files.cmake), whose prefix is the install's own (cmake --install
# --prefix X). GNUInstallDirs makes SYSCONFDIR /etc for the prefix /usr, and PREFIX/etc for a
# prefix such as /usr/local or a scratch folder.
#
# Reads VITRINE_CONFIG_SUBDIR, the configuration folder under SYSCONFDIR, VITRINE_SYSTEMD_UNIT_DIR,
# the builder's folder for the unit (empty: none named), and vitrine_systemd_unit_dir, the
# folder that systemd's pkg-config file names (empty: none found).
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/file_escapes.cmake")

# Every path written into a file is absolute: the unit's program and the tmpfiles.d line's file
# are not found otherwise. A relative prefix (cmake --install --prefix rel/p) is the folder the
# install puts the files in, under the working folder, which is CMAKE_CURRENT_SOURCE_DIR when
# the install script runs. The configure already makes a relative CMAKE_INSTALL_PREFIX absolute.
# The install script takes a prefix's trailing slash off, so there the prefix / is empty, and
# stays so: its install rules join it to absolute folders.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "" AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_PREFIX}")
  cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE)
endif()

# A folder of the install, named NAME in the error: text that the files can carry, without a
# backslash, which CMake's file(INSTALL) reads as a separator (it makes other folders and fails).
function(vitrine_check_install_folder name folder)
  vitrine_check_file_text(${name} "${folder}")
  string(FIND "${folder}" "\\" backslash)
  if(NOT backslash EQUAL -1)
    message(FATAL_ERROR "${name} must not hold a backslash: CMake installs no file there")
  endif()
endfunction()

vitrine_check_install_folder(CMAKE_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
include(GNUInstallDirs)

set(VITRINE_PROGRAM_PATH "${CMAKE_INSTALL_FULL_SBINDIR}/vitrine-device")
set(VITRINE_SCHEMA_PATH "${CMAKE_INSTALL_FULL_DATADIR}/product-vitrine/vitrine.schema.json")
vitrine_file_uri(VITRINE_SCHEMA_URL "${VITRINE_SCHEMA_PATH}")
set(VITRINE_EXAMPLE_PATH "${CMAKE_INSTALL_FULL_DOCDIR}/examples/vitrine-defaults.json")
set(VITRINE_NEWS_PATH "${CMAKE_INSTALL_FULL_DOCDIR}/NEWS")
cmake_path(APPEND CMAKE_INSTALL_FULL_SYSCONFDIR "${VITRINE_CONFIG_SUBDIR}"
           OUTPUT_VARIABLE vitrine_conffile_dir)
set(vitrine_conffile_install_path "${vitrine_conffile_dir}/vitrine.json")
foreach(dir IN ITEMS SBINDIR SYSCONFDIR DATADIR DOCDIR LIBDIR MANDIR)
  vitrine_check_install_folder(CMAKE_INSTALL_${dir} "${CMAKE_INSTALL_FULL_${dir}}")
endforeach()
# The configuration folder under SYSCONFDIR comes from the setting VITRINE_CONFIG_DIR.
vitrine_check_install_folder(VITRINE_CONFIG_DIR "${vitrine_conffile_dir}")

# The unit goes where the builder says (a relative folder is under the prefix); otherwise a
# system install (prefix / or /usr) puts it where systemd's own pkg-config file says, and any
# other prefix under PREFIX/lib/systemd/system, which systemd also reads for /usr/local.
if(NOT VITRINE_SYSTEMD_UNIT_DIR STREQUAL "")
  cmake_path(ABSOLUTE_PATH VITRINE_SYSTEMD_UNIT_DIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
             OUTPUT_VARIABLE vitrine_unit_dir)
elseif(CMAKE_INSTALL_PREFIX MATCHES "^/(usr/?)?$")
  if(vitrine_systemd_unit_dir STREQUAL "")
    # Debian 12, whose systemd.pc names /lib/systemd/system, keeps the units of /usr there.
    set(vitrine_unit_dir "/lib/systemd/system")
  else()
    set(vitrine_unit_dir "${vitrine_systemd_unit_dir}")
  endif()
else()
  set(vitrine_unit_dir "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
endif()
vitrine_check_install_folder(VITRINE_SYSTEMD_UNIT_DIR "${vitrine_unit_dir}")
set(VITRINE_UNIT_PATH "${vitrine_unit_dir}/product-vitrine.service")

# The system user the unit runs as, declared in sysusers.d; its group reads the configuration
# file, as a tmpfiles.d line sets it. systemd reads both folders under /usr/lib and under
# /usr/local/lib.
set(VITRINE_SERVICE_USER product-vitrine)
set(VITRINE_SYSUSERS_PATH "${CMAKE_INSTALL_PREFIX}/lib/sysusers.d/product-vitrine.conf")
set(VITRINE_TMPFILES_PATH "${CMAKE_INSTALL_PREFIX}/lib/tmpfiles.d/product-vitrine.conf")
