/*
 * Implements a self-drawn single-line text field with its own caret, selection, clipboard handling
 * and optional list or calendar drop-down. Keys arrive through PreTranslateMessage and OnKey,
 * characters and mouse input through WindowProc; they change m_text, m_caretIndex and the
 * selection, then place the caret and invalidate. Horizontal scrolling is held in m_firstVisible,
 * the index of the first character drawn, and measuring, hit testing and painting all start from
 * it. So an edit first settles the text, then the scroll position, and only then calls PlaceCaret.
 * Drop-downs report back by message, and the handler replaces the whole text.
 */
#include "manager/controls/EditWnd.h"

#include <algorithm>
#include <cstring>

#include "manager/controls/ControlMessages.h"

IMPLEMENT_DYNAMIC(CEditWnd, CWnd)

namespace {
// The high bit of GetKeyState tells that the key is down; the low bit is merely the toggle state.
bool ShiftHeld() { return (::GetKeyState(VK_SHIFT) & 0x8000) != 0; }
}  // namespace

CEditWnd::CEditWnd() {
    // The size is in tenths of a point, so 90 means 9 points.
    m_font.CreatePointFont(90, L"MS Shell Dlg");
    ::GetLocalTime(&m_date);
}

CEditWnd::~CEditWnd() {
    // The drop-downs' windows go before the objects.
    if (m_list && m_list->GetSafeHwnd()) m_list->DestroyWindow();
    if (m_calendar && m_calendar->GetSafeHwnd()) m_calendar->DestroyWindow();
}

BOOL CEditWnd::Create(const RECT& rect, CWnd* parent, UINT id, DWORD style) {
    return CreateEx(0, AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_IBEAM)), L"", style, rect, parent, id);
}

BOOL CEditWnd::PreCreateWindow(CREATESTRUCTW& cs) {
    // Lets the Tab key of a dialog stop at this field.
    cs.style |= WS_TABSTOP;
    return CWnd::PreCreateWindow(cs);
}

// May be called before the window exists; then just the state changes. A caret at 8 moves to 4
// when the new text has 4 characters.
void CEditWnd::SetText(const CString& text) {
    m_text = text;
    m_caretIndex = std::min(m_caretIndex, m_text.GetLength());
    m_firstVisible = 0;
    ClearSelection();
    if (m_hWnd) {
        PlaceCaret();
        Invalidate();
    }
}

// The field takes ownership of the list. The kind is set even for a null list, which OpenDropDown
// checks for.
void CEditWnd::SetDropList(CEditDropList* list) {
    m_list.reset(list);
    m_dropKind = kDropList;
}

void CEditWnd::SetCalendar(CEditCalendar* calendar) {
    m_calendar.reset(calendar);
    // The calendar works directly on the field's own date, so a chosen day is in m_date before any
    // message arrives.
    if (m_calendar) m_calendar->m_date = &m_date;
    m_dropKind = kDropCalendar;
}

// ---- units and measuring -------------------------------------------------------------------
int CEditWnd::NextUnit(int i) const { return std::min(i + 1, m_text.GetLength()); }

// A unit is one wchar_t. Both steps stop at the ends of the text, so callers need no range checks
// of their own.
int CEditWnd::PrevUnit(int i) const { return std::max(i - 1, 0); }

// The end must not lie beyond the text: NextUnit stays at the text's length, and the loop would
// never reach a larger value.
int CEditWnd::UnitCount(int from, int to) const {
    int n = 0;
    for (int i = from; i < to; i = NextUnit(i)) ++n;
    return n;
}

// Has to run again whenever the client size changes. A text height of 14 in a client 22 high gives
// a top of 4. The capacity is an estimate from the average character width; 0 switches off the
// forward scrolling in ScrollToCaret.
void CEditWnd::Measure() {
    GetClientRect(&m_client);
    CClientDC dc(this);
    CFont* old = dc.SelectObject(&m_font);
    dc.GetTextMetrics(&m_metrics);
    dc.SelectObject(old);
    m_textY = m_caretY = (m_client.Height() - m_metrics.tmHeight) / 2;
    m_capacity = m_metrics.tmAveCharWidth > 0 ? (m_client.Width() - kTextLeft) / m_metrics.tmAveCharWidth : 0;
}

