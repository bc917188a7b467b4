# The two kinds of library in this project.

# A shared library under platform/. Its headers are included as <name/Header.h> and mark what they
# export with a macro that looks at <name>_EXPORTS.
function(vorn_add_layer name)
    add_library(${name} SHARED ${ARGN})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/platform)
    install(TARGETS ${name} RUNTIME DESTINATION bin LIBRARY DESTINATION bin ARCHIVE DESTINATION lib)
endfunction()

# A plug-in that the host loads by name and that exports the one function EXPORT. Its code is also
# the object library <name>Objects, which the tests of its insides link.
function(vorn_add_plugin name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXPORT" "SOURCES;LIBRARIES")

    add_library(${name}Objects OBJECT ${arg_SOURCES})
    target_include_directories(${name}Objects PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name}Objects PUBLIC ${arg_LIBRARIES})

    add_library(${name} MODULE)
    target_link_libraries(${name} PRIVATE ${name}Objects)
    if(NOT WIN32)
        # Hidden visibility alone would still export the standard library's templates.
        file(CONFIGURE OUTPUT exports.map CONTENT "{ global: ${arg_EXPORT}; local: *; };\n")
        target_link_options(${name} PRIVATE
            LINKER:--version-script=${CMAKE_CURRENT_BINARY_DIR}/exports.map)
    endif()
    install(TARGETS ${name} LIBRARY DESTINATION bin)
endfunction()
