#pragma once
// The list of a process's top-level windows as other processes read it:
//
//   KDXWIN 1 <tag>
//   <handle> <thread id> <visible 0|1> <class> <title>      one line per window
//
// Class and title are '=' followed by percent-encoded UTF-8, so a field is never
// empty and never holds a space or a line break. The reader takes only a
// complete, well-formed list and bounds every field.
#include <cstdint>
#include <map>
#include <string>

#include "platform/base/wintypes.h"

namespace kdx::ui::remote {

struct ListedWindow {
    DWORD tid = 0;
    bool visible = false;
    std::wstring cls;
    std::wstring title;
};

struct WindowList {
    uint32_t tag = 0;
    std::map<uint32_t, ListedWindow> windows;
};

std::string FormatWindowList(const WindowList& list);
bool ParseWindowList(const std::string& text, WindowList* out);

std::string ToUtf8(const std::wstring& w);
std::wstring FromUtf8(const std::string& s);
std::string EncodeField(const std::wstring& w);
bool DecodeField(const std::string& field, std::wstring* out);

}  // namespace kdx::ui::remote
