# The build's own tools, made for the build machine when the project is
# cross-compiled: tools/ is configured and built as a project of its own with the
# build machine's compiler, and fontgen, jinglefit, sbxpack and wavgen are imported from there
# under their usual names.
include(ExternalProject)
set(host_tools_dir ${CMAKE_BINARY_DIR}/host-tools)
set(host_tools fontgen jinglefit sbxpack wavgen)
set(host_tool_files)
foreach(tool ${host_tools})
    list(APPEND host_tool_files ${host_tools_dir}/${tool}/${tool})
endforeach()
ExternalProject_Add(host_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools
    BINARY_DIR ${host_tools_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${host_tool_files}
    INSTALL_COMMAND "")
foreach(tool ${host_tools})
    add_executable(${tool} IMPORTED GLOBAL)
    set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${host_tools_dir}/${tool}/${tool})
endforeach()

# A one-file program of the tests, made for the build machine: a stand-in for a program
# the console brings, which the runtime starts with a plain exec (under user-mode
# emulation that exec runs only the build machine's programs). The target NAME builds
# it as CMAKE_CURRENT_BINARY_DIR/NAME.
find_program(KORVANE_HOST_CXX NAMES c++ g++ REQUIRED)
function(korvane_host_program name source)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${name})
    add_custom_command(OUTPUT ${file}
        COMMAND ${KORVANE_HOST_CXX} -std=c++20 -O2 -Wall -Wextra -Werror -o ${file}
                ${CMAKE_CURRENT_SOURCE_DIR}/${source}
        DEPENDS ${source}
        COMMENT "Building ${name} for the build machine")
    add_custom_target(${name} ALL DEPENDS ${file})
endfunction()
