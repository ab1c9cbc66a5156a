#pragma once
// The docking kit's drawing: caption strips, their buttons and page tabs,
// in the system's colours.
#include "platform/mfc/CDC.h"
#include "platform/mfc/CString.h"
#include "platform/ui/commctrl.h"

namespace kdx::mfc::docking {

enum class Glyph { Close, Pin, Unpin };

void DrawCaption(CDC* dc, const CRect& rect, const CString& title, bool active);
void DrawGlyph(CDC* dc, const CRect& rect, Glyph glyph, bool active);
// A tab with its picture (when the list has one) and title; a vertical tab
// stacks the title's characters.
void DrawTab(CDC* dc, const CRect& rect, const CString& title, HIMAGELIST images, int image, bool selected,
             bool vertical);

}  // namespace kdx::mfc::docking
