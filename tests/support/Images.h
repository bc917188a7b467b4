#pragma once

#include "support/MemoryFS.h"

#include <string>

namespace vornTest {

// Encodes 8-bit pixels, top row first, with 1 to 4 channels. Empty on failure.
Bytes encodePng(int width, int height, int channels, const uint8_t* pixels);
Bytes encodeJpeg(int width, int height, int channels, const uint8_t* pixels, int quality = 95);

// Writes a picture to look at: `pixels` are RGBA8, bottom row first, as OpenGL reads them back.
bool writePng(const std::string& path, int width, int height, const uint8_t* pixels);
// The same into the folder that the environment variable VORN_PICTURES names, if it is set.
void savePicture(const std::string& name, int width, int height, const uint8_t* pixels);

} // namespace vornTest
