# cmake -DPROGRAM=... -DTOOL=... -DLINES=... -DSHOW_START=... -DWORK_DIR=... -DDEFAULT_PATH=...
#       -DREADME=... -DDEVELOPMENT=... [-DPAGES=page|page...] [-DPOSTINST=...]
#       [-DLAUNCHER=words|...] -P quoted_lines.cmake
# Every line of the program's output that a document quotes is what the program prints, and
# every line of the package's postinst (POSTINST) that a page quotes is what it prints.
#
# The README's example error lines (LINES, taken from its block) are what vitrine-device
# prints for the five inputs the README names, in that order, whole: a source line that moved
# fails the test until the README shows it. SHOW_START, from its block too, is how
# vitrine-config show's output for {} begins. The other quotes (in the README, in
# docs/development.md and in the configured manual pages, PAGES) are looked up in the document
# for each line the table below prints, in the form given there:
#   line      the whole line, its place in the source included
#   N         the line with its source line written N (Markdown's "device/src/app.cpp:N")
#   file      the line with its place written (file:line), as the manual pages write it
#   bare      the line without its place
#   message   the message alone, without category, code and place
# A manual page is searched as its text: fonts dropped, \- read as -, its lines joined. The
# missing file's lines are left out where DEFAULT_PATH exists. Beyond the table, every line of
# a page's displays (.nf to .fi) that reads as a line of output (an error line, a log line, an
# ignored key, where a parse stopped, a line of the postinst) must be one of the page's quotes
# in the table, so that no copy of a quote goes unchecked.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" LAUNCHER "${LAUNCHER}")
string(REPLACE "|" ";" PAGES "${PAGES}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# A semicolon stands for itself in the lines and the documents, where a list would split at it.
string(ASCII 1 semicolon)

# TEXT's lines as a list: the outputs hold no "[" that a list would misread but the "[debug]"
# and "[info]" tags, whose brackets balance.
function(as_lines out text)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The inputs: a file name and its text.
file(WRITE "${WORK_DIR}/level.json" [[{"corvex": {"logging": {"level": "loud"}}}]])
file(WRITE "${WORK_DIR}/endpoint.json" [[{"cloud": {"endpoint": {}}}]])
file(WRITE "${WORK_DIR}/display.json" [[{"display": {"dither": 1}}]])
file(WRITE "${WORK_DIR}/empty.json" "{}\n")
file(WRITE "${WORK_DIR}/debug.json" [[{"corvex": {"logging": {"level": "debug"}}}]])
file(WRITE "${WORK_DIR}/misspelt.json" [[{"display": {"layuot": "2-up"}}]])
file(WRITE "${WORK_DIR}/broken.json" "{\n  \"display\": {\n    \"layout\": \"2-up\",\n    }\n}\n")

# name | program (PROGRAM or TOOL) | expected status | arguments, each after a "|" (a last
# argument EMPTY is given as the empty argument)
set(cases
  "verbose|PROGRAM|1|--verbose"
  "missing|PROGRAM|1|--config|${DEFAULT_PATH}"
  "level|PROGRAM|1|--config|${WORK_DIR}/level.json"
  "endpoint|PROGRAM|1|--config|${WORK_DIR}/endpoint.json"
  "display|PROGRAM|1|--config|${WORK_DIR}/display.json"
  "start|PROGRAM|0|--config|${WORK_DIR}/empty.json"
  "debug|PROGRAM|0|--check-config|--config|${WORK_DIR}/debug.json"
  "help|PROGRAM|1|--help"
  "no_path|PROGRAM|1|--config"
  "empty_path|PROGRAM|1|--config|EMPTY"
  "tool_help|TOOL|1|--help"
  "misspelt|TOOL|0|check|--config|${WORK_DIR}/misspelt.json"
  "broken|TOOL|1|check|--config|${WORK_DIR}/broken.json"
  "show|TOOL|0|show|--config|${WORK_DIR}/empty.json")

# document | case | index of the line printed (0 the first) | form
set(quotes
  "README|start|0|N"
  "README|debug|0|bare"
  "README|debug|1|bare"
  "README|help|0|message"
  "README|tool_help|0|message"
  "README|misspelt|0|line"
  "README|broken|0|line"
  "README|broken|1|line"
  "vitrine-device.8|start|0|file"
  "vitrine-device.8|missing|0|file"
  "vitrine-device.8|debug|0|bare"
  "vitrine-device.8|debug|1|bare"
  "vitrine-device.8|help|0|message"
  "vitrine-device.8|no_path|0|message"
  "vitrine-device.8|empty_path|0|message"
  "vitrine-device.8|misspelt|0|line"
  "vitrine-device.8|display|0|file"
  "vitrine-device.8|broken|0|file"
  "vitrine-device.8|broken|1|line"
  "vitrine-device.8|postinst|0|line"
  "vitrine-device.8|postinst|1|line"
  "vitrine-device.8|postinst|2|line"
  "vitrine-config.1|misspelt|0|line"
  "vitrine-config.1|broken|0|file"
  "vitrine-config.1|broken|1|line"
  "vitrine-config.1|tool_help|0|message"
  "vitrine.json.5|level|0|message"
  "vitrine.json.5|endpoint|0|message"
  "vitrine.json.5|display|0|message"
  "README|out_of_memory|0|line")

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(POP_FRONT fields name program status)
  if(name STREQUAL "missing" AND EXISTS "${DEFAULT_PATH}")
    message(STATUS "not run, since ${DEFAULT_PATH} exists: ${name}")
    continue()
  endif()
  # An unquoted list loses an empty element: the empty argument is given on its own.
  list(GET fields -1 last)
  if(last STREQUAL "EMPTY")
    list(POP_BACK fields)
    execute_process(COMMAND ${LAUNCHER} "${${program}}" ${fields} ""
                    RESULT_VARIABLE printed_status ERROR_VARIABLE printed
                    OUTPUT_VARIABLE output_${name})
  else()
    execute_process(COMMAND ${LAUNCHER} "${${program}}" ${fields}
                    RESULT_VARIABLE printed_status ERROR_VARIABLE printed
                    OUTPUT_VARIABLE output_${name})
  endif()
  if(NOT printed_status STREQUAL status)
    string(APPEND failures "${name}: status ${printed_status}, not ${status}: ${printed}\n")
  endif()
  as_lines(printed "${printed}")
  set(printed_${name} "${printed}")
endforeach()

# The lines the postinst prints when the unit's start fails on installation or upgrade: its
# echo commands, run by the shell as the script runs them, for a start that ended with status
# 1 (the program's own line, which comes between them, is checked as the program's).
if(DEFINED POSTINST AND EXISTS "${POSTINST}")
  execute_process(
    COMMAND sh -c [[set -eu; result=exit-code; eval "$(grep -E '^ *(unit=|echo )' "$1")"]] sh
            "${POSTINST}"
    RESULT_VARIABLE status OUTPUT_VARIABLE printed)
  if(NOT status EQUAL 0)
    string(APPEND failures "the postinst's lines could not be run (status ${status})\n")
  endif()
  as_lines(printed "${printed}")
  set(printed_postinst "${printed}")
endif()

# The fixed line written when memory runs out even for the error, which only memory running
# out prints: the program holds it whole, made at compile time, and writes it as it is.
file(STRINGS "${PROGRAM}" fixed REGEX "^product-vitrine:2: out of memory \\([^)]+\\)$")
list(APPEND quotes "DEVELOPMENT|out_of_memory|0|N")
set(printed_out_of_memory "${fixed}")

# The README's start of vitrine-config show's output for {}.
file(READ "${SHOW_START}" show_start)
string(LENGTH "${show_start}" length)
string(SUBSTRING "${output_show}" 0 ${length} shown)
if(NOT shown STREQUAL show_start)
  string(APPEND failures "the README shows show's output begin\n${show_start}show printed\n${output_show}\n")
endif()

# The README's block of error lines, whole.
file(STRINGS "${LINES}" expected_lines)
list(LENGTH expected_lines count)
if(NOT count EQUAL 5)
  string(APPEND failures "${LINES} holds ${count} lines, not the five the README describes\n")
else()
  set(block_indexes 0 1 2 3 4)
  set(block_cases verbose missing level endpoint display)
  foreach(index name IN ZIP_LISTS block_indexes block_cases)
    list(GET expected_lines ${index} expected)
    if(NOT DEFINED printed_${name})
      continue()
    endif()
    if(NOT printed_${name} STREQUAL expected)
      string(APPEND failures "the README shows\n  ${expected}\nthe program printed\n  ${printed_${name}}\n")
    else()
      message(STATUS "as the README shows: ${expected}")
    endif()
  endforeach()
endif()

# The documents as text.
file(READ "${README}" text_README)
file(READ "${DEVELOPMENT}" text_DEVELOPMENT)
foreach(page IN LISTS PAGES)
  get_filename_component(page_name "${page}" NAME)
  file(READ "${page}" text)
  string(REGEX REPLACE "\\\\f[BIPR]" "" text "${text}")
  string(REPLACE "\\-" "-" text "${text}")
  string(REPLACE "\\e" "\\" text "${text}")
  # Markdown taken into a page (the endpoint table of the selvo guide) is roff by now.
  if(text MATCHES "`")
    string(APPEND failures "${page_name} holds a Markdown backtick\n")
  endif()
  set(text_${page_name} "${text}")
  # The lines of its displays that read as output.
  set(shown_${page_name} "")
  string(FIND "${text}" "\n.nf\n" at)
  while(at GREATER -1)
    math(EXPR at "${at} + 5")
    string(SUBSTRING "${text}" ${at} -1 text)
    string(FIND "${text}" "\n.fi\n" end)
    string(SUBSTRING "${text}" 0 ${end} block)
    as_lines(block "${block}")
    foreach(line IN LISTS block)
      if(line MATCHES "^([a-z.-]+:[0-9]+: |\\[[a-z]+\\] |vitrine-device: |ignored key: |config JSON parse stopped )")
        string(REGEX REPLACE " +" " " line "${line}")
        list(APPEND shown_${page_name} "${line}")
      endif()
    endforeach()
    string(FIND "${text}" "\n.nf\n" at)
  endwhile()
endforeach()
foreach(document IN ITEMS README DEVELOPMENT ${PAGES})
  get_filename_component(document "${document}" NAME)
  string(REPLACE ";" "${semicolon}" text_${document} "${text_${document}}")
  string(REGEX REPLACE "[ \n]+" " " text_${document} "${text_${document}}")
  set(wanted_${document} "")
  set(unchecked_${document} FALSE)
endforeach()

foreach(quote IN LISTS quotes)
  string(REPLACE "|" ";" fields "${quote}")
  list(POP_FRONT fields document name index form)
  if(NOT DEFINED text_${document})
    message(STATUS "not checked, since ${document} is not built here: ${quote}")
    continue()
  endif()
  if(NOT DEFINED printed_${name})
    set(unchecked_${document} TRUE)
    continue()
  endif()
  list(LENGTH printed_${name} count)
  if(NOT index LESS count)
    string(APPEND failures "${name} printed ${count} lines, not a line ${index} for ${document}: ${printed_${name}}\n")
    continue()
  endif()
  list(GET printed_${name} ${index} line)
  if(form STREQUAL "line")
    set(wanted "${line}")
  elseif(form STREQUAL "N")
    string(REGEX REPLACE ":[0-9]+\\)$" ":N)" wanted "${line}")
  elseif(form STREQUAL "file")
    string(REGEX REPLACE " \\([^()]+:[0-9]+\\)$" " (file:line)" wanted "${line}")
  elseif(form STREQUAL "bare")
    string(REGEX REPLACE " \\([^()]+:[0-9]+\\)$" "" wanted "${line}")
  elseif(form STREQUAL "message")
    string(REGEX REPLACE "^[a-z.-]+:[0-9]+: (.*) \\([^()]+:[0-9]+\\)$" "\\1" wanted "${line}")
  endif()
  string(REGEX REPLACE " +" " " wanted "${wanted}")
  list(APPEND wanted_${document} "${wanted}")
  string(FIND "${text_${document}}" "${wanted}" at)
  if(at EQUAL -1)
    string(APPEND failures "${document} does not show what ${name} printed (${form}):\n  ${wanted}\n")
  else()
    message(STATUS "as ${document} shows: ${wanted}")
  endif()
endforeach()

foreach(page IN LISTS PAGES)
  get_filename_component(page "${page}" NAME)
  foreach(line IN LISTS shown_${page})
    list(FIND wanted_${page} "${line}" at)
    if(at GREATER -1)
      continue()
    elseif(unchecked_${page})
      message(STATUS "not checked, since not every case of ${page} ran: ${line}")
    else()
      string(APPEND failures "${page} shows a line that no case of the table prints:\n  ${line}\n")
    endif()
  endforeach()
endforeach()

if(NOT failures STREQUAL "")
  string(REPLACE "${semicolon}" ";" failures "${failures}")
  message(FATAL_ERROR "${failures}")
endif()
