# cmake -DSOURCE_DIR=... -DCONTACT=... -DPAGES=page|page... -P contact.cmake
# The project's contact, CONTACT ("NAME <ADDRESS>", VITRINE_CONTACT of system_files.cmake), is
# written once; every other copy reads the same:
#   - debian/control's Maintainer, debian/copyright's Upstream-Contact and the sign-off of each
#     entry of debian/changelog are CONTACT;
#   - every mail address in angle brackets in any file of the tree (the build folders left out)
#     is ADDRESS, with NAME before it;
#   - each configured manual page (PAGES) names NAME under AUTHORS and ADDRESS under REPORTING
#     BUGS.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" PAGES "${PAGES}")
if(NOT CONTACT MATCHES "^([^<>]+) <([^<> ]+)>$")
  message(FATAL_ERROR "CONTACT must read NAME <ADDRESS>: ${CONTACT}")
endif()
set(name "${CMAKE_MATCH_1}")
set(address "${CMAKE_MATCH_2}")
set(failures "")

# field | file | what the file's line must read
set(fields
  "Maintainer|debian/control|Maintainer: ${CONTACT}"
  "Upstream-Contact|debian/copyright|Upstream-Contact: ${CONTACT}")
foreach(row IN LISTS fields)
  string(REPLACE "|" ";" row "${row}")
  list(POP_FRONT row field file wanted)
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^${field}:")
  if(NOT lines STREQUAL wanted)
    string(APPEND failures "${file}: \"${lines}\", not \"${wanted}\"\n")
  endif()
endforeach()
file(STRINGS "${SOURCE_DIR}/debian/changelog" signoffs REGEX "^ -- ")
if(signoffs STREQUAL "")
  string(APPEND failures "debian/changelog holds no sign-off\n")
endif()
foreach(line IN LISTS signoffs)
  if(NOT line MATCHES "^ -- ([^<>]+ <[^<>]+>)  " OR NOT CMAKE_MATCH_1 STREQUAL CONTACT)
    string(APPEND failures "debian/changelog signs off as \"${line}\", not as ${CONTACT}\n")
  endif()
endforeach()

# Every file of the tree but the build folders: those of the presets, a package build's and
# the packages' staging folders under debian/.
file(GLOB entries LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*"
     "${SOURCE_DIR}/.*")
set(files "")
foreach(entry IN LISTS entries)
  if(entry MATCHES "^(build|obj-.*|\\.git)$")
    continue()
  elseif(entry STREQUAL "debian")
    file(GLOB found LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/debian/*"
         "${SOURCE_DIR}/debian/source/*")
  elseif(IS_DIRECTORY "${SOURCE_DIR}/${entry}")
    file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}"
         "${SOURCE_DIR}/${entry}/*")
  else()
    set(found "${entry}")
  endif()
  list(APPEND files ${found})
endforeach()
set(copies 0)
foreach(file IN LISTS files)
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "<[^<> ]+@[^<> ]+>")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "<[^<> ]+@[^<> ]+>" found "${line}")
    foreach(mail IN LISTS found)
      math(EXPR copies "${copies} + 1")
      string(FIND "${line}" "${name} ${mail}" at)
      if(NOT mail STREQUAL "<${address}>" OR at EQUAL -1)
        string(APPEND failures "${file}: ${line}\n  names another contact than ${CONTACT}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
message(STATUS "${copies} copies of the contact in ${SOURCE_DIR}")

# The pages as text: fonts dropped, escapes read.
foreach(page IN LISTS PAGES)
  get_filename_component(page_name "${page}" NAME)
  file(READ "${page}" text)
  string(REGEX REPLACE "\\\\f[BIPR]" "" text "${text}")
  string(REPLACE "\\-" "-" text "${text}")
  string(REPLACE "\\ " " " text "${text}")
  set(sections "AUTHORS|Written by ${name}." "REPORTING BUGS|.MT ${address}\n${name}\n.ME")
  foreach(row IN LISTS sections)
    string(REPLACE "|" ";" row "${row}")
    list(POP_FRONT row section wanted)
    string(FIND "${text}" "\n.SH ${section}\n" at)
    if(at EQUAL -1)
      string(APPEND failures "${page_name} has no ${section} section\n")
      continue()
    endif()
    string(SUBSTRING "${text}" ${at} -1 rest)
    string(SUBSTRING "${rest}" 1 -1 rest)
    string(FIND "${rest}" "\n.SH " next)
    string(SUBSTRING "${rest}" 0 ${next} body)
    string(FIND "${body}" "${wanted}" found)
    if(found EQUAL -1)
      string(APPEND failures "${page_name}'s ${section} does not give ${wanted}\n")
    endif()
  endforeach()
endforeach()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
