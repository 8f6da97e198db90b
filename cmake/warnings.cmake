# Compiler warnings come from one interface target, linked privately by every target of the
# project through vitrine_warnings(), never from global flags: a parent project that builds
# the libraries keeps its own warning settings.

add_library(vitrine_warnings INTERFACE)
add_library(vitrine::warnings ALIAS vitrine_warnings)
target_compile_options(vitrine_warnings INTERFACE -Wall -Wextra -Wpedantic
                       $<$<BOOL:${VITRINE_WERROR}>:-Werror>)

# The warnings for `target`; the generator expression keeps the interface target out of the
# installed CMake packages.
function(vitrine_warnings target)
  target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:vitrine::warnings>)
endfunction()
