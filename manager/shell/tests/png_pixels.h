#pragma once
// What the client's end-to-end suites read out of a window the program
// dumped as PNG (the test hook's `dump` and the pages' own dump verbs).
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace managertest {

// Pixels of one colour (0xRRGGBB) in `png`; -1 when the file is not a PNG
// Cairo can read, so that "none of this colour" is never a missing file.
inline int CountPixels(const std::string& png, uint32_t rgb) {
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    int n = -1;
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        n = 0;
        cairo_surface_flush(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        for (int y = 0; y < cairo_image_surface_get_height(image); ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
            for (int x = 0; x < cairo_image_surface_get_width(image); ++x) n += (row[x] & 0xFFFFFF) == rgb;
        }
    }
    cairo_surface_destroy(image);
    return n;
}

}  // namespace managertest
