# The boot loader's rules (boot_loader.h): a library of its own with nothing beyond the
# C++ library, so that both backends, the runtime and the build machine's tools can use
# it. Included by platform/ and by tools/ when tools/ is built as a project of its own.
if(NOT TARGET korvane_boot_rules)
    add_library(korvane_boot_rules STATIC ${CMAKE_CURRENT_LIST_DIR}/boot_loader.cpp)
    get_filename_component(boot_rules_root ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
    target_include_directories(korvane_boot_rules PUBLIC $<BUILD_INTERFACE:${boot_rules_root}>)
endif()
