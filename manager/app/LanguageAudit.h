#pragma once
// The texts the client shows at this moment, checked against what a
// language may never show: an empty caption or item where a text belongs, a
// place-holder of dots, a raw key, and (with English selected) any Chinese
// character. It reads every visible window of the process (captions, control
// texts, drop-list items, list headings and cells, tab titles, tree items)
// and the menu it is given; and a text shown in part: a label, check box,
// radio button, group box or button whose text, measured in its own font,
// does not fit the control, or a list heading wider than its column. The
// test hook's "lang-audit" verb answers it.
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace frame {

// One fault a line: "<window>: <what> '<text>'".
std::vector<std::string> AuditShownTexts(HMENU menu, bool english);
// The last visible dialog window ("#32770") over the frame that is not
// under a modal one, or null.
HWND TopDialog();
// The fault of one text ("" when none); empty texts are judged by the caller.
std::string TextFault(const std::wstring& text, bool english);
// The fault of a program's own label (caption, button, menu item, heading,
// tab or tool bar title): TextFault, and with Chinese selected an English
// word ("Cancel"; short forms such as "IP" and kept names pass).
std::string LabelFault(const std::wstring& text, bool english);

}  // namespace frame
