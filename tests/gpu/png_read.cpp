/*
 * Reads the header through libpng's simplified API, sizes the buffer from it, then decodes the
 * pixels.
 */
#include "png_read.h"

#include <png.h>

bool readPng(const std::string& path, PngImage& image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    // With no background passed below, libpng composites transparent pixels onto these zeros, so
    // onto black.
    image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
    const bool ok = png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}
