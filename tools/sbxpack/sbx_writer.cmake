# The container writer: sbxpack's library, which the tests link too.
add_library(sbx_writer STATIC ${CMAKE_CURRENT_LIST_DIR}/sbx_writer.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/../../runtime/files/sbx_container.cpp)
target_link_libraries(sbx_writer PUBLIC lzo2)
