#pragma once
// The JFIF headers that turn the scan data of RFC 2435 packets back into a
// JPEG picture (the layout of the RFC's appendix B): SOI, two DQT segments,
// DRI when restart markers are used, SOF0, the four standard Huffman tables
// of ITU-T T.81 Annex K.3, SOS. The single-segment writers produce the same
// bytes as the corresponding parts of the whole header.
#include <cstddef>
#include <cstdint>

namespace netclient {

// The largest header BuildJpegHeader writes.
inline constexpr size_t kJpegHeaderMax = 1024;

// type: the RFC 2435 type (component 0 samples 2x1 for types 0 and 64, 2x2
// otherwise); width and height in 8-pixel units; the two 64-byte tables in
// zig-zag order; restartInterval 0 for none. Returns the header length.
size_t BuildJpegHeader(uint8_t* out, int type, int width8, int height8, const uint8_t* luma, const uint8_t* chroma,
                       int restartInterval);

size_t WriteQuantTableSegment(uint8_t* out, int tableNumber, const uint8_t* table);
// tableClass 0 DC, 1 AC; tableId 0 luma, 1 chroma.
size_t WriteHuffmanTableSegment(uint8_t* out, int tableClass, int tableId);
size_t WriteRestartIntervalSegment(uint8_t* out, int restartInterval);

}  // namespace netclient
