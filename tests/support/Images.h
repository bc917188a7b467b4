#pragma once

#include "support/MemoryFS.h"

#include <string>

namespace vornTest {

// Encodes 8-bit pixels, top row first, with 1 to 4 channels. Empty on failure.
Bytes encodePng(int width, int height, int channels, const uint8_t* pixels);
Bytes encodeJpeg(int width, int height, int channels, const uint8_t* pixels, int quality = 95);

// Writes a picture to look at: `pixels` are RGBA8, bottom row first, as OpenGL reads them back.
bool writePng(const std::string& path, int width, int height, const uint8_t* pixels);
// The path of a picture kept for a person to look at, in the folder that the environment variable
// VORN_PICTURES names, which is made when it does not exist; empty when the variable is not set.
std::string keptPicturePath(const std::string& name);
// Writes the picture as keptPicturePath names it, if it names one.
void savePicture(const std::string& name, int width, int height, const uint8_t* pixels);

} // namespace vornTest
