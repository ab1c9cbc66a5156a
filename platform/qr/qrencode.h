#pragma once
// QR codes of cards as bitmap files: the QREncode interface the operator
// client calls, written over libqrencode.
//
// What the code holds (our own layout, read by anything that scans QR codes):
//   KDX:<payload>:<validity end>
// with the payload as given (at most kQrMaxPayload bytes, no control
// characters and no ':') and the validity end as a decimal Unix time. The
// symbol is encoded in 8-bit mode with error correction level M.
//
// The bitmap is a 24-bit BMP, black modules on white, each module
// kQrModulePixels square, with a quiet zone of four modules on every side.
// It is written whole or not at all (a temporary file renamed).
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t kQrMaxPayload = 19;
inline constexpr int kQrModulePixels = 8;
inline constexpr int kQrQuietModules = 4;

// The text the symbol holds; empty when the payload is refused.
std::string QrCodeText(std::string_view payload, uint32_t validityEnd);

// The BMP of that text; empty when it cannot be encoded.
std::string QrCodeBitmap(std::string_view text);

// Writes the code of payload and validityEnd to path, a Windows-style path
// in the ANSI code page (kdx::MapPathA maps it); true when the file was
// written. Refuses a longer payload, a path of 260 characters or more, and a
// path whose folder does not exist.
bool QRencode_Write(const char* payload, uint32_t validityEnd, const char* path);
