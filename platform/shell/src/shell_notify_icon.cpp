// Shell_NotifyIconW: reads what the caller's record holds (as far as its
// cbSize reaches) and hands it to the process's tray host.
#include <algorithm>
#include <cstddef>
#include <new>
#include <string>

#include "platform/base/codepage.h"
#include "platform/shell/shellapi.h"
#include "platform/shell/src/tray_host.h"

namespace {

constexpr size_t kTipOffset = offsetof(NOTIFYICONDATAW, szTip);
constexpr size_t kTipChars = sizeof(NOTIFYICONDATAW::szTip) / sizeof(WCHAR);

// How far the caller's record reaches: the characters of szTip it holds
// (terminator included; 0 when it does not even reach the icon handle) and
// whether it holds uVersion.
struct Reach {
    size_t tipChars = 0;
    bool version = false;
};

Reach ReachOf(DWORD cbSize) {
    // The 32-bit originals' sizes name their versions: the first one had a
    // 64-character tip and no version, the later ones (956 adds hBalloonIcon)
    // a 128-character tip and the version.
    if (cbSize == NOTIFYICONDATAW_V1_SIZE) return {64, false};
    if (cbSize == NOTIFYICONDATAW_V2_SIZE || cbSize == NOTIFYICONDATAW_V3_SIZE || cbSize == 956)
        return {kTipChars, true};
    if (cbSize < kTipOffset) return {};
    return {std::min(kTipChars, (cbSize - kTipOffset) / sizeof(WCHAR)),
            cbSize >= offsetof(NOTIFYICONDATAW, uVersion) + sizeof(UINT)};
}

kdx::shell::IconChange ReadChange(const NOTIFYICONDATAW& d, size_t tipCapacity) {
    kdx::shell::IconChange c;
    c.hwnd = d.hWnd;
    c.id = d.uID;
    if (d.uFlags & NIF_MESSAGE) {
        c.setMessage = true;
        c.callbackMessage = d.uCallbackMessage;
    }
    if (d.uFlags & NIF_ICON) {
        c.setIcon = true;
        c.pixmaps = kdx::shell::IconPixmaps(d.hIcon);
    }
    if ((d.uFlags & NIF_TIP) && tipCapacity > 0) {
        // The last place is the terminator's, whether or not the caller put one there.
        size_t n = 0;
        while (n + 1 < tipCapacity && d.szTip[n]) ++n;
        c.setTip = true;
        c.tip = kdx::WideToUtf8(std::wstring_view(d.szTip, n));
    }
    return c;
}

}  // namespace

BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data) {
    if (!data) return FALSE;
    const Reach reach = ReachOf(data->cbSize);
    if (data->cbSize < kTipOffset && reach.tipChars == 0) return FALSE;
    try {
        auto& host = kdx::shell::TrayHost::Instance();
        switch (message) {
        case NIM_ADD: return host.Add(ReadChange(*data, reach.tipChars)) ? TRUE : FALSE;
        case NIM_MODIFY: return host.Modify(ReadChange(*data, reach.tipChars)) ? TRUE : FALSE;
        case NIM_DELETE: return host.Delete(data->hWnd, data->uID) ? TRUE : FALSE;
        case NIM_SETFOCUS: return host.Exists(data->hWnd, data->uID) ? TRUE : FALSE;
        case NIM_SETVERSION:
            // Only the classic callback form exists here; a caller that asks
            // for a later one hears "no", as from an older shell, and keeps
            // to the classic form.
            if (reach.version && data->uVersion != 0) return FALSE;
            return host.Exists(data->hWnd, data->uID) ? TRUE : FALSE;
        default: return FALSE;
        }
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}
