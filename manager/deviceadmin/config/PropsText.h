#pragma once
// Texts and message boxes of the device property windows: the client's
// language strings with the built-in text where the language lacks them,
// and the message box that also leaves its text in the client's log (the
// operator's record of what was refused, and what the program tests read).
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/wintypes.h"

namespace props {

// Program string id, else the fallback.
std::wstring ClientText(uint32_t id, const wchar_t* fallback);
// Public string id ("0-0-<id>"), else empty.
std::wstring PublicText(uint32_t id);
// The "%d" and "%s" of a language text filled in order, never used as a format.
std::wstring FillText(std::wstring text, const std::wstring& first, const std::wstring& second = L"");
// Logs "Message box: <text>" and shows the box over owner; the box's answer.
int Tell(HWND owner, const std::wstring& text, UINT type = 0x30 /* MB_ICONWARNING */);
// Replaces the box (in-process tests); null restores it.
void SetTellHook(std::function<int(const std::wstring&)> hook);
// The window class name of a window (what the test verbs tell controls by).
std::wstring ClassOf(HWND window);

}  // namespace props
