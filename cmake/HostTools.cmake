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
