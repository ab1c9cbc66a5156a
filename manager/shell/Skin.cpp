/*
 * Looks up an image id in skin.ini and loads the icon or bitmap it names. SetSkinImageFolder has
 * to run first: with no folder, paths are empty and loads give null. The folder is joined by plain
 * concatenation, so it must end in a separator.
 */
#include "manager/shell/Skin.h"

#include "platform/base/profile.h"
#include "platform/gdi/wingdi.h"
#include "platform/ui/winuser.h"

namespace {
std::wstring g_skinFolder;
constexpr int kSkinLanguage = 1033;
}  // namespace

void SetSkinImageFolder(const std::wstring& folder) { g_skinFolder = folder; }
const std::wstring& SkinImageFolder() { return g_skinFolder; }

std::wstring GetSkinImagePath(int imageId) {
    if (g_skinFolder.empty()) return {};
    wchar_t file[255] = {};
    const std::wstring ini = g_skinFolder + L"skin.ini";
    // Image 7 is key "7" in section "1033".
    GetPrivateProfileStringW(std::to_wstring(kSkinLanguage).c_str(), std::to_wstring(imageId).c_str(), L"", file, 255,
                             ini.c_str());
    if (!file[0]) return {};
    return g_skinFolder + file;
}

HICON LoadSkinIcon(int imageId) {
    const std::wstring path = GetSkinImagePath(imageId);
    if (path.empty()) return nullptr;
    return static_cast<HICON>(
        LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE | LR_CREATEDIBSECTION));
}

HBITMAP LoadSkinBackground() {
    // Id 0 is the background's entry.
    const std::wstring path = GetSkinImagePath(0);
    if (path.empty()) return nullptr;
    return static_cast<HBITMAP>(
        LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
}
