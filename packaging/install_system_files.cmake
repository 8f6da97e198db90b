# Install script of the two files whose folder and contents follow the install's prefix, which
# cmake --install --prefix may make another than the configured one: the configuration file,
# which names the installed schema, and the unit, which names the installed program. Both are
# written for that prefix, so that an install writes only under it (and DESTDIR).
#
# The install rules set, before this runs, the configured GNUInstallDirs folders, the settings
# that install_paths.cmake reads, vitrine_packaging_dir (packaging/) and vitrine_install_work
# (a folder of the build for the files made here).
include("${vitrine_packaging_dir}/install_paths.cmake")

configure_file("${vitrine_packaging_dir}/vitrine.json.in" "${vitrine_install_work}/vitrine.json"
               @ONLY)
configure_file("${vitrine_packaging_dir}/product-vitrine.service.in"
               "${vitrine_install_work}/product-vitrine.service" @ONLY)

file(INSTALL DESTINATION "${vitrine_unit_dir}" TYPE FILE
     FILES "${vitrine_install_work}/product-vitrine.service")

# A staged install (DESTDIR) always writes the configuration file anew, so that a kept stage
# holds what this build ships; an install onto the running system keeps a file already there,
# as dpkg keeps an edited conffile. It may hold the set-up passphrase: readable by its owner
# and group only.
set(vitrine_conffile "$ENV{DESTDIR}${vitrine_conffile_install_path}")
if("$ENV{DESTDIR}" STREQUAL "" AND EXISTS "${vitrine_conffile}")
  message(STATUS "Keeping: ${vitrine_conffile}")
else()
  # Removed first: an edit made in the same second as the file was staged looks up to date.
  file(REMOVE "${vitrine_conffile}")
  file(INSTALL DESTINATION "${vitrine_conffile_dir}" TYPE FILE
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
       FILES "${vitrine_install_work}/vitrine.json")
endif()
