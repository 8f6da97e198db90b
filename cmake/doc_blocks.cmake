# Pieces of the project's Markdown documents that the build and CI take as they stand there,
# so that each is written once:
#
#   <!-- file: NAME -->      the fenced block on the next line is the file NAME, which the
#                            build uses (a guide's example, installed beside the guide)
#   <!-- run: NAME -->       the fenced block on the next line holds commands that CI runs as
#                            the document gives them, saved as the shell script NAME, which
#                            stops at the first command that fails
#   <!-- NAME -->  ...  <!-- end of NAME -->   a region of paragraphs and one key table
#
#   vitrine_doc_files(DOCUMENT OUT_DIR [FILES_VAR])
#       writes each file block of DOCUMENT into OUT_DIR; FILES_VAR gets the files' paths
#   vitrine_doc_region_roff(DOCUMENT NAME VAR)
#       VAR gets the region NAME as roff for a manual page: each paragraph a .PP, each table row
#       after the header a .TP entry "key (type, default value)" or "key (type, required)" with
#       the last cell as its text
#
# As a script, cmake -DDOCUMENT=FILE -DOUT_DIR=DIR [-DKIND=run] -P doc_blocks.cmake writes the
# file blocks (or the run blocks) of FILE into DIR: CI runs the documents' commands that way.
#
# The text is searched with string(FIND) rather than read as a CMake list, so that the `;` and
# `[` of C++ and Markdown come through untouched.

function(_vitrine_doc_blocks kind document out_dir var)
  file(READ "${document}" text)
  set(written)
  # A marker begins a line; one quoted inside a paragraph is text.
  set(marker "\n<!-- ${kind}: ")
  string(FIND "${text}" "${marker}" at)
  while(at GREATER -1)
    string(SUBSTRING "${text}" ${at} -1 text)
    string(REGEX MATCH "^\n<!-- ${kind}: ([^ ]+) -->\n```[a-z]*\n" head "${text}")
    if(head STREQUAL "")
      message(FATAL_ERROR "${document}: a \"<!-- ${kind}: NAME -->\" line must be followed by a fenced block")
    endif()
    set(name "${CMAKE_MATCH_1}")
    string(LENGTH "${head}" head_length)
    string(SUBSTRING "${text}" ${head_length} -1 text)
    string(FIND "${text}" "\n```\n" end)
    if(end EQUAL -1)
      message(FATAL_ERROR "${document}: the block of ${name} is not closed")
    endif()
    string(SUBSTRING "${text}" 0 ${end} body)
    if(kind STREQUAL "run")
      # A command that fails ends the block, even one in an && list, which set -e lets pass.
      string(REGEX REPLACE "([^\\\n])\n" "\\1 || exit $?\n" body "${body}\n")
      string(REGEX REPLACE "\n$" "" body "${body}")
      set(body "# The block \"${name}\" of ${document}.\nset -eu\n${body}")
    endif()
    # Rewritten only when it changed, so that a new configure rebuilds nothing.
    file(WRITE "${out_dir}/.${name}.new" "${body}\n")
    file(COPY_FILE "${out_dir}/.${name}.new" "${out_dir}/${name}" ONLY_IF_DIFFERENT)
    file(REMOVE "${out_dir}/.${name}.new")
    list(APPEND written "${out_dir}/${name}")
    string(FIND "${text}" "${marker}" at)
  endwhile()
  if(written STREQUAL "")
    message(FATAL_ERROR "${document} holds no \"<!-- ${kind}: NAME -->\" block")
  endif()
  set(${var} "${written}" PARENT_SCOPE)
endfunction()

function(vitrine_doc_files document out_dir)
  _vitrine_doc_blocks(file "${document}" "${out_dir}" written)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${document}")
  if(ARGC GREATER 2)
    set(${ARGV2} "${written}" PARENT_SCOPE)
  endif()
endfunction()

# Inline Markdown as roff text: backslashes escaped, `code` in bold, *a placeholder* in
# italics, a leading dot or quote kept from being read as a request.
# (Not named _vitrine_roff_text: CMake gives that name to the earlier definition of
# vitrine_roff_text of cmake/file_escapes.cmake when that file is included twice.)
function(_vitrine_markdown_roff markdown var)
  string(REPLACE "\\" "\\e" text "${markdown}")
  string(REGEX REPLACE "`([^`]*)`" "\\\\fB\\1\\\\fR" text "${text}")
  string(REGEX REPLACE "\\*([^*]+)\\*" "\\\\fI\\1\\\\fR" text "${text}")
  if(text MATCHES "^[.']")
    set(text "\\&${text}")
  endif()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

function(vitrine_doc_region_roff document name var)
  file(READ "${document}" text)
  set(begin "<!-- ${name} -->\n")
  string(FIND "${text}" "${begin}" at)
  string(FIND "${text}" "\n<!-- end of ${name} -->" end)
  if(at EQUAL -1 OR end LESS at)
    message(FATAL_ERROR "${document} has no region \"${name}\"")
  endif()
  string(LENGTH "${begin}" begin_length)
  math(EXPR at "${at} + ${begin_length}")
  math(EXPR length "${end} - ${at} + 1")
  string(SUBSTRING "${text}" ${at} ${length} text)

  set(roff "")
  set(paragraph "")
  set(table_row 0)
  string(FIND "${text}" "\n" newline)
  while(newline GREATER -1)
    string(SUBSTRING "${text}" 0 ${newline} line)
    math(EXPR newline "${newline} + 1")
    string(SUBSTRING "${text}" ${newline} -1 text)
    string(FIND "${text}" "\n" newline)

    if(NOT line MATCHES "^\\|")
      set(table_row 0)
    endif()
    if(line STREQUAL "" AND NOT paragraph STREQUAL "")
      _vitrine_markdown_roff("${paragraph}" paragraph)
      string(APPEND roff ".PP\n${paragraph}\n")
      set(paragraph "")
    elseif(line MATCHES "^\\|")
      math(EXPR table_row "${table_row} + 1")
      # Row 1 is the header, row 2 the rule under it.
      if(table_row GREATER 2)
        if(NOT line MATCHES "^\\| `([a-z_.]+)` \\| ([a-z]+) \\| ([^|]+) \\| ([^|]+) \\|$")
          message(FATAL_ERROR "${document}: a row of ${name} must read | `key` | type | default | text |: ${line}")
        endif()
        set(key "${CMAKE_MATCH_1}")
        set(type "${CMAKE_MATCH_2}")
        string(REPLACE "`" "" default "${CMAKE_MATCH_3}")
        _vitrine_markdown_roff("${CMAKE_MATCH_4}" description)
        if(default MATCHES "^(required|empty)$")
          string(REPLACE "empty" "default empty" default "${default}")
          string(APPEND roff ".TP\n.BR ${key} \" (${type}, ${default})\"\n${description}\n")
        else()
          string(APPEND roff ".TP\n.BR ${key} \" (${type}, default \" \"${default}\" )\n${description}\n")
        endif()
      endif()
    elseif(NOT line STREQUAL "")
      if(paragraph STREQUAL "")
        set(paragraph "${line}")
      else()
        string(APPEND paragraph " ${line}")
      endif()
    endif()
  endwhile()
  if(NOT paragraph STREQUAL "")
    _vitrine_markdown_roff("${paragraph}" paragraph)
    string(APPEND roff ".PP\n${paragraph}\n")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${document}")
  set(${var} "${roff}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT KIND)
    set(KIND file)
  endif()
  _vitrine_doc_blocks("${KIND}" "${DOCUMENT}" "${OUT_DIR}" written)
endif()
