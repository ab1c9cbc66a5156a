#pragma once
// The text of one entry of a combo box or list box (empty for a bad index):
// the length is asked first, so the read is bounded by it.
#include "platform/mfc/CString.h"
#include "platform/ui/winuser.h"

namespace kdx::mfc {
CString ListItemText(HWND list, int index, UINT getLengthMessage, UINT getTextMessage);
}  // namespace kdx::mfc