int CEditWnd::TextWidth(int from, int to) {
    // Measuring needs the window's DC, so without a window the width is 0.
    if (to <= from || !m_hWnd) return 0;
    CClientDC dc(this);
    CFont* old = dc.SelectObject(&m_font);
    const int w = dc.GetTextExtent(static_cast<const wchar_t*>(m_text) + from, to - from).cx;
    dc.SelectObject(old);
    return w;
}

// Gives the x of an index relative to the scroll position; an index before m_firstVisible lands on
// the left text edge. With a drop-down, x stops short of the arrow square, which is as wide as the
// field is high: 130 in a client of 150 by 20.
int CEditWnd::PositionOf(int index) {
    int x = TextWidth(m_firstVisible, index) + kTextLeft;
    if (m_dropKind == kDropList || m_dropKind == kDropCalendar) x = std::min(x, m_client.Width() - m_client.Height());
    return x;
}

int CEditWnd::IndexAt(int x) {
    int left = kTextLeft;
    for (int i = m_firstVisible; i < m_text.GetLength();) {
        const int next = NextUnit(i);
        const int w = TextWidth(i, next);
        // A hit in the right half of a character goes behind it. For one starting at 10 and 8
        // wide, x 13 gives its own index and x 14 the next.
        if (x < left + w) return x >= left + w / 2 ? next : i;
        left += w;
        i = next;
    }
    return m_text.GetLength();
}

// ---- editing -----------------------------------------------------------------------------------
void CEditWnd::ClearSelection() {
    // Equal ends mean no selection, and the emptied copy of the text makes Copy do nothing.
    m_selStart = m_selEnd = 0;
    m_selectedText.Empty();
}

// Takes the ends in either order, so a selection dragged backwards from 7 to 3 is stored as 3 to
// 7. The text is copied here because Copy reads m_selectedText and not the range.
void CEditWnd::SetSelection(int a, int b) {
    const int n = m_text.GetLength();
    a = std::clamp(a, 0, n);
    b = std::clamp(b, 0, n);
    m_selStart = std::min(a, b);
    m_selEnd = std::max(a, b);
    m_selectedText = m_text.Mid(m_selStart, m_selEnd - m_selStart);
}

// Keeps the caret on the same character where it can. Removing 2 to 5 moves a caret at 8 to 5 and
// one at 4 to 2, and leaves one at 1 alone. The selection is not adjusted, so callers clear it
// afterwards.
void CEditWnd::RemoveRange(int from, int to) {
    if (to <= from) return;
    m_text.Delete(from, to - from);
    if (m_caretIndex > to)
        m_caretIndex -= to - from;
    else if (m_caretIndex > from)
        m_caretIndex = from;
}

// Leaves the caret behind the inserted text. Callers remove a selection first, which puts the
// caret at its start.
void CEditWnd::InsertAt(const CString& s) {
    m_text.Insert(m_caretIndex, s);
    m_caretIndex += s.GetLength();
}

// Keeps the caret between the first visible unit and capacity units on.
void CEditWnd::ScrollToCaret() {
    if (m_caretIndex < m_firstVisible) m_firstVisible = m_caretIndex;
    // With a capacity of 10, a first unit of 0 and the caret at 13, the first unit moves up to 3.
    while (m_capacity > 0 && UnitCount(m_firstVisible, m_caretIndex) > m_capacity)
        m_firstVisible = NextUnit(m_firstVisible);
}

// Call it after any change to m_firstVisible, because the position is measured from there. The
// system caret exists for this field just while it has the focus, hence the test.
void CEditWnd::PlaceCaret() {
    m_caretX = PositionOf(m_caretIndex);
    if (m_focused) ::SetCaretPos(m_caretX, m_caretY);
}

void CEditWnd::MoveCaret(int index, bool shift) {
    if (shift) {
        // m_anchor is the end that stays fixed while Shift extends the selection, and -1 means
        // none is set. An existing selection supplies the end farther from the caret: for 2 to 6
        // with the caret at 6, the anchor becomes 2.
        if (m_anchor < 0) {
            if (m_selEnd > m_selStart)
                m_anchor =
                    std::abs(m_caretIndex - m_selStart) > std::abs(m_caretIndex - m_selEnd) ? m_selStart : m_selEnd;
            else
                m_anchor = m_caretIndex;
        }
        m_caretIndex = index;
        SetSelection(m_anchor, m_caretIndex);
    } else {
        m_caretIndex = index;
        ClearSelection();
        m_anchor = -1;
    }
    ScrollToCaret();
}

