#pragma once
// The private X server of xvfb_server.h, and its screen saved as PNG for a
// person to look at.
#include <cairo.h>

#include <filesystem>

#include "platform/ui/tests/xvfb_server.h"

namespace uitest {

inline void SaveScreenPng(const Screen& s, const std::filesystem::path& file) {
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, s.width, s.height);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(out));
    const int stride = cairo_image_surface_get_stride(out) / 4;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) data[y * stride + x] = s.At(x, y);
    cairo_surface_mark_dirty(out);
    cairo_surface_write_to_png(out, file.c_str());
    cairo_surface_destroy(out);
}

}  // namespace uitest
