#pragma once
// An editor's refusal: one message box while the blinking tip frame marks
// the control it speaks of (none when target is null). UI thread only.
#include <string>

class CWnd;

void RefuseWithTip(CWnd* dialog, int controlId, const std::wstring& text);
// The range message for whole numbers from low to high, naming the field by
// the text of its label control.
std::wstring RangeText(CWnd* dialog, int labelId, int low, int high);
