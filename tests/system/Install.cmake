# Installs the build into PREFIX, then runs the installed vornhost (through EMULATOR, if given)
# on the default scene. Fails when a library, a header or the example is missing there.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
    RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

foreach(file include/vornCore/GfxDriver.h include/vornCore/Plugin.h
        include/vornWindowsCommon/PlatformWindows.h share/vorn/examples/vornhost/main.cpp)
    if(NOT EXISTS ${PREFIX}/${file})
        message(FATAL_ERROR "${file} is not installed")
    endif()
endforeach()

execute_process(COMMAND ${EMULATOR} ${PREFIX}/bin/vornhost${SUFFIX} render --size 64x64 --frames 2
        --out ${PREFIX}/picture.png
    WORKING_DIRECTORY ${PREFIX} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT EXISTS ${PREFIX}/picture.png)
    message(FATAL_ERROR "the installed vornhost failed (${status}):\n${out}\n${err}")
endif()
file(REMOVE_RECURSE ${PREFIX})
