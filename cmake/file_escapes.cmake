# Values written into generated files, escaped for the syntax of each file, so that a build
# setting or a path holding any punctuation, a space or a multi-byte character reads back as it
# was set. (The full example is written by the configuration's own writer, which escapes its
# strings itself.) packaging/tests/generated_files.cmake applies each escape to a table of
# values and hands every result to the program that reads that file.

# Stops the configure, or the install, with one line naming NAME when VALUE holds what no
# generated file can carry: a control byte (0x01 to 0x1f, 0x7f; CMake strings cannot hold NUL)
# or bytes that are not UTF-8 (JSON and the manual pages are UTF-8 text).
function(vitrine_check_file_text name value)
  string(HEX "${value}" hex)
  if(hex MATCHES "^(..)*0a")
    message(FATAL_ERROR "${name} must not hold a newline")
  endif()
  # The first control byte: only other bytes before it.
  if(hex MATCHES "^(([2-689a-f].|7[0-9a-e])*)([01].|7f)")
    message(FATAL_ERROR "${name} must not hold the control byte 0x${CMAKE_MATCH_3}")
  endif()
  set(tail "[89ab][0-9a-f]")
  set(utf8_character "[0-7][0-9a-f]|c[2-9a-f]${tail}|d[0-9a-f]${tail}|e0[ab][0-9a-f]${tail}")
  string(APPEND utf8_character "|e[1-9a-ce-f]${tail}${tail}|ed[89][0-9a-f]${tail}")
  string(APPEND utf8_character "|f0[9ab][0-9a-f]${tail}${tail}|f[1-3]${tail}${tail}${tail}")
  string(APPEND utf8_character "|f48[0-9a-f]${tail}${tail}")
  if(NOT hex MATCHES "^(${utf8_character})*$")
    message(FATAL_ERROR "${name} must be UTF-8 text")
  endif()
endfunction()

# The inside of a JSON string: a backslash, a double quote and the control characters CMake
# can hold as escapes.
function(vitrine_json_text out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\t" "\\t" value "${value}")
  string(REPLACE "\r" "\\r" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Roff text, in a macro's argument or on a text line: a backslash as \(rs, a double quote as
# \(dq, a space as an unbreakable \  that keeps the argument whole, a leading . made plain text
# with \&; the ASCII characters that groff may print as typographic ones (- ' ` ~ ^) by their
# ASCII glyphs; every other character above ASCII as \[uXXXX], which reads the same with or
# without preconv.
function(vitrine_roff_text out value)
  string(REPLACE "\\" "\\(rs" value "${value}")
  string(REPLACE "\"" "\\(dq" value "${value}")
  string(REPLACE " " "\\ " value "${value}")
  string(REPLACE "-" "\\-" value "${value}")
  string(REPLACE "'" "\\(aq" value "${value}")
  string(REPLACE "`" "\\(ga" value "${value}")
  string(REPLACE "~" "\\(ti" value "${value}")
  string(REPLACE "^" "\\(ha" value "${value}")
  string(REGEX REPLACE "^[.]" "\\\\&." value "${value}")
  string(HEX "${value}" hex)
  if(hex MATCHES "^(..)*[89a-f].")
    # Valid UTF-8 (vitrine_check_file_text): each character is an ASCII byte or a lead byte and
    # its continuation bytes.
    string(REGEX MATCHALL "[c-f][0-9a-f]([89ab][0-9a-f])+|[0-7][0-9a-f]" characters "${hex}")
    set(value "")
    foreach(character IN LISTS characters)
      string(LENGTH "${character}" digits)
      math(EXPR bytes "${digits} / 2")
      string(SUBSTRING "${character}" 0 2 byte)
      if(bytes EQUAL 1)
        math(EXPR code "0x${byte}")
        string(ASCII ${code} text)
        string(APPEND value "${text}")
        continue()
      endif()
      math(EXPR code "0x${byte} & (0x7f >> ${bytes})")
      math(EXPR last "${bytes} - 1")
      foreach(index RANGE 1 ${last})
        math(EXPR offset "${index} * 2")
        string(SUBSTRING "${character}" ${offset} 2 byte)
        math(EXPR code "(${code} << 6) | (0x${byte} & 0x3f)" OUTPUT_FORMAT HEXADECIMAL)
      endforeach()
      string(SUBSTRING "${code}" 2 -1 code)
      string(TOUPPER "${code}" code)
      string(LENGTH "${code}" digits)
      if(digits LESS 4)
        math(EXPR zeros "4 - ${digits}")
        string(REPEAT "0" ${zeros} padding)
        string(PREPEND code "${padding}")
      endif()
      string(APPEND value "\\[u${code}]")
    endforeach()
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# A file: URI of an absolute path, every byte but the unreserved characters of RFC 3986 and /
# percent-encoded ("/opt/a b%" is file:///opt/a%20b%25).
function(vitrine_file_uri out path)
  string(HEX "${path}" hex)
  string(REGEX MATCHALL "[0-9a-f][0-9a-f]" bytes "${hex}")
  set(uri "file://")
  foreach(byte IN LISTS bytes)
    math(EXPR code "0x${byte}")
    string(ASCII ${code} character)
    if(code LESS 128 AND character MATCHES "^[A-Za-z0-9/._~-]$")
      string(APPEND uri "${character}")
    else()
      string(TOUPPER "${byte}" byte)
      string(APPEND uri "%${byte}")
    endif()
  endforeach()
  set(${out} "${uri}" PARENT_SCOPE)
endfunction()

# The executable of a systemd command line (ExecStart=): a space as the C escape \x20 and the
# specifier sign % doubled. systemd starts no program whose path holds a quote, a backslash or
# a tab, whatever the escape, so such a path stops here.
function(vitrine_systemd_executable out value)
  if(value MATCHES "[\"'\\\t]")
    message(FATAL_ERROR "systemd cannot start a program whose path holds a quote, a backslash "
                        "or a tab: ${value}")
  endif()
  string(REPLACE " " "\\x20" value "${value}")
  string(REPLACE "%" "%%" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The path of a tmpfiles.d line that adjusts a file (z), one word as systemd-tmpfiles reads it:
# the glob characters of such a line (\ * ? [ ] { }) escaped with a backslash, the whole in
# double quotes with each backslash and double quote escaped, and the specifier sign % doubled.
# (systemd-tmpfiles takes \x20 literally: such a line silently matches nothing.)
function(vitrine_tmpfiles_path out value)
  foreach(glob_character IN ITEMS "\\" "*" "?" "[" "]" "{" "}")
    string(REPLACE "${glob_character}" "\\${glob_character}" value "${value}")
  endforeach()
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "%" "%%" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

# configure_file(template output @ONLY) with each variable named after `escape` replaced, for
# this file only, by escape(its value).
function(vitrine_configure_escaped template output escape)
  foreach(name IN LISTS ARGN)
    cmake_language(CALL ${escape} ${name} "${${name}}")
  endforeach()
  configure_file("${template}" "${output}" @ONLY)
endfunction()
