# Writes `output`, for the sources of `target` to include: a row {"name", "text"}, for each file.
# A change to one of the files configures the build again.
function(vorn_embed_texts target output)
    set(rows "")
    foreach(path ${ARGN})
        file(READ ${path} text)
        cmake_path(GET path FILENAME name)
        string(APPEND rows "{\"${name}\", R\"text(${text})text\"},\n")
    endforeach()
    file(CONFIGURE OUTPUT embedded/${output} CONTENT "@rows@" @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARGN})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/embedded)
endfunction()
