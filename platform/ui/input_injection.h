#pragma once
// Hardware input from a display (or a test): each call queues one event for
// the thread that owns the window it reaches, which turns it into messages
// when it next looks at its queue, as the original's raw input thread does.
// Callable from any thread.
#include <string>

#include "platform/base/wintypes.h"

namespace kdx::ui {

enum class MouseButton { Left = 0, Right = 1, Middle = 2 };

// Points are screen coordinates.
void InjectMouseMove(POINT screen);
void InjectMouseButton(MouseButton button, bool down, POINT screen);
void InjectMouseWheel(int delta, POINT screen);

// A key by virtual-key code. The character TranslateMessage makes of a key
// down is derived from the key and the shift state (a US layout) unless the
// display delivers text separately: then pass produceText false and send the
// text with InjectText (control characters such as Enter and Backspace are
// still made from the key).
void InjectKey(UINT vk, bool down, bool produceText = true);
// Text from the display's text input: WM_CHAR per character to the focus.
void InjectText(const std::wstring& text);

}  // namespace kdx::ui
