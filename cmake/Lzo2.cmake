# LZO 2 has no CMake or pkg-config files: the target lzo2 carries its header folder
# and library (its headers as system headers: their warnings are not ours). Only the
# runtime's own sources include them, so an installed runtime carries just the library
# (and a header folder inside a cross build's sysroot stays out of what is installed).
find_path(LZO2_INCLUDE_DIR lzo/lzo1x.h REQUIRED)
find_library(LZO2_LIBRARY lzo2 REQUIRED)
add_library(lzo2 INTERFACE)
target_include_directories(lzo2 SYSTEM INTERFACE $<BUILD_INTERFACE:${LZO2_INCLUDE_DIR}>)
target_link_libraries(lzo2 INTERFACE ${LZO2_LIBRARY})
