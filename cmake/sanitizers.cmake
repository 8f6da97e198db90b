# Sanitizers and fuzzing instrumentation. Both apply to every target of the build, the
# libraries included, so that a fault is caught where it happens rather than where it shows.

if(VITRINE_SANITIZE)
  # Every report ends the process: a sanitizer finding is never a warning to scroll past.
  add_compile_options(-fsanitize=${VITRINE_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${VITRINE_SANITIZE})
endif()

if(VITRINE_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz targets need Clang's libFuzzer: use the fuzz preset")
  endif()
  # Coverage feedback from every library; only the fuzz targets link libFuzzer's driver.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
