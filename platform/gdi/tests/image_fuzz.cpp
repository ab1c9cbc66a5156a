// Fuzz target: the picture decoders, which read skin files and resources.
#include "platform/gdi/src/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (cairo_surface_t* s = kdx::gdi::DecodeImage(data, size)) cairo_surface_destroy(s);
    if (cairo_surface_t* s = kdx::gdi::DecodeIcon(data, size, 16, 16)) cairo_surface_destroy(s);
    return 0;
}
