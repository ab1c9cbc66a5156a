#pragma once
// The pictures of the device trees. The skin supplies them; a picture the
// skin lacks is drawn here instead, so that the list keeps its indexes and a
// station's state (online, refused, not connected, live) stays visible even
// without a skin.
#include <cstdint>
#include <vector>

class CImageList;

// The state a device picture shows, by skin image id.
enum class TreePicture { None, Station, Device, Group };
enum class TreeState { Plain, Online, Refused, Down, Viewing };
struct TreePictureKind {
    TreePicture picture = TreePicture::None;
    TreeState state = TreeState::Plain;
};
TreePictureKind TreePictureOfSkinImage(int skinId);

// 24 x 24 premultiplied ARGB pixels, rows top down: the drawn stand-in of a
// skin image (all transparent for a picture that is not a device's).
std::vector<uint32_t> DrawTreePicture(TreePictureKind kind, int side = 24);

// Appends the skin image, or the drawn stand-in when the skin has none.
void AddTreeImage(CImageList& list, int skinId);
