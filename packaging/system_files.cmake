# The files built from the build settings and the install paths, each value escaped for its
# file: the configuration file, the unit, the sysusers.d and tmpfiles.d files and the two
# manual pages. The build writes them (packaging/CMakeLists.txt), and the test of the escapes
# (tests/generated_files.cmake) writes them for each value of its table.
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/file_escapes.cmake")

# Who makes the device's software and takes its bug reports, as the manual pages' AUTHORS and
# REPORTING BUGS give it. The one source: debian/control's Maintainer, debian/copyright's
# Upstream-Contact, the changelog's sign-offs and any other copy in the tree read the same, or
# packaging.contact (packaging/tests/contact.cmake) fails.
set(VITRINE_CONTACT "product-vitrine developers <devices@product-vitrine.example>")

# Writes into DIR vitrine.json, product-vitrine.service, product-vitrine.sysusers,
# product-vitrine.tmpfiles, man/vitrine-device.8, man/vitrine-config.1 and man/vitrine.json.5,
# from the variables of install_paths.cmake, PROJECT_VERSION, VITRINE_CLOUD_API_HOST,
# VITRINE_CONFFILE_PATH (the program's default configuration file), VITRINE_CONTACT and
# VITRINE_ENDPOINT_OBJECT (roff, not escaped).
function(vitrine_write_system_files dir)
  set(templates "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  vitrine_configure_escaped("${templates}/vitrine.json.in" "${dir}/vitrine.json"
    vitrine_json_text VITRINE_SCHEMA_URL)
  vitrine_configure_escaped("${templates}/product-vitrine.service.in"
    "${dir}/product-vitrine.service" vitrine_systemd_executable VITRINE_PROGRAM_PATH)
  configure_file("${templates}/product-vitrine.sysusers.in" "${dir}/product-vitrine.sysusers"
    @ONLY)
  vitrine_configure_escaped("${templates}/product-vitrine.tmpfiles.in"
    "${dir}/product-vitrine.tmpfiles" vitrine_tmpfiles_path vitrine_conffile_install_path)
  if(NOT VITRINE_CONTACT MATCHES "^([^<>]+) <([^<> ]+@[^<> ]+)>$")
    message(FATAL_ERROR "VITRINE_CONTACT must read NAME <ADDRESS>: ${VITRINE_CONTACT}")
  endif()
  set(VITRINE_AUTHORS "${CMAKE_MATCH_1}")
  set(VITRINE_BUG_ADDRESS "${CMAKE_MATCH_2}")
  set(manual_values PROJECT_VERSION VITRINE_CLOUD_API_HOST VITRINE_CONFFILE_PATH
    VITRINE_EXAMPLE_PATH VITRINE_NEWS_PATH VITRINE_PROGRAM_PATH VITRINE_SCHEMA_PATH
    VITRINE_SCHEMA_URL VITRINE_UNIT_PATH VITRINE_SERVICE_USER VITRINE_SYSUSERS_PATH
    VITRINE_TMPFILES_PATH VITRINE_AUTHORS VITRINE_BUG_ADDRESS)
  foreach(page IN ITEMS vitrine-device.8 vitrine-config.1 vitrine.json.5)
    vitrine_configure_escaped("${templates}/man/${page}.in" "${dir}/man/${page}"
      vitrine_roff_text ${manual_values})
  endforeach()
endfunction()
