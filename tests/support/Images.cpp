/*
 * Turns raw 8-bit pixels into PNG or JPEG bytes in memory, or into PNG files on disk, through
 * stb_image_write. Pictures for a person to look at are written only when an environment variable
 * names a folder.
 */
#include "Images.h"

#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>

namespace vornTest {
namespace {

// The encoder may deliver a file in several pieces, so each is added at the end of the Bytes that
// `context` points to.
void append(void* context, void* data, int size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), bytes, bytes + size);
}

} // namespace

Bytes encodePng(int width, int height, int channels, const uint8_t* pixels)
{
    Bytes file;
    if (!stbi_write_png_to_func(append, &file, width, height, channels, pixels, width * channels))
        file.clear();
    return file;
}

Bytes encodeJpeg(int width, int height, int channels, const uint8_t* pixels, int quality)
{
    Bytes file;
    if (!stbi_write_jpg_to_func(append, &file, width, height, channels, pixels, quality))
        file.clear();
    return file;
}

bool writePng(const std::string& path, int width, int height, const uint8_t* pixels)
{
    // A negative stride walks from the last row, which OpenGL gave first, up to the first.
    const int stride = width * 4;
    // For 2 by 3 pixels the stride is 8, and the rows are read from bytes 16, 8 and 0.
    return stbi_write_png(path.c_str(), width, height, 4, pixels + size_t(height - 1) * stride,
                          -stride) != 0;
}

} // namespace vornTest

std::string vornTest::keptPicturePath(const std::string& name)
{
    const char* folder = std::getenv("VORN_PICTURES");
    if (!folder || !*folder)
        return {};
    // An error here is dropped; the write that follows then fails, and savePicture() ignores that,
    // so no test fails over a picture.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return (std::filesystem::path(folder) / name).string();
}

void vornTest::savePicture(const std::string& name, int width, int height, const uint8_t* pixels)
{
    if (const std::string path = keptPicturePath(name); !path.empty())
        writePng(path, width, height, pixels);
}
