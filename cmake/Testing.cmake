include(GoogleTest)

if(CMAKE_CROSSCOMPILING)
    # The distribution's GoogleTest binaries are for the build machine; its sources serve any.
    find_path(GOOGLETEST_SOURCES googlemock/CMakeLists.txt PATHS /usr/src/googletest REQUIRED)
    set(INSTALL_GTEST OFF)
    add_subdirectory(${GOOGLETEST_SOURCES} dependencies/googletest EXCLUDE_FROM_ALL)
    set(VORN_GTEST gmock_main)
    target_compile_options(gtest PRIVATE -w)
    target_compile_options(gmock PRIVATE -w)
else()
    find_package(GTest CONFIG REQUIRED)
    set(VORN_GTEST GTest::gmock_main)
endif()

# A GoogleTest program. Each of its tests runs in a process of its own and carries LABEL.
# PLUGINS are the libraries that it loads by name; ENVIRONMENT is one NAME=value for its runs.
function(vorn_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL;ENVIRONMENT" "SOURCES;LIBRARIES;PLUGINS")
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE testSupport ${arg_LIBRARIES})
    if(arg_PLUGINS)
        add_dependencies(${name} ${arg_PLUGINS})
    endif()

    set(properties LABELS ${arg_LABEL})
    if(arg_ENVIRONMENT)
        list(APPEND properties ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
        PROPERTIES ${properties})
endfunction()

# Checks that the built plug-in exports `symbol` and nothing else.
function(vorn_add_export_test plugin symbol label)
    add_test(NAME ${plugin}.ExportsOneName
        COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${plugin}> -DSYMBOL=${symbol}
            -DNM=${CMAKE_NM} -DOBJDUMP=${CMAKE_OBJDUMP}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
    set_tests_properties(${plugin}.ExportsOneName PROPERTIES LABELS ${label})
endfunction()
