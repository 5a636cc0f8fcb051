# Whole reads and writes on file descriptors (fd_io.h): a library of its own with
# nothing beyond the C library, for both backends, the runtime and the build machine's
# tools. Included by platform/ and by tools/ when tools/ is built as a project of its own.
if(NOT TARGET korvane_fd_io)
    add_library(korvane_fd_io STATIC ${CMAKE_CURRENT_LIST_DIR}/fd_io.cpp)
    get_filename_component(fd_io_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
    target_include_directories(korvane_fd_io PUBLIC $<BUILD_INTERFACE:${fd_io_root}>)
endif()
