# What `cmake --install BUILD [--prefix PREFIX]` puts where a program's own repository
# finds it with find_package(Korvane):
#   PREFIX/include/korvane/           korvane.h and the runtime headers it includes
#   PREFIX/lib/                       the runtime, its process entry and the platform
#                                     libraries the runtime links
#   PREFIX/lib/cmake/Korvane/         KorvaneConfig.cmake (korvane_add_program) and the
#                                     console's toolchain file, gp2x.cmake
#   PREFIX/bin/korvane-launch         starts a program as the console's shell does
#   PREFIX/bin/sbxpack, fontgen       the build tools korvane_add_program's PACK and a
#                                     program's fonts need
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KORVANE_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Korvane)
set(KORVANE_INSTALL_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/korvane)

# The headers a program sees: korvane.h and every project header it includes, followed
# from include to include, so that nothing a program cannot reach is installed.
function(korvane_program_headers out)
    set(found)
    set(pending include/korvane.h)
    while(pending)
        list(POP_FRONT pending header)
        file(STRINGS ${PROJECT_SOURCE_DIR}/${header} lines REGEX "^#include \"")
        foreach(line ${lines})
            string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
            if(NOT included IN_LIST found)
                list(APPEND found ${included})
                list(APPEND pending ${included})
            endif()
        endforeach()
    endwhile()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

korvane_program_headers(program_headers)
install(FILES include/korvane.h DESTINATION ${KORVANE_INSTALL_INCLUDE_DIR})
foreach(header ${program_headers})
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES ${header} DESTINATION ${KORVANE_INSTALL_INCLUDE_DIR}/${folder})
endforeach()
# A header change that adds an include is seen by the next build.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS include/korvane.h)

# The libraries, with the link interface the runtime has in this build.
if(KORVANE_BACKEND STREQUAL "device")
    set(platform_backend korvane_platform_device)
else()
    set(platform_backend korvane_platform_vconsole)
endif()
install(TARGETS korvane korvane_entry korvane_platform ${platform_backend} korvane_boot_rules
                korvane_fd_io korvane_gl korvane_softgl lzo2
        EXPORT KorvaneTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT KorvaneTargets NAMESPACE Korvane:: DESTINATION ${KORVANE_INSTALL_CMAKE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KorvaneConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/KorvaneConfig.cmake
    INSTALL_DESTINATION ${KORVANE_INSTALL_CMAKE_DIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/KorvaneConfig.cmake
              ${PROJECT_SOURCE_DIR}/cmake/KorvaneProgram.cmake
              ${PROJECT_SOURCE_DIR}/cmake/gp2x.cmake
        DESTINATION ${KORVANE_INSTALL_CMAKE_DIR})

# The tools run on the build machine (made there by a cross build too).
install(PROGRAMS $<TARGET_FILE:sbxpack> $<TARGET_FILE:fontgen> DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/launch DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME korvane-launch)
