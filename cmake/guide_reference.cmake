# Checks that a library's guide names every function its public headers declare, so that its
# reference tables stay complete:
#
#   cmake -DHEADERS=a.hpp|b.hpp -DGUIDE=README.md -P guide_reference.cmake
#
# fails, naming each one, when a function (free or member, template or not, constructors and
# operators included) or a function-like macro declared in HEADERS is named in no table row of
# GUIDE: a line that begins with "|" and holds, inside a `code span`, the name where the span
# begins or after "::" or a space, followed by "(" or the end of the span. Names in a namespace
# detail and a class's private members are not the interface and are left out, and so are
# destructors and deleted functions.
# With -DLIST=ON it also prints the names it found in each header.
#
# The headers are read as statements: comments, string literals and preprocessor lines are
# dropped, the text is cut at every ";", "{" and "}", and a statement is a declaration when the
# words before its first "(" are a type and a name, not a call inside an inline body (a
# "return", an assignment, a member access, an operator, a control keyword).

# Drops each private section of a class from `text_var`: from "private:" to the next access
# label or to the brace that closes its class, inline bodies and brace initialisers skipped.
function(_guide_drop_private text_var)
  set(text "${${text_var}}")
  string(FIND "${text}" "private:" start)
  while(NOT start EQUAL -1)
    string(LENGTH "${text}" length)
    set(end ${length})
    set(depth 0)
    math(EXPR at "${start} + 8")
    while(at LESS length)
      string(SUBSTRING "${text}" ${at} 1 character)
      if(character STREQUAL "{")
        math(EXPR depth "${depth} + 1")
      elseif(character STREQUAL "}")
        if(depth EQUAL 0)
          set(end ${at})
          break()
        endif()
        math(EXPR depth "${depth} - 1")
      elseif(depth EQUAL 0 AND character STREQUAL "p")
        string(SUBSTRING "${text}" ${at} 10 word)
        if(word MATCHES "^(public|protected):")
          set(end ${at})
          break()
        endif()
      endif()
      math(EXPR at "${at} + 1")
    endwhile()
    string(SUBSTRING "${text}" 0 ${start} before)
    string(SUBSTRING "${text}" ${end} -1 after)
    set(text "${before} ${after}")
    string(FIND "${text}" "private:" start)
  endwhile()
  set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

function(_guide_declared_names header var)
  file(READ "${header}" text)
  set(names)
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "\\\\\n" " " text "${text}")
  string(REGEX MATCHALL "(^|\n)[ ]*#[ ]*define[ ]+[A-Za-z_][A-Za-z0-9_]*\\(" macros "${text}")
  foreach(macro IN LISTS macros)
    string(REGEX REPLACE ".*define[ ]+([A-Za-z_][A-Za-z0-9_]*)\\($" "\\1" macro "${macro}")
    list(APPEND names "${macro}")
  endforeach()
  string(REGEX REPLACE "(^|\n)[ ]*#[^\n]*" "\n" text "${text}")
  string(REGEX REPLACE "\"[^\"\n]*\"" "\"\"" text "${text}")
  _guide_drop_private(text)
  # Brackets would keep CMake's list splitting from cutting at a ";" between them.
  string(REGEX REPLACE "\\[\\[[a-z_]+\\]\\]" " " text "${text}")
  string(REGEX REPLACE "[][\n\t]" " " text "${text}")
  # A namespace detail holds no brace of its own in these headers: it ends at the first "}".
  string(REGEX REPLACE "namespace detail {[^}]*}" " " text "${text}")
  string(REGEX REPLACE "[{}]" ";" statements "${text}")

  foreach(statement IN LISTS statements)
    string(REGEX REPLACE "  +" " " statement "${statement}")
    string(STRIP "${statement}" statement)
    string(FIND "${statement}" "(" paren)
    if(paren EQUAL -1 OR statement MATCHES "= delete$")
      continue()
    endif()
    string(SUBSTRING "${statement}" 0 ${paren} head)
    string(REGEX REPLACE "^template ?<[^>]*> ?" "" head "${head}")
    string(REGEX REPLACE "^(public|protected|private): ?" "" head "${head}")
    string(STRIP "${head}" head)
    string(REPLACE "operator==" "operator_eq" head "${head}")
    if(head MATCHES "^(return|if|for|while|switch|catch|throw|case|using|typedef|static_assert|sizeof|decltype|alignas|noexcept)( |$)"
       OR head MATCHES "=|\\.|->|^:|~|[)+!|%?]")
      continue()
    endif()
    if(head MATCHES "([A-Za-z_][A-Za-z0-9_]*)$")
      string(REPLACE "operator_eq" "operator==" name "${CMAKE_MATCH_1}")
      list(APPEND names "${name}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${var} "${names}" PARENT_SCOPE)
endfunction()

# The code spans of the guide's table rows, as one text with a space around each.
function(_guide_table_spans guide var)
  file(STRINGS "${guide}" rows REGEX "^\\|")
  set(spans " ")
  foreach(row IN LISTS rows)
    string(REGEX MATCHALL "`[^`]+`" found "${row}")
    foreach(span IN LISTS found)
      string(APPEND spans "${span} ")
    endforeach()
  endforeach()
  set(${var} "${spans}" PARENT_SCOPE)
endfunction()

if(NOT HEADERS OR NOT GUIDE)
  message(FATAL_ERROR "usage: cmake -DHEADERS=a.hpp|b.hpp -DGUIDE=README.md -P guide_reference.cmake")
endif()
string(REPLACE "|" ";" HEADERS "${HEADERS}")
_guide_table_spans("${GUIDE}" spans)
set(missing)
set(count 0)
foreach(header IN LISTS HEADERS)
  _guide_declared_names("${header}" names)
  if(LIST)
    message(STATUS "${header}: ${names}")
  endif()
  foreach(name IN LISTS names)
    math(EXPR count "${count} + 1")
    string(REGEX REPLACE "([.+*?^$()|\\[])" "\\\\\\1" pattern "${name}")
    if(NOT spans MATCHES "`([^`]*(::| ))?${pattern}(\\([^`]*)?`")
      cmake_path(GET header FILENAME file)
      list(APPEND missing "${file}: ${name}")
    endif()
  endforeach()
endforeach()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "${GUIDE} names in no table row these functions of its headers:\n  ${missing}")
endif()
message(STATUS "${GUIDE}: its tables name all ${count} functions and macros of its headers")
