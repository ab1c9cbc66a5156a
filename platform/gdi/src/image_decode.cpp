// Picture decoders. Input comes from skin folders and resources, so every
// offset and length is checked against the buffer before it is used.
//
// Sections: byte readers / PNG / JPEG / BMP and DIB / ICO / dispatch and files
#include "platform/gdi/src/image_decode.h"

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/gdi/src/internal.h"

#include <jpeglib.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstring>

// The DIB decoder stores pixels as 0xAARRGGBB words, while the JPEG decoder writes bytes in the
// order B, G, R, A. The two layouts agree only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "pixel layouts below assume little-endian");

namespace kdx::gdi {
namespace {

// ---- byte readers ------------------------------------------------------------------------------
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The top byte is widened before the shift, since shifting it as an int could reach the sign bit.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }
// Big-endian, the order in which PNG stores its width and height.
uint32_t B32(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// The wide parameters hold any unsigned 32-bit size without turning it negative. Both sides are
// bounded before they are multiplied.
bool SizeOk(long long w, long long h) {
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

// Cairo's ARGB32 expects colours already multiplied by alpha. Adding 127 rounds to nearest: 101 at
// alpha 128 gives (12928 + 127) / 255 = 51, where plain division would give 50.
uint32_t Premultiply(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    if (a != 255) {
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
    }
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// ---- PNG ------------------------------------------------------------------------------------------
constexpr uint8_t kPngSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct MemReader {
    const uint8_t* p;
    size_t left;
};

cairo_status_t ReadMem(void* closure, unsigned char* out, unsigned int len) {
    auto* r = static_cast<MemReader*>(closure);
    // A request for more than is left fails as a whole, because Cairo expects the full length or
    // an error.
    if (len > r->left) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->p, len);
    r->p += len;
    r->left -= len;
    return CAIRO_STATUS_SUCCESS;
}

cairo_surface_t* DecodePng(const uint8_t* d, size_t n) {
    // The header's size is checked before libpng allocates for it.
    if (n < 24 || std::memcmp(d + 12, "IHDR", 4) != 0 || !SizeOk(B32(d + 16), B32(d + 20))) return nullptr;
    MemReader r{d, n};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(ReadMem, &r);
    // Cairo reports failure through an error surface and not through null, so the status has to be
    // asked for.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32) return s;
    // Opaque and grey pictures come back in other formats; callers want one.
    cairo_surface_t* out = NewArgbSurface(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
    if (out) {
        cairo_t* cr = cairo_create(out);
        cairo_set_source_surface(cr, s, 0, 0);
        // SOURCE replaces the target pixels instead of blending, and a source without alpha
        // arrives as fully opaque.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    cairo_surface_destroy(s);
    return out;
}

// ---- JPEG -------------------------------------------------------------------------------------------
struct JpegError {
    // This must stay the first member, because OnJpegError casts libjpeg's pointer to it back to
    // the whole JpegError.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default handler ends the process. The
// jump leads back to the setjmp in DecodeJpeg.
[[noreturn]] void OnJpegError(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
// Replaces the default handler, which prints to stderr.
void OnJpegMessage(j_common_ptr) {}

// Only plain C objects live between setjmp and longjmp here.
cairo_surface_t* DecodeJpeg(const uint8_t* d, size_t n) {
    jpeg_decompress_struct info;
    JpegError err;
    // Assigned after setjmp and read after a longjmp, so without volatile its value would be
    // indeterminate in the cleanup branch.
    cairo_surface_t* volatile surface = nullptr;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnJpegError;
    err.mgr.output_message = OnJpegMessage;
    // Errors raised by the libjpeg calls below arrive here. The jump target has to be set before
    // jpeg_create_decompress, which can already report one.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        if (surface) cairo_surface_destroy(surface);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, d, static_cast<unsigned long>(n));
    jpeg_read_header(&info, TRUE);
    // Checked after the header is read but before jpeg_start_decompress allocates for the full
    // picture.
    if (!SizeOk(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    info.out_color_space = JCS_EXT_BGRA;  // Cairo's ARGB32 byte order, alpha 255
    jpeg_start_decompress(&info);
    surface = NewArgbSurface(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    // A failed allocation takes the same cleanup path as a libjpeg error.
    if (!surface) std::longjmp(err.jump, 1);
    // Cairo needs a flush before its pixels are written directly, and cairo_surface_mark_dirty
    // once that is done.
    cairo_surface_flush(surface);
    unsigned char* base = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    while (info.output_scanline < info.output_height) {
        // Each row is decoded straight into the surface. jpeg_read_scanlines advances
        // output_scanline, which moves the loop on.
        JSAMPROW row = base + static_cast<size_t>(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    cairo_surface_mark_dirty(surface);
    return surface;
}

// ---- BMP and DIB -----------------------------------------------------------------------------------------
// A DIB (info header, palette, pixels) as found in BMP files and icons. For
// icons the height covers the colour rows and the AND mask below them.
cairo_surface_t* DecodeDib(const uint8_t* d, size_t n, size_t pixelOffset, bool icon) {
    if (n < 40) return nullptr;
    const uint32_t headerSize = U32(d);
    if (headerSize < 40 || headerSize > n) return nullptr;
    const int32_t w = I32(d + 4);
    int32_t h = I32(d + 8);
    const uint16_t bpp = U16(d + 14);
    const uint32_t compression = U32(d + 16);
    uint32_t colors = U32(d + 32);
    // INT32_MIN has no positive counterpart, so std::abs below would overflow.
    if (h == INT32_MIN) return nullptr;
    // The sign of the height gives the row order: positive means the last row is stored first.
    const bool bottomUp = h > 0;
    h = std::abs(h);
    // A 32 pixel high icon states 64, the colour rows plus the mask rows.
    if (icon) h /= 2;
    if (!SizeOk(w, h)) return nullptr;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
    // Compression 0 is plain pixels. 3 means explicit channel masks, accepted for 16 and 32 bits
    // only.
    if (compression != 0 && !(compression == 3 && (bpp == 16 || bpp == 32))) return nullptr;

    size_t pos = headerSize;
    uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    if (bpp == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    if (compression == 3) {
        // Headers of 52 bytes or more contain the masks at offset 40. Shorter ones are followed by
        // them, so the palette or pixels start 12 bytes later.
        const uint8_t* m = headerSize >= 52 ? d + 40 : d + pos;
        if (headerSize < 52) pos += 12;
        if (pos > n) return nullptr;
        for (int i = 0; i < 3; ++i) masks[i] = U32(m + 4 * i);
    }
    // Up to 8 bits a palette is needed. A count of 0, or one above what the depth can index,
    // becomes the full table, such as 256 entries for 8 bits.
    if (bpp > 8)
        colors = 0;
    else if (colors == 0 || colors > (1u << bpp))
        colors = 1u << bpp;
    const uint8_t* palette = d + pos;
    // pos is at most n here, so the subtraction cannot wrap.
    if (colors * 4ull > n - pos) return nullptr;
    pos += colors * 4ull;
    // BMP files say where their pixels begin, and that overrides the computed position. Icons pass
    // 0, so their pixels follow the palette directly.
    if (pixelOffset) pos = pixelOffset;

    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, and (240 + 31) / 32 * 4 gives
    // 32 bytes.
    const size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
    const size_t maskStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
    // pos may now come from the file, so it is compared with n before n - pos is computed.
    if (pos > n || stride * h > n - pos) return nullptr;
    const uint8_t* pixels = d + pos;
    // The mask is optional: if its rows do not fit in the remaining bytes, the icon is decoded
    // without it.
    const uint8_t* mask = icon && maskStride * h <= n - pos - stride * h ? pixels + stride * h : nullptr;

    cairo_surface_t* s = NewArgbSurface(w, h);
    if (!s) return nullptr;
    cairo_surface_flush(s);
    auto* out = cairo_image_surface_get_data(s);
    const int outStride = cairo_image_surface_get_stride(s);

    // Stretches a masked channel to 0..255. With mask 0x7C00 the shift is 10 and max is 31, so 16
    // becomes 16 * 255 / 31 = 131. An empty mask returns early, since its shift and division would
    // be undefined.
    auto channel = [](uint32_t v, uint32_t m) -> uint32_t {
        if (!m) return 0;
        int shift = std::countr_zero(m);
        uint32_t max = m >> shift;
        return ((v & m) >> shift) * 255 / max;
    };
    bool anyAlpha = false;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = pixels + stride * (bottomUp ? h - 1 - y : y);
        auto* dst = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * outStride);
        for (int x = 0; x < w; ++x) {
            uint32_t a = 255, r, g, b;
            if (bpp <= 8) {
                unsigned bit = static_cast<unsigned>(x) * bpp;
                // The leftmost pixel sits in the highest bits of a byte. With 4 bits and x = 3,
                // bit is 12, so byte 1 is shifted by 8 - 4 - 4 = 0 and its low half is used.
                unsigned idx = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                // The palette may be shorter than the depth allows. An index beyond it uses entry
                // 0 and so stays inside the buffer.
                if (idx >= colors) idx = 0;
                b = palette[idx * 4], g = palette[idx * 4 + 1], r = palette[idx * 4 + 2];
            } else if (bpp == 16) {
                uint32_t v = U16(row + x * 2);
                r = channel(v, masks[0]), g = channel(v, masks[1]), b = channel(v, masks[2]);
            } else if (bpp == 24) {
                b = row[x * 3], g = row[x * 3 + 1], r = row[x * 3 + 2];
            } else {
                uint32_t v = U32(row + x * 4);
                r = channel(v, masks[0]), g = channel(v, masks[1]), b = channel(v, masks[2]);
                a = v >> 24;
                // Whether alpha counts is known only after the last pixel, so premultiplying waits
                // for the second pass.
                anyAlpha |= a != 0;
            }
            dst[x] = (a << 24) | (r << 16) | (g << 8) | b;  // straight alpha for now
        }
    }
    // 32-bit pictures whose alpha is all zero mean "no alpha"; otherwise premultiply.
    for (int y = 0; y < h; ++y) {
        auto* dst = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * outStride);
        const uint8_t* mrow = mask ? mask + maskStride * (bottomUp ? h - 1 - y : y) : nullptr;
        for (int x = 0; x < w; ++x) {
            uint32_t v = dst[x];
            uint32_t a = (bpp == 32 && anyAlpha) ? v >> 24 : 255;
            // A set mask bit means transparent, and it counts only when the pixels carry no alpha
            // of their own. For x = 10 the bit is in byte 1, shifted by 5.
            if (mrow && !(bpp == 32 && anyAlpha) && (mrow[x / 8] >> (7 - x % 8)) & 1) a = 0;
            dst[x] = Premultiply(a, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

cairo_surface_t* DecodeBmp(const uint8_t* d, size_t n) {
    // 14 bytes of file header plus the smallest info header that DecodeDib accepts.
    if (n < 14 + 40 || d[0] != 'B' || d[1] != 'M') return nullptr;
    uint32_t offBits = U32(d + 10);
    if (offBits < 14 || offBits >= n) return nullptr;
    // The file counts the pixel offset from its start, DecodeDib from the info header, so a stored
    // 54 becomes 40.
    return DecodeDib(d + 14, n - 14, offBits - 14, false);
}

// ---- ICO ----------------------------------------------------------------------------------------------
struct IconEntry {
    int w, h, bpp;
    uint32_t size, offset;
    int hotX, hotY;
};

bool IsIco(const uint8_t* d, size_t n) {
    // At least the 6 byte header and one 16 byte entry must be present. Type 1 is an icon, type 2
    // a cursor.
    return n >= 6 + 16 && U16(d) == 0 && (U16(d + 2) == 1 || U16(d + 2) == 2) && U16(d + 4) >= 1;
}

}  // namespace

cairo_surface_t* DecodeIcon(const uint8_t* d, size_t n, int cx, int cy, int* hotX, int* hotY) {
    if (!d || !IsIco(d, n)) return nullptr;
    const bool cursor = U16(d + 2) == 2;
    // The stated count is cut to the entries that fit in the buffer: 100 bytes hold at most (100 -
    // 6) / 16 = 5.
    const size_t count = std::min<size_t>(U16(d + 4), (n - 6) / 16);
    const IconEntry* best = nullptr;
    std::vector<IconEntry> entries;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = d + 6 + 16 * i;
        // Width and height are single bytes, so 0 stands for 256. The hot spot fields are filled
        // for icons too, but used only for cursors.
        IconEntry ie{e[0] ? e[0] : 256, e[1] ? e[1] : 256, U16(e + 6), U32(e + 8), U32(e + 12), U16(e + 4), U16(e + 6)};
        // The offset is tested first so that n - ie.offset cannot wrap. A bad entry is skipped and
        // the others stay usable.
        if (ie.offset >= n || ie.size > n - ie.offset || ie.size == 0) continue;
        entries.push_back(ie);
    }
    // The lowest score wins. Without a wanted size the largest area leads. Otherwise distance
    // counts 64 per pixel, so depths up to 32 only break ties: for 32 x 32, an exact 8-bit entry
    // scores -8 and a 32-bit 48 x 48 one 32 * 64 - 32 = 2016.
    auto score = [&](const IconEntry& e) {
        if (cx <= 0 || cy <= 0) return -(static_cast<long>(e.w) * e.h * 64 + e.bpp);
        return static_cast<long>(std::abs(e.w - cx) + std::abs(e.h - cy)) * 64 - e.bpp;
    };
    // best points into entries, which is valid because the vector no longer grows. On equal scores
    // the earlier entry stays.
    for (const auto& e : entries)
        if (!best || score(e) < score(*best)) best = &e;
    if (!best) return nullptr;
    const uint8_t* data = d + best->offset;
    // An entry holds either a whole PNG or a DIB without a file header, so the signature decides.
    cairo_surface_t* s = best->size >= 8 && std::memcmp(data, kPngSig, 8) == 0 ? DecodePng(data, best->size)
                                                                               : DecodeDib(data, best->size, 0, true);
    if (!s) return nullptr;
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    // A cursor's hot spot is limited to the last column of the decoded picture, while an icon uses
    // its centre. Callers that need no hot spot may pass null.
    if (hotX) *hotX = cursor ? std::min(best->hotX, w - 1) : w / 2;
    if (hotY) *hotY = cursor ? std::min(best->hotY, h - 1) : h / 2;
    return s;
}

// ---- dispatch and files -----------------------------------------------------------------------------------
cairo_surface_t* DecodeImage(const uint8_t* d, size_t n) {
    if (!d || n < 4) return nullptr;
    if (n >= 8 && std::memcmp(d, kPngSig, 8) == 0) return DecodePng(d, n);
    if (d[0] == 0xFF && d[1] == 0xD8) return DecodeJpeg(d, n);
    if (d[0] == 'B' && d[1] == 'M') return DecodeBmp(d, n);
    // No size is asked for, so the largest entry is decoded.
    if (IsIco(d, n)) return DecodeIcon(d, n, 0, 0);
    return nullptr;
}

bool ReadPictureFile(const wchar_t* path, std::vector<uint8_t>& out) {
    if (!path || !*path) return false;
    std::string bytes;
    // Files over kMaxImageFile are not accepted, and on failure out keeps its previous content.
    if (!kdx::ReadFileBounded(kdx::MapPath(path), bytes, kMaxImageFile)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

}  // namespace kdx::gdi
