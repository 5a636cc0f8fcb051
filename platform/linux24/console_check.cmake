# korvane_console_check(TARGET): after TARGET links, its code is checked against what the
# console runs (tools/console-check): old-ABI calls of the 2.4.26 table only, ARMv4T only.
# The calls it makes are written beside it (TARGET.calls).
# The settings are global: programs of every folder of a console build are checked.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KORVANE_CONSOLE_PYTHON ${Python3_EXECUTABLE} CACHE INTERNAL "")
set(KORVANE_CONSOLE_CHECK ${CMAKE_CURRENT_LIST_DIR}/../../tools/console-check/console_check.py
    CACHE INTERNAL "")
set(KORVANE_CONSOLE_CALLS ${CMAKE_CURRENT_LIST_DIR}/calls-2.4.26.txt CACHE INTERNAL "")
function(korvane_console_check target)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${KORVANE_CONSOLE_PYTHON} ${KORVANE_CONSOLE_CHECK} --calls ${KORVANE_CONSOLE_CALLS}
                --report $<TARGET_FILE:${target}>.calls $<TARGET_FILE:${target}>
        VERBATIM)
endfunction()
