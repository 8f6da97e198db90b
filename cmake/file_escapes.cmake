# Values written into generated files, escaped for the syntax of each file, so that a build
# setting or a path holding a backslash, a quote or a space reads back as it was set. (The full
# example is written by the configuration's own writer, which escapes its strings itself.)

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
# \(dq, a space as an unbreakable \  that keeps the argument whole, and a leading . or ' made
# plain text with \&.
function(vitrine_roff_text out value)
  string(REPLACE "\\" "\\(rs" value "${value}")
  string(REPLACE "\"" "\\(dq" value "${value}")
  string(REPLACE " " "\\ " value "${value}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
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

# A path in a systemd file other than a command line (a tmpfiles.d line): escaped as the
# executable of a command line, since systemd reads both with the same escapes and specifiers.
function(vitrine_systemd_path out value)
  vitrine_systemd_executable(escaped "${value}")
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()

# configure_file(template output @ONLY) with each variable named after `escape` replaced, for
# this file only, by escape(its value).
function(vitrine_configure_escaped template output escape)
  foreach(name IN LISTS ARGN)
    cmake_language(CALL ${escape} ${name} "${${name}}")
  endforeach()
  configure_file("${template}" "${output}" @ONLY)
endfunction()