// A true result makes PreTranslateMessage swallow the key, so the dialog does not use the arrows
// to move the focus.
bool CEditWnd::OnKey(UINT vk) {
    const int n = m_text.GetLength();
    const bool shift = ShiftHeld();
    switch (vk) {
    case VK_END: {
        MoveCaret(n, shift);
        // The last capacity units show.
        int first = n;
        // Replaces the scroll position MoveCaret has just set. With 20 units and a capacity of 8
        // the first becomes 12; a shorter text stops at 0.
        for (int k = 0; k < m_capacity && first > 0; ++k) first = PrevUnit(first);
        m_firstVisible = first;
        break;
    }
    case VK_HOME:
        MoveCaret(0, shift);
        m_firstVisible = 0;
        break;
    case VK_LEFT:
    case VK_UP: MoveCaret(PrevUnit(m_caretIndex), shift); break;
    case VK_RIGHT:
    case VK_DOWN: MoveCaret(NextUnit(m_caretIndex), shift); break;
    case VK_DELETE:
        RemoveRange(m_caretIndex, NextUnit(m_caretIndex));
        ClearSelection();
        PlaceCaret();
        Invalidate();
        return false;  // passed on
    default: return false;
    }
    PlaceCaret();
    Invalidate();
    return true;
}

void CEditWnd::Copy() {
    if (m_selectedText.IsEmpty() || !::OpenClipboard(m_hWnd)) return;
    ::EmptyClipboard();
    const int len = m_selectedText.GetLength();
    // The extra character holds the terminating zero that CF_UNICODETEXT requires.
    HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<SIZE_T>(len + 1) * sizeof(wchar_t));
    if (mem) {
        auto* p = static_cast<wchar_t*>(::GlobalLock(mem));
        std::memcpy(p, static_cast<const wchar_t*>(m_selectedText), static_cast<size_t>(len) * sizeof(wchar_t));
        p[len] = 0;
        ::GlobalUnlock(mem);
        // After a successful call the system owns the memory, so it is freed here only on failure.
        if (!::SetClipboardData(CF_UNICODETEXT, mem)) ::GlobalFree(mem);
    }
    ::CloseClipboard();
}

void CEditWnd::Paste() {
    if (!::IsClipboardFormatAvailable(CF_UNICODETEXT) || !::OpenClipboard(m_hWnd)) return;
    CString text;
    // The block belongs to the clipboard: it is copied and unlocked before the clipboard is
    // closed, and not freed.
    if (auto mem = static_cast<HGLOBAL>(::GetClipboardData(CF_UNICODETEXT))) {
        const auto* p = static_cast<const wchar_t*>(::GlobalLock(mem));
        const size_t cap = ::GlobalSize(mem) / sizeof(wchar_t);
        // The length is limited by the size of the block, so data without a terminating zero is
        // not read past its end.
        if (p) text = CString(std::wstring(p, wcsnlen(p, cap)).c_str());
        ::GlobalUnlock(mem);
    }
    ::CloseClipboard();
    // The caret sits at one end of the selection, so removal brings it to the start and the pasted
    // text takes the selection's place.
    if (m_selEnd > m_selStart) RemoveRange(m_selStart, m_selEnd);
    ClearSelection();
    InsertAt(text);
    ScrollToCaret();
}

void CEditWnd::Cut() {
    if (m_selEnd <= m_selStart) return;
    Copy();
    const int length = m_selEnd - m_selStart;
    RemoveRange(m_selStart, m_selEnd);
    // Scrolls back by the length removed, from 12 to 7 for 5 characters, to bring earlier text
    // into view; ScrollToCaret then corrects this if the caret would be outside.
    m_firstVisible = std::max(0, m_firstVisible - length);
    ClearSelection();
    ScrollToCaret();
}

