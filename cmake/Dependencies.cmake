# The system's packages, as targets. Nothing is vendored or downloaded.

find_package(Threads REQUIRED)

# Makes one folder of header-only library available as <folder/...>. The folder is linked into the
# build tree, because its parent also holds the build machine's C library, which a cross compiler
# must not see.
function(vorn_header_library target folder header)
    find_path(${target}_PARENT ${folder}/${header} PATHS /usr/include /usr/local/include REQUIRED)
    set(root ${PROJECT_BINARY_DIR}/dependencies/${target})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${${target}_PARENT}/${folder} ${root}/${folder} SYMBOLIC)
    add_library(${target} INTERFACE)
    target_include_directories(${target} SYSTEM INTERFACE ${root})
endfunction()

vorn_header_library(rapidjson rapidjson document.h)
vorn_header_library(stbHeaders stb stb_image.h)

# stb's code comes in its headers; it is compiled once here, for both systems alike.
file(CONFIGURE OUTPUT dependencies/stb_image.cpp CONTENT [[
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>
]])
file(CONFIGURE OUTPUT dependencies/stb_image_write.cpp CONTENT [[
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
]])
add_library(stb STATIC
    ${PROJECT_BINARY_DIR}/dependencies/stb_image.cpp
    ${PROJECT_BINARY_DIR}/dependencies/stb_image_write.cpp)
target_link_libraries(stb PUBLIC stbHeaders)
target_compile_options(stb PRIVATE -w -fno-sanitize=undefined)
