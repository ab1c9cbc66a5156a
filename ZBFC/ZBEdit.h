#pragma once
// Text boxes with the library's look, in two modes chosen before the window
// exists (SetFlag):
//  0, the skin: a system EDIT control does the editing (SubClassWindow over
//     a dialog's EDIT, or Create, which makes one); the object paints the
//     frame (grey, blue while focused or under the mouse) and the background
//     (white, light grey while read-only) and switches read-only;
//  1, the custom edit: a window of class "ZBEdit" whose single line of text,
//     caret, selection (keys with Shift, mouse drag, double click), keyboard
//     and clipboard (Ctrl+C, Ctrl+V, Ctrl+X) are the library's own.
// Positions are wide characters. Nothing is notified to the parent.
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
    LRESULT OnNCPaint();
    LRESULT OnKeyDown(UINT key, UINT, UINT);
    LRESULT OnChar(UINT code, UINT, UINT);  // 0
    LRESULT OnLButtonDown(UINT flags, ZBPoint point);
    LRESULT OnLButtonUp(UINT flags, ZBPoint point);
    LRESULT OnLButtonDBClick(UINT flags, ZBPoint point);
    LRESULT OnMouseMove(UINT flags, ZBPoint point);
    BOOL IsReadOnly() const { return readOnly_; }
    int GetCaretIndex() const { return caretIndex_; }
    int GetFirstVisible() const { return firstVisible_; }
    const ZBString& GetSelectedText() const { return selectedText_; }

    static LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    int CharFromPos(int x);
    int PosFromChar(int index);
    void CopyString();
    void PasteString();
    void CutString();
    BOOL IsTextLargeThanWndRect();
    int TextWidth(int from, int to);  // pixels of the text [from, to) in the window's font
    void DropSelection();
    void SetSelection(int start, int end);
    void DeleteSelection();  // the selected characters; the caret goes to their start
    void KeepCaretVisible();
    void UpdateCaret();  // caret x from the caret index, repaint, caret shown there
    void StartHover();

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
