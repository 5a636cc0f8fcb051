# Builds the project for 32-bit ARM Linux (Debian's armel: little-endian, soft float,
# 32-bit long, size_t and time_t, unsigned char) and runs its tests under qemu-arm:
#   scripts/arm-sysroot build-arm/sysroot
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/armel.cmake
# (make test-arm does both, builds and runs every test). The sysroot holds Debian's armel
# libraries; the compiler brings its own C and C++ libraries. The backend is the
# virtual console, so programs run under emulation; the build's tools are made for the
# build machine (cmake/HostTools.cmake).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabi)

set(ARMEL_SYSROOT "${CMAKE_BINARY_DIR}/sysroot" CACHE PATH "Debian's armel libraries (scripts/arm-sysroot)")
# The compiler checks read this file again in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ARMEL_SYSROOT)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
# Our code is compiled for the console's own core, the ARM920T (ARMv4T, no VFP): the
# oldest Debian's compiler still targets. Debian's armel libraries are built for
# ARMv5TE, so the programs run on the ARM926 qemu emulates, the closest core it has.
set(CMAKE_C_FLAGS_INIT "-mcpu=arm920t")
set(CMAKE_CXX_FLAGS_INIT "-mcpu=arm920t")
# The linker follows the libraries' own dependencies inside the sysroot (PulseAudio,
# under SDL, keeps its common library in a folder of its own).
set(armel_lib_dirs ${ARMEL_SYSROOT}/lib/${CMAKE_LIBRARY_ARCHITECTURE}:${ARMEL_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
string(APPEND armel_lib_dirs :${ARMEL_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pulseaudio)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${armel_lib_dirs}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${armel_lib_dirs}")

# Libraries, headers and packages come from the sysroot; pkg-config describes the
# sysroot's libraries, never the build machine's.
set(CMAKE_FIND_ROOT_PATH ${ARMEL_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${ARMEL_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR}
    ${ARMEL_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:${ARMEL_SYSROOT}/usr/share/pkgconfig)

# CTest runs the ARM programs through qemu; the test support starts the programs the
# tests run through it too.
find_program(ARMEL_QEMU qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ARMEL_QEMU} -cpu arm926 -L ${ARMEL_SYSROOT})

set(KORVANE_BACKEND vconsole CACHE STRING "Device seam backend: vconsole (PC) or device (the console)")
