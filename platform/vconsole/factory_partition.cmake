# Lays out the virtual console's start-up sound partition as a console comes from the
# factory: a start-up sound of our own (wavgen's chime, as the boot loader plays it:
# 22,050 Hz, stereo, 16-bit) with erased flash after it. An image that is there already
# holds what was installed since, and is left as it is.
#   cmake -DWAVGEN=PATH -DIMAGE=PATH -DBYTES=393216 -P factory_partition.cmake
if(EXISTS "${IMAGE}" OR IS_SYMLINK "${IMAGE}")
    return()
endif()
get_filename_component(folder "${IMAGE}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(
    COMMAND "${WAVGEN}" --rate 22050 --channels 2 --seconds 1.6 --tune chime
            --erased-to ${BYTES} "${IMAGE}.new"
    RESULT_VARIABLE failed)
if(failed)
    file(REMOVE "${IMAGE}.new")
    message(FATAL_ERROR "could not make the factory start-up sound partition ${IMAGE}")
endif()
file(RENAME "${IMAGE}.new" "${IMAGE}")
