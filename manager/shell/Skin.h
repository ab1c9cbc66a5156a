#pragma once
// The client's skin: skin.ini in the program's "image" folder maps image ids
// (section: the skin language id, always 1033) to files of that folder. A
// missing key or file leaves the picture out; the windows draw without it.
#include <string>

#include "platform/base/wintypes.h"

// The skin image folder (program folder + "image\"); set by the start-up.
void SetSkinImageFolder(const std::wstring& folder);
const std::wstring& SkinImageFolder();
// The folder followed by the file of imageId; empty when skin.ini has none.
std::wstring GetSkinImagePath(int imageId);
HICON LoadSkinIcon(int imageId);
HBITMAP LoadSkinBackground();
