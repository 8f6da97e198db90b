# Cross build for the device, a 64-bit Arm board under Linux, with Debian's cross compiler and
# Debian's arm64 multiarch packages (scripts/install-deps --arm64 installs both, and qemu).
# Test programs run under qemu's user-mode emulation.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The cross C and C++ runtimes live in /usr/aarch64-linux-gnu; the arm64 packages (Boost.JSON,
# GoogleTest) are installed multiarch, with their CMake package files under
# /usr/lib/aarch64-linux-gnu/cmake, which only the library architecture makes CMake look in.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# ctest and gtest_discover_tests put this before every test program. The programs run on the
# arm64 packages' own loader and C library in /lib/aarch64-linux-gnu, as on the device: a
# dynamic program needs libboost_json from there, and the cross sysroot's older loader
# (-L /usr/aarch64-linux-gnu) paired with that newer libc.so.6 hangs a program as it starts
# a thread.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-L;/)
