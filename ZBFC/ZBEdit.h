#pragma once
// Text boxes with the library's look, in two modes chosen before the window
// exists (SetFlag): 0, the skin over a system EDIT control (SubClassWindow),
// and 1, the custom edit, a window of class "ZBEdit" that draws its own
// single line of text.
//
// This first half of the library builds what the pager's page box needs of
// the custom mode: its window, text, layout, focus caret and painting. The
// skin mode's painting and the custom mode's keyboard, mouse selection and
// clipboard come with the dialogs (see docs/zbfc.md); until then those
// messages go to the default procedure.
#include "ZBFC/ZBWindow.h"

class ZBEdit : public ZBWindow {
public:
    ZBEdit();
    ~ZBEdit() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL SubClassWindow(HWND edit) override;

    int SetFlag(int mode);  // the previous mode
    BOOL Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, ZBRect rect, HWND parent);
    using ZBWindow::Create;
    int SetReadOnly(BOOL readOnly);  // the previous flag
    int SetInComboBox(BOOL in);
    void SetText(const wchar_t* text);  // null keeps the text; repaints
    const ZBString& GetText() const { return text_; }
    LRESULT OnSize(int, int);
    LRESULT OnSetFocus();
    LRESULT LoseFocus();
    LRESULT OnMouseLeave(UINT, LPARAM);
    LRESULT OnEraseBackRound(HDC dc);
    LRESULT OnPaint();

protected:
    int mode_;
    int focused_;
    int hovered_;
    int inComboBox_;
    ZBString text_;
    ZBString selectedText_;
    int caretX_;
    int caretY_;
    int textX_;
    int textY_;
    int pressX_;
    int pressY_;
    int caretIndex_;
    int firstVisible_;
    int visibleCount_;
    int selStart_;
    int selEnd_;
    TEXTMETRICW metric_;
    RECT client_;
    BYTE mouseDown_;
    int anchor_;
    int readOnly_;
    int margin_;
};
