// Menu templates reach us from resource and language files: no input may
// crash the reader, and a menu it accepts must be whole enough to walk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/ui/winuser_menu.h"

namespace {
void Walk(HMENU menu, int depth) {
    if (depth > 64) std::abort();  // the reader promises a bounded depth
    const int n = GetMenuItemCount(menu);
    if (n < 0) std::abort();
    wchar_t text[8];
    for (int i = 0; i < n; ++i) {
        GetMenuStringW(menu, static_cast<UINT>(i), text, 8, MF_BYPOSITION);
        if (HMENU sub = GetSubMenu(menu, i)) Walk(sub, depth + 1);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HMENU menu = kdx::ui::LoadMenuFromTemplate(data, size);
    if (!menu) return 0;
    Walk(menu, 0);
    DestroyMenu(menu);
    return 0;
}
