#pragma once
// What the personnel windows share: client language texts by id, public
// texts, boxes captioned with the program's title, and one JSON command
// through the server proxy.
#include <cstdint>
#include <string>

#include "platform/base/wintypes.h"
#include "platform/ui/winuser.h"

namespace personnel {

// Client language text (program 1).
std::wstring Text(uint32_t id);
// Public text (program 0); empty when the language file lacks it.
std::wstring Public(uint32_t id);
std::wstring ProgramTitle();
// A message box over owner captioned with the program's title.
int Ask(HWND owner, const std::wstring& text, UINT type);
inline void Tell(HWND owner, uint32_t textId) { Ask(owner, Text(textId), 0); }

// One command through the proxy; the reply's text ("" when none) goes to
// replyText when given. Answers the call's result (-1 without a proxy).
int Send(int cmd, const std::string& body, std::string* replyText = nullptr);

}  // namespace personnel
