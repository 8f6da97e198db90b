# VITRINE_STATIC: the program and the test programs as static position-independent executables,
# for device images. They need no shared library on the board and no dynamic loader's work at
# start-up, and keep a PIE's address randomisation. They are built with the hardening flags of
# the Debian package (dpkg-buildflags with hardening=+all): stack protector, fortified C library
# calls, format-string errors, and relocations made read-only once applied at start-up.
if(NOT VITRINE_STATIC)
  return()
endif()

# Without this the Boost package hands out the shared libboost_json and the link fails.
set(Boost_USE_STATIC_LIBS ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
# The fortified calls need the optimiser, which a Debug build leaves off.
add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
add_link_options(LINKER:-z,relro LINKER:-z,now)
add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-static-pie>)