// Ctrl+C, Ctrl+V and Ctrl+X arrive as the control codes 3, 22 and 24. Copy returns early because
// it changes neither text nor caret; other codes below 32, such as Enter and Escape, are ignored.
void CEditWnd::OnChar(wchar_t ch) {
    switch (ch) {
    case 8:  // Backspace
        if (m_selEnd > m_selStart) {
            RemoveRange(m_selStart, m_selEnd);
        } else {
            const int prev = PrevUnit(m_caretIndex);
            RemoveRange(prev, m_caretIndex);
            // Scrolls back by one unit, from 5 to 4 for example, so that deleting at the left edge
            // keeps showing the text before the caret.
            m_firstVisible = std::min(m_firstVisible, PrevUnit(m_firstVisible));
        }
        ClearSelection();
        ScrollToCaret();
        break;
    case 3: Copy(); return;
    case 22: Paste(); break;
    case 24: Cut(); break;
    default:
        if (ch < 32) return;
        const wchar_t one[2] = {ch, 0};
        const CString unit(one);
        if (m_selEnd > m_selStart) RemoveRange(m_selStart, m_selEnd);
        ClearSelection();
        InsertAt(unit);
        ScrollToCaret();
        break;
    }
    // The old anchor may point past the shortened text, so the next Shift move has to start from
    // the new caret.
    m_anchor = -1;
    PlaceCaret();
    Invalidate();
}

// ---- drop-downs ----------------------------------------------------------------------------------
void CEditWnd::OpenDropDown() {
    if (m_dropKind == kDropList && m_list) {
        // A visible list is closed instead of opened again.
        if (m_list->GetSafeHwnd() && m_list->IsWindowVisible()) {
            m_list->Hide();
            return;
        }
        m_list->ShowBelow(this);
    } else if (m_dropKind == kDropCalendar && m_calendar) {
        // Must be set before ShowBelow, which builds the month shown from this date.
        m_calendar->m_date = &m_date;
        m_calendar->ShowBelow(this);
    }
}

// Follows a text replaced by a drop-down: the view returns to the start, and caret and selection
// from the old text are made valid for the new one.
void CEditWnd::Changed() {
    m_firstVisible = 0;
    m_caretIndex = std::min(m_caretIndex, m_text.GetLength());
    ClearSelection();
    PlaceCaret();
    Invalidate();
}

// ---- painting ------------------------------------------------------------------------------------
void CEditWnd::Paint() {
    // Everything is drawn into a bitmap and copied to the screen in one go, which avoids flicker
    // together with the WM_ERASEBKGND answer.
    CPaintDC paint(this);
    const int w = m_client.Width(), h = m_client.Height();
    CDC dc;
    dc.CreateCompatibleDC(&paint);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&paint, w, h);
    CBitmap* oldBitmap = dc.SelectObject(&bitmap);
    dc.BitBlt(0, 0, w, h, &paint, 0, 0, SRCCOPY);  // the screen under the field

    const bool grey =
        (Editable() && m_focused) || (m_readOnly && m_dropKind != kDropList && m_dropKind != kDropCalendar);
    kdx::manager::DrawFieldFrame(dc.m_hDC, m_client, kdx::manager::FieldFrameColour(m_focused, m_hover),
                                 grey ? kFillGrey : RGB(255, 255, 255));

    CFont* oldFont = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    // The scroll position may lie past the end of a shortened text, and the pointer below must
    // stay within the string.
    const int first = std::min(m_firstVisible, m_text.GetLength());
    dc.TextOut(m_textX, m_textY, static_cast<const wchar_t*>(m_text) + first, m_text.GetLength() - first);

    if (m_selEnd > m_selStart && m_selEnd > m_firstVisible) {
        // A selection that starts left of the view is drawn from the first visible character: 2 to
        // 9 with the view at 4 is shaded from 4 to 9.
        const int x0 = PositionOf(std::max(m_selStart, m_firstVisible)), x1 = PositionOf(m_selEnd);
        if (x1 > x0) {
            CDC black;
            black.CreateCompatibleDC(&paint);
            CBitmap one;
            one.CreateCompatibleBitmap(&paint, 1, 1);
            CBitmap* oldOne = black.SelectObject(&one);
            black.SetPixel(0, 0, RGB(0, 0, 0));
            // One black pixel is stretched over the selection at an opacity of 100 out of 255,
            // about 39 percent, so the text beneath stays readable.
            BLENDFUNCTION blend{AC_SRC_OVER, 0, 100, 0};
            dc.AlphaBlend(x0, m_textY, x1 - x0, m_metrics.tmHeight, &black, 0, 0, 1, 1, blend);
            black.SelectObject(oldOne);
        }
    }

    if (m_dropKind == kDropList || m_dropKind == kDropCalendar) {
        const CRect square(w - h, 1, w - 1, h - 1);
        dc.FillSolidRect(&square, kDropSquare);
        if (!m_arrow.IsEmpty())
            m_arrow.Draw(dc.m_hDC, square.left + (square.Width() - m_arrow.GetWidth()) / 2,
                         square.top + (square.Height() - m_arrow.GetHeight()) / 2, 0, 0);
    }
    paint.BitBlt(0, 0, w, h, &dc, 0, 0, SRCCOPY);
    // The bitmap is destroyed before the DC, and GDI does not delete a bitmap that is still
    // selected, so the old objects go back first.
    dc.SelectObject(oldFont);
    dc.SelectObject(oldBitmap);
}

