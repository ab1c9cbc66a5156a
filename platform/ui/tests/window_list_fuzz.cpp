// Window lists of other processes are read from files any process of the user
// can write: no input may crash the reader, and what it accepts must survive
// being written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ui/src/core/window_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kdx::ui::remote;
    const std::string text(reinterpret_cast<const char*>(data), size);
    WindowList list;
    if (!ParseWindowList(text, &list)) return 0;
    WindowList again;
    if (!ParseWindowList(FormatWindowList(list), &again) || again.windows.size() != list.windows.size() ||
        again.tag != list.tag)
        std::abort();
    for (auto& [h, w] : list.windows) {
        const auto& v = again.windows.at(h);
        if (v.title != w.title || v.cls != w.cls || v.tid != w.tid || v.visible != w.visible) std::abort();
    }
    return 0;
}
