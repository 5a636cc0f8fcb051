# Builds for the GP2X console itself: an ARM920T (ARMv4T, no floating-point unit) running
# Linux 2.4 with the old ARM ABI. The compiler, C library and C++ library are Debian's
# arm-none-eabi packages (scripts/install-deps installs them); the console's system
# layer, platform/linux24/, gives the program its entry and makes every call to the
# kernel as an old-ABI system call. Programs are static.
#   cmake -S platform/linux24 -B build-console -DCMAKE_TOOLCHAIN_FILE=cmake/gp2x.cmake
# (make test-console builds the layer and its tests and runs them under qemu-arm).
# GP2X_SYSROOT names the libraries built for the console (scripts/console-libraries).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
# The project's CMakeLists take the console's system layer and leave out what it lacks.
set(KORVANE_GP2X ON)

set(GP2X_SYSROOT "" CACHE PATH "Libraries built for the console (scripts/console-libraries)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GP2X_SYSROOT)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
# The compiler checks make a library: a program cannot link before the system layer exists.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The console's core in ARM code (the kernel's calls and ours are ARM), software floating
# point, _GNU_SOURCE as GCC defines it on Linux (newlib shows its POSIX calls only then)
# and all of Linux's errno names: platform/linux24/compile-flags, which the libraries'
# build (scripts/console-libraries) reads too. The headers newlib leaves to the system
# come from the layer, before newlib's.
get_filename_component(gp2x_layer ${CMAKE_CURRENT_LIST_DIR}/../platform/linux24 ABSOLUTE)
file(READ ${gp2x_layer}/compile-flags gp2x_flags)
string(STRIP "${gp2x_flags}" gp2x_flags)
set(gp2x_common "${gp2x_flags} -isystem ${gp2x_layer}/include")
if(GP2X_SYSROOT)
    string(APPEND gp2x_common " -isystem ${GP2X_SYSROOT}/include")
endif()
set(CMAKE_C_FLAGS_INIT "${gp2x_common}")
set(CMAKE_CXX_FLAGS_INIT "${gp2x_common}")
set(CMAKE_ASM_FLAGS_INIT "${gp2x_flags}")

# The compiler's own start and end files around our objects; our _start instead of a C
# library's. Every library goes into one group with newlib and libgcc, for the system
# layer and the C library call each other.
foreach(crt crti crtbegin crtend crtn)
    execute_process(COMMAND ${CMAKE_C_COMPILER} -mcpu=arm920t -marm -print-file-name=${crt}.o
                    OUTPUT_VARIABLE gp2x_${crt} OUTPUT_STRIP_TRAILING_WHITESPACE)
endforeach()
# The stack holds no code (signal handlers return through our own restorer).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -nostdlib -Wl,-u,_start -Wl,--gc-sections -Wl,-z,noexecstack")
# The extent of the thread_local variables' image, which the layer copies for each thread
# (platform/linux24/tls.cpp): the link script keeps no program headers in memory.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT
       " -Xlinker --defsym=linux24_tls_data_size=SIZEOF(.tdata)"
       " -Xlinker --defsym=linux24_tls_size=ALIGN(SIZEOF(.tdata),MAX(ALIGNOF(.tbss),1))+SIZEOF(.tbss)"
       " -Xlinker --defsym=linux24_tls_align=MAX(MAX(ALIGNOF(.tdata),ALIGNOF(.tbss)),1)")
if(GP2X_SYSROOT)
    string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -L${GP2X_SYSROOT}/lib")
endif()
foreach(lang C CXX)
    set(CMAKE_${lang}_LINK_EXECUTABLE
        "<CMAKE_${lang}_COMPILER> <FLAGS> <CMAKE_${lang}_LINK_FLAGS> <LINK_FLAGS> ${gp2x_crti} ${gp2x_crtbegin} <OBJECTS> -o <TARGET> -Wl,--start-group <LINK_LIBRARIES> -lstdc++ -lm -lc -lgcc -Wl,--end-group ${gp2x_crtend} ${gp2x_crtn}")
endforeach()

# Libraries and headers built for the console come from its sysroot, programs from the
# build machine; pkg-config describes the console's libraries only.
if(GP2X_SYSROOT)
    set(CMAKE_FIND_ROOT_PATH ${GP2X_SYSROOT})
    set(ENV{PKG_CONFIG_SYSROOT_DIR} ${GP2X_SYSROOT})
endif()
set(ENV{PKG_CONFIG_LIBDIR} ${GP2X_SYSROOT}/lib/pkgconfig)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu-arm takes swi 0x900000+n as the old ABI's calls; its ARM926 is the closest core
# it has to the ARM920T.
find_program(GP2X_QEMU qemu-arm)
if(GP2X_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${GP2X_QEMU} -cpu arm926)
endif()

set(KORVANE_BACKEND device CACHE STRING "Device seam backend: vconsole (PC) or device (the console)")
