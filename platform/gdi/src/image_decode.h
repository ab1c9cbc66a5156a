#pragma once
// Picture files into Cairo surfaces: PNG (Cairo), JPEG (libjpeg-turbo), BMP
// and ICO (our own readers). Every reader checks each length against the
// bytes it was given and refuses pictures beyond kMaxSide / kMaxPixels.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kdx::gdi {

// Largest picture file we read.
constexpr size_t kMaxImageFile = 64u << 20;

// A new ARGB32 (premultiplied) surface, or null when the bytes are not a
// picture we read. ICO data give their largest entry.
cairo_surface_t* DecodeImage(const uint8_t* data, size_t size);

// An ICO or CUR file's entry closest to cx x cy (0 x 0: the largest), with
// its hot spot (cursors) or centre (icons).
cairo_surface_t* DecodeIcon(const uint8_t* data, size_t size, int cx, int cy, int* hotX = nullptr, int* hotY = nullptr);

// A file named the Windows way ("skin\\bg.png", relative to the working
// folder), read whole up to kMaxImageFile.
bool ReadPictureFile(const wchar_t* path, std::vector<uint8_t>& out);

}  // namespace kdx::gdi
