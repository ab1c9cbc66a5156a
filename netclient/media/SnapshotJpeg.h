#pragma once
// The snapshot writer's JPEG encoder: one I420 picture to a baseline JFIF 1.1
// file image in memory, through libjpeg-turbo with fixed settings:
//   - chroma widened to full size by repeating each sample (4:4:4 in the
//     file, every component sampled 1 x 1);
//   - the T.81 Annex K quantisation tables scaled to 30 per cent,
//     q = (value x 30 + 50) / 100 limited to 1..255 (libjpeg's quality 85;
//     the luminance table starts 5, 3, 4, 4, 4, 3, 5 in zigzag order);
//   - the standard Annex K Huffman tables, no restart interval, the
//     floating-point Arai-Agui-Nakajima DCT;
//   - a 623-byte header (SOI, APP0 "JFIF", two DQT, SOF0, four DHT, SOS),
//     the scan, EOI.
// Sizes that are not a multiple of 8 are encoded whole (the last block row
// and column are filled by repeating the edge).
#include <cstdint>
#include <vector>

namespace netclient {

inline constexpr int kJpegHeaderBytes = 623;

// False when the picture cannot be encoded (null planes, no size, strides
// narrower than the picture). The image goes to out, which grows as needed.
bool EncodeJpeg(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, int uvStride, int yStride,
                std::vector<uint8_t>* out);

}  // namespace netclient
