// "SysDateTimePick32": a date or time shown in its picture's fields, the
// chosen field changed by arrow keys, typed digits or the spin buttons, and
// (for dates) a month calendar that drops down. Every change by the user is
// reported with DTN_DATETIMECHANGE; DTM_SETSYSTEMTIME reports nothing.
//
// Sections: state / geometry / painting / changes / the drop-down /
//           mouse and keys / messages / window procedure
#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/ui/src/controls/builtin_classes.h"
#include "platform/ui/src/controls/cc_util.h"
#include "platform/ui/src/controls/control_util.h"
#include "platform/ui/src/controls/date_format.h"
#include "platform/ui/src/controls/list_paint.h"
#include "platform/ui/src/controls/monthcal_internal.h"
#include "platform/ui/src/paint/scroll_bar_draw.h"

namespace kdx::ui {
namespace {

// ---- state -------------------------------------------------------------------------------------
constexpr int kMaxPicture = 128;

// One per window, held in its extra bytes from WM_NCCREATE to WM_NCDESTROY. A notification can
// lead the parent to destroy the window and so free this object, hence the Alive checks after
// calls that report something.
struct Picker {
    HWND hwnd = nullptr;
    // Keeps its value while `none` is set, so ticking the box again brings the same date back.
    SYSTEMTIME st{};
    bool none = false;  // DTS_SHOWNONE box unticked
    std::vector<dt::Field> fields;
    bool ownPicture = false;  // DTM_SETFORMAT gave one
    // An index into `fields`, so it has to be chosen anew whenever the picture changes; -1 when
    // the picture has nothing to edit.
    int field = -1;           // the chosen field (an editable one)
    std::wstring typed;       // digits typed into it so far
    // GDTR_MIN and GDTR_MAX tell which entries of `range` count; an entry without its flag is
    // stored but not applied.
    DWORD rangeFlags = 0;
    SYSTEMTIME range[2]{};
    HWND calendar = nullptr;
    HFONT font = nullptr, calendarFont = nullptr;
    COLORREF calendarColors[6] = {CLR_DEFAULT, CLR_DEFAULT, CLR_DEFAULT, CLR_DEFAULT, CLR_DEFAULT, CLR_DEFAULT};
    bool focused = false;
    int spinPressed = 0;  // +1 / -1 while a spin button is held
};

Picker* Get(HWND h) { return ctl::StateOf<Picker>(h); }
// Takes the handle separately because p may already be freed; the pointer is only compared, not
// read.
bool Alive(HWND h, const Picker* p) { return IsWindow(h) && Get(h) == p; }
DWORD Style(const Picker& p) { return static_cast<DWORD>(GetWindowLongPtrW(p.hwnd, GWL_STYLE)); }
// Pickers with spin buttons have no calendar: this decides the layout, the painting and whether
// OpenCalendar does anything.
bool Spin(const Picker& p) { return (Style(p) & DTS_UPDOWN) || (Style(p) & DTS_TIMEFORMAT) == DTS_TIMEFORMAT; }

int FirstEditable(const Picker& p) {
    for (size_t i = 0; i < p.fields.size(); ++i)
        if (p.fields[i].Editable()) return static_cast<int>(i);
    return -1;
}

// Gives back `from` when no editable field lies that way, so Left on the first field and Right on
// the last stay where they are.
int NextEditable(const Picker& p, int from, int dir) {
    for (int i = from + dir; i >= 0 && i < static_cast<int>(p.fields.size()); i += dir)
        if (p.fields[static_cast<size_t>(i)].Editable()) return i;
    return from;
}

// The old field index and half-typed digits belong to the old picture, so both are reset once the
// new fields are in place.
void SetPicture(Picker& p, const std::wstring& picture) {
    p.fields = dt::Parse(picture);
    p.field = FirstEditable(p);
    p.typed.clear();
}

// Limits compare with their time of day too: a maximum at 00:00 turns 15:00 of the same day into
// 00:00. The maximum is tested last and wins if the two limits cross.
SYSTEMTIME Clamped(const Picker& p, SYSTEMTIME st) {
    if ((p.rangeFlags & GDTR_MIN) && dt::Compare(st, p.range[0]) < 0) st = p.range[0];
    if ((p.rangeFlags & GDTR_MAX) && dt::Compare(st, p.range[1]) > 0) st = p.range[1];
    return dt::Normalised(st);
}

// ---- geometry -------------------------------------------------------------------------------------
struct Layout {
    RECT check{}, text{}, button{}, spinUp{}, spinDown{};
};

// Worked out afresh from the client area and style on each call. Painting and mouse hits both use
// it, so what is clicked is what was drawn.
Layout LayoutOf(const Picker& p) {
    Layout l;
    RECT c;
    GetClientRect(p.hwnd, &c);
    int left = 2;
    if (Style(p) & DTS_SHOWNONE) {
        const int y = (c.bottom - ctl::kCheckBoxSize) / 2;
        l.check = RECT{2, y, 2 + ctl::kCheckBoxSize, y + ctl::kCheckBoxSize};
        left = l.check.right + 4;
    }
    const int bw = GetSystemMetrics(SM_CXVSCROLL);
    l.button = RECT{c.right - bw, 0, c.right, c.bottom};
    if (Spin(p)) {
        // The halves meet without a gap, and an odd height leaves the extra pixel to the lower
        // button: 21 high gives 0..10 and 10..21.
        l.spinUp = RECT{l.button.left, 0, l.button.right, c.bottom / 2};
        l.spinDown = RECT{l.button.left, c.bottom / 2, l.button.right, c.bottom};
    }
    l.text = RECT{left, 0, l.button.left - 2, c.bottom};
    return l;
}

// Each field's left and right in the text area.
std::vector<std::pair<int, int>> FieldSpans(const Picker& p, HDC dc, const RECT& text) {
    std::vector<std::pair<int, int>> spans;
    int x = text.left + 1;
    for (const auto& f : p.fields) {
        // Widths come from the current text, so later fields shift when 9 becomes 10. The
        // control's font must already be selected into dc, and the spans keep the order of
        // p.fields.
        const int w = cc::TextWidth(dc, dt::Text(f, p.st));
        spans.emplace_back(x, x + w);
        x += w;
    }
    return spans;
}

// ---- painting ----------------------------------------------------------------------------------
void Paint(Picker& p) {
    ctl::BufferedPaint bp(p.hwnd);
    HDC dc = bp.dc();
    const bool enabled = IsWindowEnabled(p.hwnd) != FALSE;
    ctl::FillColor(dc, bp.client(), GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    // Selected before FieldSpans, which measures with whatever font the DC holds.
    HGDIOBJ old = SelectObject(dc, cc::FontFor(p.font, GetParent(p.hwnd)));
    SetBkMode(dc, TRANSPARENT);
    const Layout l = LayoutOf(p);
    if (Style(p) & DTS_SHOWNONE)
        ctl::DrawCheckBox(dc, l.check, p.none ? BST_UNCHECKED : BST_CHECKED, !enabled, enabled);
    const auto spans = FieldSpans(p, dc, l.text);
    const bool grey = !enabled || p.none;
    for (size_t i = 0; i < p.fields.size(); ++i) {
        RECT r{spans[i].first, l.text.top + 2, spans[i].second, l.text.bottom - 2};
        // The highlight needs both the focus and a ticked date; with the box unticked the fields
        // are drawn grey and StepField and TypeDigit refuse to change them.
        const bool chosen = p.focused && !p.none && static_cast<int>(i) == p.field;
        if (chosen) ctl::FillColor(dc, r, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(chosen ? COLOR_HIGHLIGHTTEXT : grey ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
        const std::wstring text = dt::Text(p.fields[i], p.st);
        RECT t{r.left, l.text.top, r.right + 1, l.text.bottom};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    if (Spin(p)) {
        scroll::ButtonFace(dc, l.spinUp, p.spinPressed > 0);
        scroll::Triangle(dc, l.spinUp, scroll::Arrow::Up, p.spinPressed > 0 ? 1 : 0, enabled);
        scroll::ButtonFace(dc, l.spinDown, p.spinPressed < 0);
        scroll::Triangle(dc, l.spinDown, scroll::Arrow::Down, p.spinPressed < 0 ? 1 : 0, enabled);
    } else {
        lists::DrawDropButton(dc, l.button, p.calendar != nullptr, enabled);
    }
    // The font is taken out again before bp goes out of scope and ends the painting.
    SelectObject(dc, old);
}

// ---- changes -------------------------------------------------------------------------------------
// A change by the user: shown and reported.
void Changed(Picker& p) {
    // Repainting is asked for before the parent is told, since the parent may destroy the picker
    // while handling the message. Callers must check Alive before touching p again.
    InvalidateRect(p.hwnd, nullptr, FALSE);
    NMDATETIMECHANGE nm{};
    nm.dwFlags = p.none ? GDT_NONE : GDT_VALID;
    nm.st = p.st;
    cc::Notify(p.hwnd, DTN_DATETIMECHANGE, &nm.nmhdr);
}

void StepField(Picker& p, int delta) {
    if (p.none || p.field < 0) return;
    p.typed.clear();
    // The step is limited afterwards, so at a limit nothing changes and nothing is reported: with
    // a maximum of 10 May, Up on the day gives 11, is brought back to 10, and the function
    // returns.
    const SYSTEMTIME next = Clamped(p, dt::Step(p.st, p.fields[static_cast<size_t>(p.field)].kind, delta));
    if (dt::Compare(next, p.st) == 0) return;
    p.st = next;
    Changed(p);
}

// The largest value a field takes, as typed.
int MaxTyped(dt::Kind kind) {
    switch (kind) {
    case dt::Kind::Day: return 31;
    case dt::Kind::Month: return 12;
    case dt::Kind::Hour12: return 12;
    case dt::Kind::Hour24: return 23;
    // Serves the two-digit year; a four-digit year counts as full by its length.
    case dt::Kind::Year: return 99;
    default: return 59;
    }
}

// A digit typed into the chosen field: the digits so far are the field's
// value; a full field moves on to the next one.
void TypeDigit(Picker& p, wchar_t ch) {
    if (p.none || p.field < 0) return;
    const dt::Field f = p.fields[static_cast<size_t>(p.field)];
    if (f.kind == dt::Kind::AmPm || f.kind == dt::Kind::MonthName) return;
    const size_t room = f.kind == dt::Kind::Year && f.width >= 4 ? 4 : 2;
    p.typed.push_back(ch);
    if (p.typed.size() > room) p.typed = std::wstring(1, ch);
    // OnChar lets only 0 to 9 through and at most four digits are kept, so the conversion can
    // neither fail nor overflow.
    const int value = std::stoi(p.typed);
    // A four-digit year is taken when complete; the other fields at once.
    if (room == 4 && p.typed.size() < 4) {
        InvalidateRect(p.hwnd, nullptr, FALSE);
        return;
    }
    SYSTEMTIME next = p.st;
    // When the digits together are out of range, the new digit starts over alone. In a month field
    // 1 then 5 makes 15, which is refused, so the month becomes 5.
    if (!dt::Set(&next, f.kind, value, f.width)) {
        p.typed = std::wstring(1, ch);
        if (!dt::Set(&next, f.kind, ch - L'0', f.width)) {
            // A lone 0 for a day or month fails both times and is dropped, so typing 05 still ends
            // in 5.
            p.typed.clear();
            return;
        }
    }
    next = Clamped(p, next);
    // A field is also full when no further digit could fit. In a day field 4 moves on at once, as
    // 40 is above 31, while 3 waits for a possible 30 or 31.
    const bool full = p.typed.size() >= room || std::stoi(p.typed) * 10 > MaxTyped(f.kind);
    const HWND h = p.hwnd;
    if (dt::Compare(next, p.st) != 0) {
        p.st = next;
        Changed(p);
        if (!Alive(h, &p)) return;
    }
    if (full) {
        p.typed.clear();
        p.field = NextEditable(p, p.field, 1);
        InvalidateRect(h, nullptr, FALSE);
    }
}

// ---- the drop-down --------------------------------------------------------------------------------
void CloseCalendar(Picker& p) {
    if (!p.calendar) return;
    HWND cal = p.calendar;
    // Cleared before the window is destroyed, so a nested call made meanwhile finds nothing to
    // close and DTN_CLOSEUP goes out once.
    p.calendar = nullptr;
    if (GetCapture() == cal) ReleaseCapture();
    DestroyWindow(cal);
    InvalidateRect(p.hwnd, nullptr, FALSE);
    // Comes last because the parent may destroy the picker here; callers that go on using p check
    // Alive first.
    cc::NotifyCode(p.hwnd, DTN_CLOSEUP);
}

void OpenCalendar(Picker& p) {
    if (p.calendar || Spin(p) || !IsWindowEnabled(p.hwnd)) return;
    const HWND h = p.hwnd;
    // Sent before the calendar exists, so a range or calendar font the parent sets in answer is
    // still picked up below.
    cc::NotifyCode(h, DTN_DROPDOWN);
    if (!Alive(h, &p)) return;
    DropCalendarParams drop;
    drop.picker = h;
    // Created hidden at a token size, then measured and placed. It does not take activation, so
    // the focus stays with the picker and OnKeyDown hands the keys on.
    p.calendar = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, MONTHCAL_CLASSW, L"",
                                 WS_POPUP | WS_BORDER, 0, 0, 10, 10, h, nullptr, nullptr, &drop);
    if (!p.calendar) return;
    if (p.calendarFont) SendMessageW(p.calendar, WM_SETFONT, reinterpret_cast<WPARAM>(p.calendarFont), FALSE);
    if (p.rangeFlags) SendMessageW(p.calendar, MCM_SETRANGE, p.rangeFlags, reinterpret_cast<LPARAM>(p.range));
    SendMessageW(p.calendar, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&p.st));
    RECT need{};
    SendMessageW(p.calendar, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&need));
    RECT wr;
    GetWindowRect(h, &wr);
    // Two more pixels each way for the one-pixel border on both sides.
    const int w = need.right + 2, ht = need.bottom + 2;
    int x = wr.right - w, y = wr.bottom;
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // Opens above the picker when there is no room below it.
    if (y + ht > sh) y = wr.top - ht;
    // The inner max keeps the upper bound from going below 0, which std::clamp does not allow,
    // when the calendar is wider than the screen.
    x = std::clamp(x, 0, std::max(0, sw - w));
    SetWindowPos(p.calendar, HWND_TOPMOST, x, y, w, ht, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // With the capture, clicks outside the calendar reach it as well; CloseCalendar gives the
    // capture back.
    SetCapture(p.calendar);
    InvalidateRect(h, nullptr, FALSE);
}

// The calendar's choice becomes the picker's date (its time stays).
void TakeCalendarDate(Picker& p) {
    if (!p.calendar) return;
    SYSTEMTIME chosen{};
    // Read now, because CloseCalendar below destroys the window that holds the choice.
    SendMessageW(p.calendar, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&chosen));
    SYSTEMTIME next = p.st;
    next.wYear = chosen.wYear;
    next.wMonth = chosen.wMonth;
    next.wDay = chosen.wDay;
    next = Clamped(p, next);
    const HWND h = p.hwnd;
    // Picking the date already held is still a change if the box was unticked, since the picker
    // goes from no date to a date.
    const bool wasNone = p.none;
    // Closing first means the parent gets DTN_CLOSEUP before DTN_DATETIMECHANGE.
    CloseCalendar(p);
    if (!Alive(h, &p)) return;
    if (dt::Compare(next, p.st) == 0 && !wasNone) return;
    p.st = next;
    p.none = false;
    Changed(p);
}

// ---- mouse and keys -----------------------------------------------------------------------------------
void OnButtonDown(Picker& p, POINT pt) {
    const HWND h = p.hwnd;
    // A press while the calendar is down only closes it; it neither chooses a field nor opens the
    // calendar again.
    if (p.calendar) {
        CloseCalendar(p);
        return;
    }
    if (GetFocus() != h) {
        SetFocus(h);
        // Taking the focus sends NM_SETFOCUS to the parent, which may destroy the picker.
        if (!Alive(h, &p)) return;
    }
    const Layout l = LayoutOf(p);
    if ((Style(p) & DTS_SHOWNONE) && PtInRect(&l.check, pt)) {
        p.none = !p.none;
        Changed(p);
        return;
    }
    if (Spin(p) && (PtInRect(&l.spinUp, pt) || PtInRect(&l.spinDown, pt))) {
        // Set before the step so that the button is painted pressed; WM_LBUTTONUP clears it. One
        // press makes one step.
        p.spinPressed = PtInRect(&l.spinUp, pt) ? 1 : -1;
        StepField(p, p.spinPressed);
        if (Alive(h, &p)) InvalidateRect(h, nullptr, FALSE);
        return;
    }
    if (!Spin(p) && PtInRect(&l.button, pt)) {
        OpenCalendar(p);
        return;
    }
    HDC dc = GetDC(h);
    // Must be the font Paint uses, or the measured spans would not match the fields on screen.
    HGDIOBJ old = SelectObject(dc, cc::FontFor(p.font, GetParent(h)));
    const auto spans = FieldSpans(p, dc, l.text);
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    // Each span includes its left edge but not its right, so a point belongs to one field at most.
    // A click on fixed text or a weekday leaves the choice as it was.
    for (size_t i = 0; i < spans.size(); ++i)
        if (pt.x >= spans[i].first && pt.x < spans[i].second && p.fields[i].Editable()) {
            p.field = static_cast<int>(i);
            p.typed.clear();
        }
    InvalidateRect(h, nullptr, FALSE);
}

void OnKeyDown(Picker& p, UINT vk) {
    // GetKeyState sets the top bit for a key that is down, which makes the result negative.
    const bool alt = GetKeyState(VK_MENU) < 0;
    if (p.calendar) {
        if (vk == VK_ESCAPE || vk == VK_F4 || (alt && vk == VK_UP))
            CloseCalendar(p);
        else
            SendMessageW(p.calendar, WM_KEYDOWN, vk, 0);  // Enter there reports MCN_SELECT to us
        return;
    }
    switch (vk) {
    case VK_LEFT:
        p.field = NextEditable(p, p.field, -1);
        p.typed.clear();
        InvalidateRect(p.hwnd, nullptr, FALSE);
        return;
    case VK_RIGHT:
        p.field = NextEditable(p, p.field, 1);
        p.typed.clear();
        InvalidateRect(p.hwnd, nullptr, FALSE);
        return;
    case VK_HOME:
    case VK_END:
        p.field = vk == VK_HOME ? FirstEditable(p) : NextEditable(p, static_cast<int>(p.fields.size()), -1);
        p.typed.clear();
        InvalidateRect(p.hwnd, nullptr, FALSE);
        return;
    case VK_UP:
    case VK_DOWN:
        if (alt && vk == VK_DOWN) {
            OpenCalendar(p);
            return;
        }
        StepField(p, vk == VK_UP ? 1 : -1);
        return;
    case VK_PRIOR:
    case VK_NEXT: StepField(p, vk == VK_PRIOR ? 1 : -1); return;
    case VK_F4: OpenCalendar(p); return;
    case VK_SPACE:
        if (Style(p) & DTS_SHOWNONE) {
            p.none = !p.none;
            Changed(p);
        }
        return;
    default: return;
    }
}

void OnChar(Picker& p, wchar_t ch) {
    // While the calendar is down, characters must not edit the fields behind it.
    if (p.calendar) return;
    if (ch >= L'0' && ch <= L'9') {
        TypeDigit(p, ch);
        return;
    }
    if (p.field >= 0 && p.fields[static_cast<size_t>(p.field)].kind == dt::Kind::AmPm) {
        const wchar_t up = static_cast<wchar_t>(towupper(ch));
        // Steps only when the letter names the other half of the day: A at 15:00 gives 03:00, and
        // A at 03:00 does nothing. Other characters are swallowed, so a separator does not move on
        // from this field.
        if ((up == L'A' && p.st.wHour >= 12) || (up == L'P' && p.st.wHour < 12)) StepField(p, 1);
        return;
    }
    // A separator typed moves on, as the original does.
    if (ch == L'/' || ch == L'-' || ch == L':' || ch == L'.' || ch == L' ') {
        p.field = NextEditable(p, p.field, 1);
        p.typed.clear();
        InvalidateRect(p.hwnd, nullptr, FALSE);
    }
}

// ---- messages ----------------------------------------------------------------------------------------------
LRESULT PickerMessage(Picker& p, UINT m, WPARAM w, LPARAM l) {
    // Only messages whose lParam is a SYSTEMTIME pointer use this; for the others it is not
    // followed.
    auto* st = reinterpret_cast<SYSTEMTIME*>(l);
    switch (m) {
    case DTM_GETSYSTEMTIME:
        if (!st) return GDT_ERROR;
        if (p.none) return GDT_NONE;
        *st = p.st;
        return GDT_VALID;
    case DTM_SETSYSTEMTIME:
        if (w == static_cast<WPARAM>(GDT_NONE)) {
            // Without the check box the user could not get back from an empty picker, so the
            // request is refused.
            if (!(Style(p) & DTS_SHOWNONE)) return FALSE;
            p.none = true;
        } else {
            if (!st || !dt::Valid(*st)) return FALSE;
            // A valid date outside the range is moved to the nearest limit rather than refused.
            p.st = Clamped(p, *st);
            p.st.wMilliseconds = 0;
            p.none = false;
        }
        p.typed.clear();
        InvalidateRect(p.hwnd, nullptr, FALSE);
        return TRUE;
    case DTM_GETRANGE:
        if (st) {
            st[0] = p.range[0];
            st[1] = p.range[1];
        }
        return p.rangeFlags;
    case DTM_SETRANGE:
        if (!st) return FALSE;
        // Both checks run before anything is stored, so a refused call leaves the old range in
        // force. A limit whose flag is missing is not checked.
        if ((w & GDTR_MIN) && !dt::Valid(st[0])) return FALSE;
        if ((w & GDTR_MAX) && !dt::Valid(st[1])) return FALSE;
        p.rangeFlags = static_cast<DWORD>(w) & (GDTR_MIN | GDTR_MAX);
        p.range[0] = st[0];
        p.range[1] = st[1];
        // The current date is drawn into the new range at once, without telling the parent.
        p.st = Clamped(p, p.st);
        InvalidateRect(p.hwnd, nullptr, FALSE);
        return TRUE;
    case DTM_SETFORMATW: {
        const auto* picture = reinterpret_cast<LPCWSTR>(l);
        // Remembers whose picture is in use: WM_STYLECHANGED replaces only a default one. A null
        // pointer goes back to the default for the style.
        p.ownPicture = picture != nullptr;
        SetPicture(p, picture ? std::wstring(picture, wcsnlen(picture, kMaxPicture)) : dt::DefaultPicture(Style(p)));
        InvalidateRect(p.hwnd, nullptr, FALSE);
        return TRUE;
    }
    case DTM_GETMONTHCAL: return reinterpret_cast<LRESULT>(p.calendar);
    case DTM_CLOSEMONTHCAL: CloseCalendar(p); return 0;
    case DTM_SETMCCOLOR: {
        if (w >= 6) return static_cast<LRESULT>(CLR_INVALID);
        const COLORREF old = p.calendarColors[w];
        p.calendarColors[w] = static_cast<COLORREF>(l);
        return old;
    }
    case DTM_GETMCCOLOR: return w < 6 ? p.calendarColors[w] : static_cast<COLORREF>(CLR_INVALID);
    // The handle is only kept, not deleted here, and is applied the next time the calendar opens.
    case DTM_SETMCFONT: p.calendarFont = reinterpret_cast<HFONT>(w); return 0;
    case DTM_GETMCFONT: return reinterpret_cast<LRESULT>(p.calendarFont);
    default: return 0;
    }
}

LRESULT CALLBACK PickerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        Picker* p = ctl::MakeState<Picker>(h);
        p->hwnd = h;
        GetLocalTime(&p->st);
        p->st.wMilliseconds = 0;
        // The style is read from the creation data to choose the first picture.
        SetPicture(*p, dt::DefaultPicture(static_cast<DWORD>(reinterpret_cast<const CREATESTRUCTW*>(l)->style)));
        return DefWindowProcW(h, m, w, l);
    }
    Picker* p = Get(h);
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, and the slot is null
    // again after WM_NCDESTROY.
    if (!p) return DefWindowProcW(h, m, w, l);
    if (m >= DTM_FIRST && m <= DTM_SETFORMATW) return PickerMessage(*p, m, w, l);
    // WM_SETTEXT is kept from the common handling because the text here is made from the date; it
    // is refused further down.
    if (LRESULT r = 0; m != WM_SETTEXT && ctl::CommonMessage(h, m, w, l, &p->font, &r)) return r;
    switch (m) {
    case WM_NCDESTROY:
        // The calendar is owned by this window, so the system may have destroyed it already.
        if (p->calendar && IsWindow(p->calendar)) DestroyWindow(p->calendar);
        ctl::FreeState<Picker>(h);
        return DefWindowProcW(h, m, w, l);
    case WM_STYLECHANGED:
        if (!p->ownPicture) SetPicture(*p, dt::DefaultPicture(Style(*p)));
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_PAINT: Paint(*p); return 0;
    case WM_ENABLE:
        // A disabled picker must not keep a calendar open that could still change its date.
        if (!w) CloseCalendar(*p);
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_SETFOCUS:
        p->focused = true;
        InvalidateRect(h, nullptr, FALSE);
        cc::NotifyCode(h, NM_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        p->focused = false;
        p->typed.clear();
        CloseCalendar(*p);
        if (!Alive(h, p)) return 0;
        InvalidateRect(h, nullptr, FALSE);
        cc::NotifyCode(h, NM_KILLFOCUS);
        return 0;
    case WM_GETDLGCODE:
        // While the calendar is down, Enter and Escape are its, not the dialog's.
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (p->calendar ? DLGC_WANTALLKEYS : 0);
    case WM_LBUTTONDOWN:
    // The class asks for double clicks, so the second of two quick clicks arrives as one and must
    // count as a press, or fast clicking on a spin button would lose steps.
    case WM_LBUTTONDBLCLK: OnButtonDown(*p, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}); return 0;
    case WM_LBUTTONUP:
        if (p->spinPressed) {
            p->spinPressed = 0;
            InvalidateRect(h, nullptr, FALSE);
        }
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // With Alt held only the up and down arrows are taken; the rest, such as Alt+F4, keep
        // their system meaning.
        if (m == WM_SYSKEYDOWN && !(w == VK_DOWN || w == VK_UP)) return DefWindowProcW(h, m, w, l);
        OnKeyDown(*p, static_cast<UINT>(w));
        return 0;
    case WM_CHAR: OnChar(*p, static_cast<wchar_t>(w)); return 0;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(l);
        if (hdr && hdr->hwndFrom == p->calendar && hdr->code == MCN_SELECT) TakeCalendarDate(*p);
        return 0;
    }
    case WM_GETTEXT: {
        const std::wstring text = p->none ? std::wstring() : dt::Format(p->fields, p->st);
        cc::CopyText(text, reinterpret_cast<LPWSTR>(l), static_cast<int>(w));
        // Counts the characters that fit without the terminator: nine characters into a buffer of
        // 5 gives 4, and a size of 0 gives 0.
        return static_cast<LRESULT>(std::min<size_t>(text.size(), w ? w - 1 : 0));
    }
    case WM_GETTEXTLENGTH: return p->none ? 0 : static_cast<LRESULT>(dt::Format(p->fields, p->st).size());
    case WM_SETTEXT: return FALSE;
    default: return DefWindowProcW(h, m, w, l);
    }
}

void RegisterPicker() {
    // The extra bytes hold the Picker pointer that MakeState stores.
    RegisterBuiltinWindowClass(DATETIMEPICK_CLASSW, PickerProc, CS_DBLCLKS, ctl::kStateExtra, nullptr);
}

}  // namespace
}  // namespace kdx::ui

KDX_BUILTIN_CLASS(DateTimePick, DATETIMEPICK_CLASSW, kdx::ui::RegisterPicker);
