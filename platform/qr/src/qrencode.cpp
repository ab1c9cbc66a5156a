/*
 * Turns a payload and an end time into text, the text into a symbol through libqrencode, and the
 * symbol into BMP bytes that are handed over for writing in one piece. A stage that refuses or
 * fails answers with an empty string, and the next stage passes the emptiness on, so
 * QRencode_Write learns of it from the bitmap alone and returns before it touches the file. No
 * state is kept between calls.
 */
#include "platform/qr/qrencode.h"

#include <qrencode.h>

#include <memory>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/paths.h"

namespace {

constexpr size_t kMaxPath = 260;

struct QrFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

void PutLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string QrCodeText(std::string_view payload, uint32_t validityEnd) {
    if (payload.size() > kQrMaxPayload) return {};
    for (char c : payload)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ':') return {};
    return "KDX:" + std::string(payload) + ":" + std::to_string(validityEnd);
}

std::string QrCodeBitmap(std::string_view text) {
    if (text.empty()) return {};
    // Version 0 leaves the symbol size to the library, so the width is known only after encoding.
    // The unique_ptr frees the symbol on the early return as well.
    std::unique_ptr<QRcode, QrFree> code(QRcode_encodeData(
        static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M));
    if (!code || code->width <= 0) return {};
    const int modules = code->width + 2 * kQrQuietModules;
    const int side = modules * kQrModulePixels;
    // BMP rows are padded to a multiple of four bytes. The text "KDX:AB:7" fits a symbol of 21
    // modules, so side is (21 + 8) * 8 = 232 and stride 696.
    const uint32_t stride = (static_cast<uint32_t>(side) * 3 + 3) & ~3u;
    const uint32_t pixels = stride * static_cast<uint32_t>(side);
    constexpr uint32_t kHeaders = 14 + 40;

    std::string out;
    out.reserve(kHeaders + pixels);
    out += "BM";
    PutLe(out, kHeaders + pixels, 4);
    PutLe(out, 0, 4);
    PutLe(out, kHeaders, 4);
    PutLe(out, 40, 4);
    PutLe(out, static_cast<uint32_t>(side), 4);
    PutLe(out, static_cast<uint32_t>(side), 4);  // positive: bottom-up rows
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, 0, 4);  // BI_RGB
    PutLe(out, pixels, 4);
    PutLe(out, 2835, 4);  // 72 dpi
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);

    std::vector<char> row(stride, 0);
    for (int y = side - 1; y >= 0; --y) {
        const int my = y / kQrModulePixels - kQrQuietModules;
        for (int x = 0; x < side; ++x) {
            const int mx = x / kQrModulePixels - kQrQuietModules;
            // Modules of the quiet zone have an index below 0 or from width upward, and the range
            // tests must come before the read of data. Pixel 0 gives 0 / 8 - 4 = -4. The low bit
            // of a module byte is its colour.
            const bool dark = mx >= 0 && my >= 0 && mx < code->width && my < code->width &&
                              (code->data[my * code->width + mx] & 1) != 0;
            const char v = dark ? 0 : static_cast<char>(0xFF);
            row[static_cast<size_t>(x) * 3] = row[static_cast<size_t>(x) * 3 + 1] =
                row[static_cast<size_t>(x) * 3 + 2] = v;
        }
        out.append(row.data(), row.size());
    }
    return out;
}

bool QRencode_Write(const char* payload, uint32_t validityEnd, const char* path) {
    if (!payload || !path) return false;
    const std::string_view where(path);
    if (where.empty() || where.size() >= kMaxPath) return false;
    const std::string bitmap = QrCodeBitmap(QrCodeText(payload, validityEnd));
    if (bitmap.empty()) return false;
    return kdx::WriteFileAtomic(kdx::MapPathA(where), bitmap, 0644);
}
