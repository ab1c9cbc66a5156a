#pragma once
// The process-wide tool tip: one window, made by ZBApp::InitInstance and
// gone with ZBApp::ExitInstance. TrackPopup(window, delay) shows the text
// once, after the delay, just below the window (above it where the screen
// ends) at the cursor's x, if the cursor is then over the window.
#include <vector>

#include "ZBFC/ZBWindow.h"

class ZBToolTip : public ZBWindow {
public:
    struct Tool {
        ZBWindow* window;
        ZBString text;
    };

    static ZBToolTip* getInstance();
    // Destroys the window and the object; the next getInstance makes a new one.
    static void releaseInstance();

    BOOL Create();
    using ZBWindow::Create;
    BOOL AddTool(ZBWindow* window, const wchar_t* text);  // 0 when already a tool
    BOOL DeleteTool(ZBWindow* window);
    int Show(int nCmdShow) override;  // hiding also cancels a pending popup
    void TrackPopup(ZBWindow* window, int delay);
    void SetText(const wchar_t* text);  // null keeps the text; repaints
    const ZBString& GetText() const { return text_; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT OnPaint();
    LRESULT OnSize(UINT, int, int) { return 1; }
    ~ZBToolTip() override;

    static ZBToolTip* _instance;

protected:
    void OnTimer(int id);

private:
    ZBToolTip();

    std::vector<Tool*> tools_;
    ZBString text_;
    ZBWindow* tracked_;
};
