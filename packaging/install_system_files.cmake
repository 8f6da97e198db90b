# Install script of the files whose folder and contents follow the install's prefix, which
# cmake --install --prefix may make another than the configured one: the configuration file,
# which names the installed schema, the unit, which names the installed program, and the
# tmpfiles.d line, which names the configuration file. Each goes where that prefix puts it,
# naming its paths, so that an install writes only under it (and DESTDIR).
#
# The install rules set, before this runs, the configured GNUInstallDirs folders, the settings
# that install_paths.cmake reads, vitrine_packaging_dir (packaging/), the two files as the
# build made them (vitrine_built_conffile, vitrine_built_unit, vitrine_built_tmpfiles), the paths
# they name (vitrine_built_schema_path, vitrine_built_program_path, vitrine_built_conffile_path)
# and vitrine_install_work, a folder of the build for the files made here.
include("${vitrine_packaging_dir}/install_paths.cmake")

# FILE as the build made it, its configured PATH replaced by the install's TO; the result's
# path in the variable OUT.
function(vitrine_for_this_prefix out file path to)
  if(path STREQUAL to)
    set(${out} "${file}" PARENT_SCOPE)
    return()
  endif()
  cmake_path(GET file FILENAME name)
  file(READ "${file}" text)
  string(REPLACE "${path}" "${to}" text "${text}")
  file(WRITE "${vitrine_install_work}/${name}.new" "${text}")
  file(COPY_FILE "${vitrine_install_work}/${name}.new" "${vitrine_install_work}/${name}"
       ONLY_IF_DIFFERENT)
  set(${out} "${vitrine_install_work}/${name}" PARENT_SCOPE)
endfunction()

# The files hold the paths escaped for their syntax, as the build wrote them.
vitrine_systemd_executable(built_program "${vitrine_built_program_path}")
vitrine_systemd_executable(program "${VITRINE_PROGRAM_PATH}")
vitrine_for_this_prefix(unit "${vitrine_built_unit}" "${built_program}" "${program}")
vitrine_file_uri(built_schema_url "${vitrine_built_schema_path}")
vitrine_json_text(built_schema "${built_schema_url}")
vitrine_json_text(schema "${VITRINE_SCHEMA_URL}")
vitrine_for_this_prefix(conffile "${vitrine_built_conffile}" "${built_schema}" "${schema}")
vitrine_tmpfiles_path(built_conffile_path "${vitrine_built_conffile_path}")
vitrine_tmpfiles_path(conffile_path "${vitrine_conffile_install_path}")
vitrine_for_this_prefix(tmpfiles "${vitrine_built_tmpfiles}" "${built_conffile_path}"
                        "${conffile_path}")

file(INSTALL DESTINATION "${vitrine_unit_dir}" TYPE FILE RENAME product-vitrine.service
     FILES "${unit}")
cmake_path(GET VITRINE_TMPFILES_PATH PARENT_PATH tmpfiles_dir)
file(INSTALL DESTINATION "${tmpfiles_dir}" TYPE FILE RENAME product-vitrine.conf
     FILES "${tmpfiles}")

# A staged install (DESTDIR) always writes the configuration file anew, so that a kept stage
# holds what this build ships; an install onto the running system keeps a file already there,
# as dpkg keeps an edited conffile. It may hold the set-up passphrase: readable by its owner
# and group only.
set(installed_conffile "$ENV{DESTDIR}${vitrine_conffile_install_path}")
if("$ENV{DESTDIR}" STREQUAL "" AND EXISTS "${installed_conffile}")
  message(STATUS "Keeping: ${installed_conffile}")
else()
  # Removed first: an edit made in the same second as the file was staged looks up to date.
  file(REMOVE "${installed_conffile}")
  file(INSTALL DESTINATION "${vitrine_conffile_dir}" TYPE FILE RENAME vitrine.json
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
       FILES "${conffile}")
endif()