// ---- messages ------------------------------------------------------------------------------------
BOOL CEditWnd::PreTranslateMessage(MSG* msg) {
    if (msg->hwnd == m_hWnd && msg->message == WM_KEYDOWN && Editable()) {
        if (OnKey(static_cast<UINT>(msg->wParam))) return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

LRESULT CEditWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        // The base class handles creation first; measuring then fills in the metrics that the
        // caret and the painting rely on.
        const LRESULT r = CWnd::WindowProc(message, wParam, lParam);
        Measure();
        return r;
    }
    case WM_SIZE:
        Measure();
        PlaceCaret();
        return 0;
    // Asks the dialog to pass characters on as WM_CHAR and not to treat them as its own shortcuts.
    case WM_GETDLGCODE: return CWnd::WindowProc(message, wParam, lParam) | DLGC_WANTCHARS;
    case WM_CONTEXTMENU: return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(); return 0;
    case WM_SETFOCUS:
        if (Editable()) {
            ::CreateCaret(m_hWnd, nullptr, ::GetSystemMetrics(SM_CXBORDER), m_metrics.tmHeight);
            // Set before PlaceCaret, which moves the system caret only for a focused field.
            m_focused = 1;
            PlaceCaret();
            ::ShowCaret(m_hWnd);
            Invalidate();
        }
        return 0;
    case WM_KILLFOCUS:
        if (Editable()) {
            ::HideCaret(m_hWnd);
            ::DestroyCaret();
            m_focused = 0;
            Invalidate();
        }
        return 0;
    case WM_LBUTTONDOWN: {
        const CPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        m_pressed = 1;
        // A field that cannot be edited acts as one large button: a press anywhere on it opens the
        // drop-down.
        if (!Editable()) {
            OpenDropDown();
            return 0;
        }
        SetFocus();
        // Keeps the mouse moves coming when the drag leaves the field, and the button release too.
        SetCapture();
        m_pressPoint = p;
        m_caretIndex = IndexAt(p.x);
        ClearSelection();
        m_anchor = m_caretIndex;
        PlaceCaret();
        Invalidate();
        return 0;
    }
    case WM_MOUSEMOVE: {
        kdx::manager::TrackFieldHover(m_hWnd, m_hover);
        if (m_pressed && Editable()) {
            const int x = GET_X_LPARAM(lParam);
            // Both ends are worked out from pixels at the same scroll position, since dragging
            // does not scroll. The caret follows the moving end, which may lie before the pressed
            // one.
            const int from = IndexAt(m_pressPoint.x), to = IndexAt(x);
            SetSelection(from, to);
            m_caretIndex = std::clamp(to, 0, m_text.GetLength());
            PlaceCaret();
            Invalidate();
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        m_hover = 0;
        Invalidate();
        return 0;
    case WM_LBUTTONUP:
        m_pressed = 0;
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
        return 0;
    case WM_CHAR:
        if (Editable()) OnChar(static_cast<wchar_t>(wParam));
        return 0;
    case WM_EDITWND_CHANGED: {
        const int row = static_cast<int>(wParam);
        // A row outside the list gives an empty text.
        m_text = (m_list && row >= 0 && row < static_cast<int>(m_list->m_rows.size()))
                     ? m_list->m_rows[static_cast<size_t>(row)]
                     : CString();
        Changed();
        // Posted, so the parent acts after the list's click has been dealt with. It carries no
        // row.
        if (CWnd* parent = GetParent()) parent->PostMessage(WM_EDITWND_CHANGED, 0, 0);
        return 0;
    }
    case WM_EDITWND_DATE_CHANGED:
        // The calendar has already stored the day in m_date; 5 March 2024 becomes 2024/03/05.
        m_text.Format(L"%04d/%02d/%02d", m_date.wYear, m_date.wMonth, m_date.wDay);
        Changed();
        return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}
