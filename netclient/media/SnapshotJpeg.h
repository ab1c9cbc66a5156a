#pragma once
// The snapshot writer's JPEG encoder: one I420 picture to a baseline JPEG file
// image in memory (FFmpeg's MJPEG encoder at a fixed quality).
#include <cstdint>
#include <vector>

namespace netclient {

// False when the picture cannot be encoded (no encoder, odd sizes it refuses).
bool EncodeJpeg(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, int uvStride, int yStride,
                std::vector<uint8_t>* out);

}  // namespace netclient
