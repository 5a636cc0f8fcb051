# korvane_add_program(NAME SOURCE... [ASSETS FILE...] [PACK FILE...])
#
# A program on the runtime, in a folder of its own as on the console's SD card:
#   BUILD/examples/NAME/NAME.gpe   the program
#   BUILD/examples/NAME/FILE       each ASSETS file, copied beside it (plain files)
#   BUILD/examples/NAME/NAME.sbx   the PACK files in one resource container (sbxpack);
#                                  the program selects it with USERESOURCES("NAME.sbx", "")
# Relative asset paths are taken from the calling folder. `make run EXAMPLE=NAME` starts
# the program and `make sdcard` packs its folder with the others.
# An installed Korvane (KorvaneConfig.cmake) sets the three values below first: its
# programs go into the project's own build folder and link the imported targets.
if(NOT DEFINED KORVANE_PROGRAMS_DIR)
    set(KORVANE_PROGRAMS_DIR ${CMAKE_BINARY_DIR}/examples)
endif()
if(NOT DEFINED KORVANE_PROGRAM_LIBRARIES)
    set(KORVANE_PROGRAM_LIBRARIES korvane_entry korvane)
endif()
if(NOT DEFINED KORVANE_SBXPACK)
    set(KORVANE_SBXPACK sbxpack)
endif()

# The rule that packs FILE... into the resource container CONTAINER with our sbxpack.
function(korvane_pack_container container)
    get_filename_component(dir ${container} DIRECTORY)
    get_filename_component(file_name ${container} NAME)
    add_custom_command(OUTPUT ${container}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${CMAKE_COMMAND} -E rm -f ${container}
        COMMAND ${KORVANE_SBXPACK} create ${container} ${ARGN}
        DEPENDS ${KORVANE_SBXPACK} ${ARGN}
        COMMENT "Packing ${file_name}")
endfunction()

# In a console build (cmake/gp2x.cmake) a program is checked after it links against what
# the console runs (platform/linux24/console_check.cmake); elsewhere nothing is added.
function(korvane_console_program target)
    if(KORVANE_GP2X)
        korvane_console_check(${target})
    endif()
endfunction()

