# Build settings of the device program as C++ constants. Each value reaches the program byte
# for byte: it is written into a generated header as a string literal of hexadecimal escapes,
# so no character of it means anything to CMake, the shell or the compiler.
include("${CMAKE_CURRENT_LIST_DIR}/file_escapes.cmake")

# A string literal whose every byte is a \x escape ("\x61\x3b" for "a;").
function(vitrine_string_literal out value)
  string(HEX "${value}" hex)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  set(${out} "\"${escaped}\"" PARENT_SCOPE)
endfunction()

# Writes `header` from `template`, where each @NAME_literal@ is the literal of the setting
# NAME. A setting must not be empty, and must be text that every file built from it can carry
# (vitrine_check_file_text: no control byte, UTF-8).
function(vitrine_write_build_settings header template)
  foreach(setting IN LISTS ARGN)
    if("${${setting}}" STREQUAL "")
      message(FATAL_ERROR "${setting} must not be empty")
    endif()
    vitrine_check_file_text(${setting} "${${setting}}")
    vitrine_string_literal(${setting}_literal "${${setting}}")
  endforeach()
  # Written only when the text changes, so that an unchanged setting rebuilds nothing.
  configure_file("${template}" "${header}" @ONLY)
endfunction()
