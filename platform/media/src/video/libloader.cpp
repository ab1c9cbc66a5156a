// The presence test of the multimedia libraries this layer stands in for.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>

#include "platform/base/kernel.h"
#include "platform/media/libloaderapi.h"
#include "platform/media/src/video/media_settings.h"

namespace kdx::media {

// Answers LoadLibraryW from a fixed table of names and loads nothing: a file name is folded to a
// table index, and the index becomes a handle that FreeLibrary recognises by comparing addresses.
// No references are counted, so freeing leaves a handle as it was. The environment is read again
// at each call.
bool Direct3DPresent() {
    const char* v = std::getenv("KDX_D3D9");
    return !(v && std::strcmp(v, "0") == 0);
}

namespace {

// The Direct3D entry has to stay first, because LoadLibraryW ties the environment switch to index
// 0.
constexpr const char* kModules[] = {"d3d9.dll", "ddraw.dll", "dsound.dll", "winmm.dll"};

// A module handle is the address of its name in the table above.
HMODULE HandleOf(int index) { return reinterpret_cast<HMODULE>(const_cast<char*>(kModules[index])); }

int IndexOf(LPCWSTR fileName) {
    if (!fileName) return -1;
    std::wstring name(fileName);
    // Only the last path component counts: C:\Windows\WINMM is cut to WINMM, folded to winmm,
    // completed to winmm.dll and found at index 3.
    const size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name.erase(0, slash + 1);
    std::string folded;
    for (wchar_t c : name) {
        if (c > 0x7F) return -1;
        folded.push_back(static_cast<char>(std::towlower(c)));
    }
    if (folded.find('.') == std::string::npos) folded += ".dll";
    for (int i = 0; i < static_cast<int>(std::size(kModules)); ++i)
        if (folded == kModules[i]) return i;
    return -1;
}

}  // namespace
}  // namespace kdx::media

HMODULE LoadLibraryW(LPCWSTR fileName) {
    const int i = kdx::media::IndexOf(fileName);
    if (i < 0 || (i == 0 && !kdx::media::Direct3DPresent())) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return kdx::media::HandleOf(i);
}

BOOL FreeLibrary(HMODULE module) {
    for (int i = 0; i < static_cast<int>(std::size(kdx::media::kModules)); ++i)
        if (module == kdx::media::HandleOf(i)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}