function(korvane_add_program name)
    cmake_parse_arguments(PARSE_ARGV 1 program "" "" "ASSETS;PACK")
    if(NOT program_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "korvane_add_program(${name}): no source files")
    endif()
    set(dir ${KORVANE_PROGRAMS_DIR}/${name})
    add_executable(${name} ${program_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ${KORVANE_PROGRAM_LIBRARIES})
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name}.gpe RUNTIME_OUTPUT_DIRECTORY ${dir})
    korvane_console_program(${name})
    # "Lives: " + lives with an int is pointer arithmetic, not a joined text: clang can
    # tell, and then the build stops there (GCC has no such warning).
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(${name} PRIVATE -Werror=string-plus-int)
    endif()

    set(outputs)
    foreach(asset ${program_ASSETS})
        get_filename_component(source ${asset} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        get_filename_component(file_name ${asset} NAME)
        add_custom_command(OUTPUT ${dir}/${file_name}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
            COMMAND ${CMAKE_COMMAND} -E copy ${source} ${dir}/${file_name}
            DEPENDS ${source}
            COMMENT "Copying ${file_name} beside ${name}.gpe")
        list(APPEND outputs ${dir}/${file_name})
    endforeach()
    if(program_PACK)
        set(packed)
        foreach(file ${program_PACK})
            get_filename_component(source ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
            list(APPEND packed ${source})
        endforeach()
        korvane_pack_container(${dir}/${name}.sbx ${packed})
        list(APPEND outputs ${dir}/${name}.sbx)
    endif()
    if(outputs)
        add_custom_target(${name}_assets DEPENDS ${outputs})
        if(TARGET host_tools)
            add_dependencies(${name}_assets host_tools)
        endif()
        add_dependencies(${name} ${name}_assets)
    endif()
    # Every program goes onto the SD card zip with the files made here: not whatever
    # else a run of it left in its folder.
    set_property(GLOBAL APPEND PROPERTY KORVANE_PROGRAMS ${name})
    set_property(GLOBAL PROPERTY KORVANE_PROGRAM_FILES_${name} $<TARGET_FILE:${name}> ${outputs})
endfunction()

# The programs packed for the console's SD card: BUILD/Wakejingle-sdcard.zip holds
# wakejingle/ (the program and its container) and a folder for each program with its
# files; unzip it at the card's root. Called once every program has been added.
# A PC build's programs do not run on the console: its zip is named after the PC's
# architecture (Wakejingle-sdcard-pc-x86_64.zip) and packing it says so.
function(korvane_add_sdcard)
    set(stage ${CMAKE_BINARY_DIR}/sdcard)
    set(zip ${CMAKE_BINARY_DIR}/Wakejingle-sdcard.zip)
    set(notice)
    if(NOT KORVANE_BACKEND STREQUAL "device")
        set(zip ${CMAKE_BINARY_DIR}/Wakejingle-sdcard-pc-${CMAKE_SYSTEM_PROCESSOR}.zip)
        set(notice COMMAND ${CMAKE_COMMAND} -E echo
            "sdcard: this is a PC build: its programs are ${CMAKE_SYSTEM_PROCESSOR} programs for the virtual console and will not run on the console. For the console, make a console build (README: On the console)")
    endif()
    get_property(programs GLOBAL PROPERTY KORVANE_PROGRAMS)
    set(commands COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${zip}
                 COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/wakejingle
                 COMMAND ${CMAKE_COMMAND} -E copy ${WAKEJINGLE_CARD_FILES} ${stage}/wakejingle)
    set(entries wakejingle)
    set(card_files ${WAKEJINGLE_CARD_FILES})
    foreach(program ${programs})
        get_property(files GLOBAL PROPERTY KORVANE_PROGRAM_FILES_${program})
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/${program}
                             COMMAND ${CMAKE_COMMAND} -E copy ${files} ${stage}/${program})
        list(APPEND entries ${program})
        list(APPEND card_files ${files})
    endforeach()
    add_custom_command(OUTPUT ${zip}
        ${commands}
        COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip
                ${entries}
        ${notice}
        DEPENDS wakejingle wakejingle_sd ${programs} ${card_files}
        COMMENT "Packing the programs for the SD card: ${zip}"
        VERBATIM)
    add_custom_target(sdcard DEPENDS ${zip})
endfunction()

# Adds every folder of dir that holds a CMakeLists.txt (a program made by `make new`:
# one korvane_add_program line). A new folder is found at the next build, without
# configuring by hand.
#
# Such a program is the programmer's own code: its warnings are shown but stop nothing,
# unless KORVANE_PROGRAM_WERROR is ON. Its folder gets the options of ours without
# -Werror (plus -Werror for that setting), so switching the setting changes the
# programs' compile lines only, and the runtime is not built again.
function(korvane_add_program_folders dir)
    file(GLOB lists CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
    list(SORT lists)
    get_directory_property(own_options COMPILE_OPTIONS)
    set(program_options ${own_options})
    list(REMOVE_ITEM program_options -Werror)
    if(KORVANE_PROGRAM_WERROR)
        list(APPEND program_options -Werror)
    endif()
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "${program_options}")
    foreach(list ${lists})
        get_filename_component(folder ${list} DIRECTORY)
        get_filename_component(name ${folder} NAME)
        # The build files stay out of the program's own folder, which goes onto the card.
        add_subdirectory(${folder} ${CMAKE_CURRENT_BINARY_DIR}/program-builds/${name})
    endforeach()
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "${own_options}")
endfunction()

# Writes the name of every target of the project, one a line, to file (rewritten only
# when it changes), with the names CMake keeps for its own rules (policy CMP0037) and
# CTest's dashboard targets. Called at the end of the top folder, once all are added.
function(korvane_write_target_names file)
    set(names all clean help install test package package_source edit_cache rebuild_cache
              depend list_install_components Continuous Experimental Nightly NightlyMemoryCheck)
    set(folders ${PROJECT_SOURCE_DIR})
    while(folders)
        list(POP_FRONT folders folder)
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND names ${targets})
        list(APPEND folders ${subfolders})
    endwhile()
    list(REMOVE_DUPLICATES names)
    list(SORT names)
    list(JOIN names "\n" text)
    file(CONFIGURE OUTPUT ${file} CONTENT "${text}\n" @ONLY)
endfunction()
