#pragma once
// An icon's pixels in the form a StatusNotifierItem carries them.
#include <cstdint>
#include <vector>

#include "platform/base/wintypes.h"

namespace kdx::shell {

// One picture of an icon: width x height pixels, each four bytes A, R, G, B
// (not premultiplied; network byte order of a 32-bit ARGB value).
struct IconPixmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> argb;
};

// The icon at its own size (pictures larger than kMaxIconSide are scaled down
// to fit), followed by a kPanelSide copy when the own size differs from it,
// since panels draw at about that size. Empty for a handle that is no icon.
std::vector<IconPixmap> IconPixmaps(HICON icon);

constexpr int kMaxIconSide = 256;
constexpr int kPanelSide = 24;

}  // namespace kdx::shell
