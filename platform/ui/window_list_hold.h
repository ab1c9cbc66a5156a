#pragma once
// The list of this process's top-level windows that other processes read
// (FindWindow, posting to a window of another process) is a file written
// again for every top-level window made, changed or destroyed.

namespace kdx::ui {

// While one lives, the list's file is written once, when the last hold ends,
// instead of once a change: a program that makes many top-level windows in a
// row (a main window with its hidden pages and pop-ups) rewrote the growing
// list for each. Other processes find the windows made under it only after.
class WindowListHold {
public:
    WindowListHold();
    ~WindowListHold();
    WindowListHold(const WindowListHold&) = delete;
    WindowListHold& operator=(const WindowListHold&) = delete;
};

}  // namespace kdx::ui
