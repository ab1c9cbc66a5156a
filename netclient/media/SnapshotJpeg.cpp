// The snapshot JPEG encoder over libjpeg-turbo.
#include "netclient/media/SnapshotJpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace netclient {
namespace {
// Encodes a picture in two layers: EncodeJpeg checks the arguments and owns the row buffer, and
// Compress drives libjpeg row by row. A fatal libjpeg error reaches OnError, which jumps back into
// Compress, so the caller gets false and the process does not exit.
constexpr int kQuality = 85;  // libjpeg's scaling of the Annex K tables to 30 per cent

// base must stay the first member: libjpeg only knows its address, and OnError casts that back to
// ErrorJump.
struct ErrorJump {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorJump*>(c->err)->jump, 1); }
void NoMessage(j_common_ptr) {}

// Every row of the widened picture, Y Cb Cr interleaved, goes through `row`.
// Plain C state only between setjmp and longjmp: no destructor is skipped.
bool Compress(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, int uvStride, int yStride,
              JSAMPLE* row, unsigned char** image, unsigned long* size) {
    jpeg_compress_struct c;
    ErrorJump err;
    c.err = jpeg_std_error(&err.base);
    err.base.error_exit = OnError;
    err.base.output_message = NoMessage;
    // The jump target has to be set before the first libjpeg call that can fail.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, image, size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, JCS_YCbCr);
    jpeg_set_quality(&c, kQuality, TRUE);
    // This must follow jpeg_set_colorspace, which sets 2 x 2 sampling for the luminance and would
    // have libjpeg halve the chroma again.
    for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    c.dct_method = JDCT_FLOAT;
    c.optimize_coding = FALSE;
    c.write_JFIF_header = TRUE;
    c.JFIF_major_version = 1;
    c.JFIF_minor_version = 1;
    c.density_unit = 0;
    c.X_density = c.Y_density = 1;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        const int r = int(c.next_scanline);
        const uint8_t* ys = y + size_t(r) * size_t(yStride);
        // Each chroma row serves two picture rows: rows 4 and 5 both read chroma row 2.
        const uint8_t* us = u + size_t(r / 2) * size_t(uvStride);
        const uint8_t* vs = v + size_t(r / 2) * size_t(uvStride);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = ys[x];
            row[3 * x + 1] = us[x / 2];
            row[3 * x + 2] = vs[x / 2];
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
}
}  // namespace

bool EncodeJpeg(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, int uvStride, int yStride,
                std::vector<uint8_t>* out) {
    // JPEG stores each dimension in 16 bits, hence 65535. Odd widths round up: 5 pixels need 3
    // chroma samples.
    if (!y || !u || !v || !out || width <= 0 || height <= 0 || width > 65535 || height > 65535 || yStride < width ||
        uvStride < (width + 1) / 2)
        return false;
    std::vector<JSAMPLE> row(size_t(width) * 3);
    // Starting from null makes jpeg_mem_dest allocate the output itself, with malloc, hence the
    // free below.
    unsigned char* image = nullptr;
    unsigned long size = 0;
    const bool ok = Compress(y, u, v, width, height, uvStride, yStride, row.data(), &image, &size);
    if (ok) out->assign(image, image + size);
    std::free(image);
    return ok;
}

}  // namespace netclient
