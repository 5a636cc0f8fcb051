# Cross-compiles Wakejingle for the GP2X console (an ARM920T running Linux):
#   cmake -S . -B build-gp2x -DCMAKE_TOOLCHAIN_FILE=cmake/gp2x.cmake \
#         -DGP2X_TOOLCHAIN_PREFIX=/path/to/bin/arm-linux- -DGP2X_SYSROOT=/path/to/sysroot
# The prefix names the cross compiler (PREFIXgcc, PREFIXg++); the sysroot holds the
# console's C library and SDL 1.2, SDL_mixer, libpng, zlib and LZO 2 built for it.
# The backend is the console's own (KORVANE_BACKEND=device); the build's tools are
# made for the build machine, and there are no tests or benchmarks.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(GP2X_TOOLCHAIN_PREFIX "arm-linux-gnueabi-" CACHE STRING "Cross compiler prefix (PREFIXgcc, PREFIXg++)")
set(GP2X_SYSROOT "" CACHE PATH "The console's libraries and headers, built for it")
# The compiler checks read this file again in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GP2X_TOOLCHAIN_PREFIX GP2X_SYSROOT)
set(CMAKE_C_COMPILER ${GP2X_TOOLCHAIN_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${GP2X_TOOLCHAIN_PREFIX}g++)
set(CMAKE_C_FLAGS_INIT "-mcpu=arm920t")
set(CMAKE_CXX_FLAGS_INIT "-mcpu=arm920t")

# pkg-config must describe the console's libraries, never the build machine's.
if(GP2X_SYSROOT)
    set(CMAKE_SYSROOT ${GP2X_SYSROOT})
    set(CMAKE_FIND_ROOT_PATH ${GP2X_SYSROOT})
    set(ENV{PKG_CONFIG_SYSROOT_DIR} ${GP2X_SYSROOT})
    set(ENV{PKG_CONFIG_LIBDIR} ${GP2X_SYSROOT}/usr/lib/pkgconfig:${GP2X_SYSROOT}/usr/share/pkgconfig)
else()
    # Without a sysroot: the compiler's own, and the multiarch folder of its target.
    get_filename_component(gp2x_triplet ${GP2X_TOOLCHAIN_PREFIX} NAME)
    string(REGEX REPLACE "-$" "" gp2x_triplet "${gp2x_triplet}")
    set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${gp2x_triplet}/pkgconfig)
endif()
# Programs come from the build machine; libraries, headers and packages from the sysroot.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(KORVANE_BACKEND device CACHE STRING "Device seam backend: vconsole (PC) or device (the console)")
