# VITRINE_STATIC: the program and the test programs as static position-independent executables,
# for device images. They need no shared library on the board and no dynamic loader's work at
# start-up, and keep a PIE's address randomisation. They are built with the hardening flags of
# the Debian package (dpkg-buildflags with hardening=+all): stack protector, fortified C library
# calls, format-string errors, and relocations made read-only once applied at start-up; a
# builder's own stack-protector or fortify flags take the place of the project's.
if(NOT VITRINE_STATIC)
  return()
endif()

# Without this the Boost package hands out the shared libboost_json and the link fails.
set(Boost_USE_STATIC_LIBS ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
# The builder's own choice wins: a stack protector or a _FORTIFY_SOURCE level named in
# CMAKE_CXX_FLAGS (CXXFLAGS at the first configure) or the build type's flags is kept as it
# is, and the project adds its own only where they name none (a second _FORTIFY_SOURCE would
# warn "redefined" in every file, fatal under -Werror).
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
set(builder_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}")
add_compile_options(-Wformat -Werror=format-security)
if(NOT builder_flags MATCHES "-f(no-)?stack-protector")
  add_compile_options(-fstack-protector-strong)
endif()
if(NOT builder_flags MATCHES "_FORTIFY_SOURCE")
  # The fortified calls need the optimiser, which a Debug build leaves off.
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)
add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-static-pie>)
