#pragma once
// A single-line edit field with the client's flat look that does all its
// editing itself: caret, selection by mouse and by Shift with the arrows,
// Home and End, Backspace and Delete, cut, copy and paste, horizontal
// scrolling. A read-only field can open a drop-down list (kind 1) or a month
// calendar (kind 2) supplied by its holder.
//
// Every character is one unit for the caret, deleting and measuring (a wide
// character holds a whole code point here, Chinese text included).
#include <memory>

#include "ZBFC/ZBPicture.h"
#include "manager/controls/EditDropDown.h"
#include "manager/controls/src/FlatField.h"
#include "platform/mfc/afxwin.h"

class CEditWnd : public CWnd {
    DECLARE_DYNAMIC(CEditWnd)
public:
    static constexpr int kTextLeft = 5;
    static constexpr COLORREF kFrame = kdx::manager::kFieldFrame;
    static constexpr COLORREF kFrameHover = kdx::manager::kFieldFrameHover;
    static constexpr COLORREF kFrameFocused = kdx::manager::kFieldFrameFocused;
    static constexpr COLORREF kFillGrey = kdx::manager::kFieldFillGrey;
    static constexpr COLORREF kDropSquare = 0xD6D6D6;
    // Drop-down kinds.
    static constexpr int kNoDropDown = 0;
    static constexpr int kDropList = 1;
    static constexpr int kDropCalendar = 2;

    CEditWnd();
    ~CEditWnd() override;

    BOOL Create(const RECT& rect, CWnd* parent, UINT id, DWORD style = WS_CHILD | WS_VISIBLE);
    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    void SetText(const CString& text);
    const CString& GetText() const { return m_text; }
    // The holder's drop-downs; the field owns them from then on.
    void SetDropList(CEditDropList* list);
    void SetCalendar(CEditCalendar* calendar);
    BOOL LoadArrowImage(const wchar_t* path) { return m_arrow.Load(path); }

    // Pixel x of a character index, and the index nearest to an x.
    int PositionOf(int index);
    int IndexAt(int x);

    CString m_text;
    CString m_selectedText;
    int m_caretX = kTextLeft, m_caretY = 0;
    int m_textX = kTextLeft, m_textY = 0;
    CPoint m_pressPoint;
    int m_caretIndex = 0;
    int m_firstVisible = 0;
    int m_capacity = 0;
    int m_selStart = 0, m_selEnd = 0;
    CFont m_font;
    TEXTMETRICW m_metrics{};
    CRect m_client;
    int m_pressed = 0, m_hover = 0, m_focused = 0;
    int m_anchor = -1;
    int m_readOnly = 0;
    int m_dropKind = kNoDropDown;
    std::unique_ptr<CEditDropList> m_list;
    std::unique_ptr<CEditCalendar> m_calendar;
    ZBPicture m_arrow;
    SYSTEMTIME m_date{};

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool Editable() const { return !m_readOnly; }
    void Measure();
    int TextWidth(int from, int to);
    int NextUnit(int i) const;
    int PrevUnit(int i) const;
    int UnitCount(int from, int to) const;
    void ClearSelection();
    void SetSelection(int a, int b);
    void RemoveRange(int from, int to);
    void InsertAt(const CString& s);
    void ScrollToCaret();
    void PlaceCaret();
    void MoveCaret(int index, bool shift);
    bool OnKey(UINT vk);
    void OnChar(wchar_t ch);
    void Copy();
    void Paste();
    void Cut();
    void Paint();
    void OpenDropDown();
    void Changed();
};
