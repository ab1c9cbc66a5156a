// "Edit", single- and multi-line: typing with the limit, number-only, case
// and password rules; caret, selection by keys and mouse, scrolling to the
// caret (sideways; by lines when multi-line, with word wrap unless
// ES_AUTOHSCROLL), the clipboard and undo; EN_* notifications and the EM_*
// messages.
//
// Sections: state / geometry / changes / painting / keys and characters /
//           mouse / messages / class
#include <algorithm>
#include <cwctype>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/src/controls/builtin_classes.h"
#include "platform/ui/src/controls/control_util.h"
#include "platform/ui/src/controls/edit_buffer.h"
#include "platform/ui/src/controls/list_paint.h"

namespace kdx::ui {
namespace {

using namespace ctl;

// ---- state ------------------------------------------------------------------------------------
struct EditState {
    // Positions everywhere in this code are indices into buf.text(), counted in wchar_t, with both
    // characters of a line break included. The rest of the struct is view and input state.
    EditBuffer buf;
    // Kept as handed over by WM_SETFONT and not deleted here, so the sender still owns it. While
    // it is null, FontOr supplies the font for measuring and painting.
    HFONT font = nullptr;
    wchar_t password = L'*';
    bool modified = false;
    // Guards PlaceCaret: the system caret is shared by the windows of a thread, so an edit without
    // the focus must leave it alone.
    bool focused = false;
    bool tracking = false;  // selecting with the mouse
    int scroll = 0;         // pixels of text scrolled out at the left
    // May lie past the last line after the text has shrunk; Measure clamps its own copy and
    // ScrollView writes a valid value back.
    size_t firstLine = 0;   // multi-line: the line at the top
    bool thumb = false;     // dragging the scroll bar's thumb
    // Taken at y 50 on a thumb whose top is 42, this is 8; a later move to y 60 then asks for a
    // thumb top of 52, so the thumb doesn't jump to the pointer.
    int thumbGrab = 0;      // where in the thumb it was taken
};

constexpr int kMargin = 2;

// Read from the window at each use, with no copy in EditState, so a style changed by SetStyleBit
// takes effect at the next call.
DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)); }
bool Multi(HWND h) { return (StyleOf(h) & ES_MULTILINE) != 0; }

// What is drawn: the text, or one password character per character (a
// single-line edit only, as on the original).
std::wstring Shown(HWND h, const EditState& s) {
    // The mask test needs ES_PASSWORD set and ES_MULTILINE clear. The masked string is as long as
    // the text, so one index fits both.
    if ((StyleOf(h) & (ES_PASSWORD | ES_MULTILINE)) == ES_PASSWORD && s.password)
        return std::wstring(s.buf.text().size(), s.password);
    return s.buf.text();
}

// ---- geometry ------------------------------------------------------------------------------------
// Text is set without kerning, so a piece is as wide as its characters:
// x[i] is the width of everything before character i (line breaks count 0).
struct Line {
    // A wrapped line ends where the next one starts; a hard line ends one or two characters before
    // the next start, depending on its break.
    size_t start, end;  // end: before the line break
};

// A snapshot of the text, style, scroll position and client size. Nothing caches it, so after a
// change to any of these call Measure again before using positions. Measure leaves at least one
// entry in lines, which the methods rely on.
struct Layout {
    // One entry longer than the text. With a 7, b 8 and c 6 wide, "ab\r\nc" gives 0, 7, 15, 15,
    // 15, 21.
    std::vector<int> x;
    std::vector<Line> lines;
    int lineHeight = 1;
    RECT area{};             // the formatting rectangle
    int top = 0;             // client y of the first shown line
    size_t first = 0;        // first shown line
    // Includes the alignment and the sideways scroll, so it can be negative.
    std::vector<int> lineX;  // client x of each line's start

    int width(size_t a, size_t b) const { return x[b] - x[a]; }
    size_t LineOf(size_t i) const {
        size_t k = 0;
        for (size_t n = 0; n < lines.size(); ++n)
            if (lines[n].start <= i) k = n;
        return k;
    }
    POINT PointOf(size_t i) const {
        const size_t k = LineOf(i);
        // An index inside a line break is placed at the end of the visible text of its line.
        const size_t at = std::min(i, lines[k].end);
        return POINT{lineX[k] + width(lines[k].start, at), top + static_cast<int>(k - first) * lineHeight};
    }
    // Counts whole lines: a height of 50 with lines of 16 gives 3. The minimum of 1 keeps paging
    // and scrolling moving in a very low window.
    int VisibleLines() const { return std::max(1, static_cast<int>((area.bottom - area.top) / lineHeight)); }
};

// Breaks hard lines at the width: after the last blank that fits, else
// after the last character that fits (at least one per line).
void Wrap(const std::wstring& t, const std::vector<int>& x, size_t s, size_t e, int width, std::vector<Line>* out) {
    // With five characters of 10 each and a width of 35, "ab cd" becomes {0,3} and {3,5}: three
    // characters fit, and the third is the blank to break after.
    size_t start = s;
    while (x[e] - x[start] > width) {
        // Starting one past start puts a character on the line even if it is wider than the width;
        // otherwise the outer loop would not advance. The width must not be negative, which
        // Measure ensures.
        size_t fit = start + 1;
        while (fit < e && x[fit + 1] - x[start] <= width) ++fit;
        // Walks back from the last fitting position to just after a blank, so the blank stays on
        // the line it ends.
        size_t brk = fit;
        while (brk > start && t[brk - 1] != L' ') --brk;
        // No blank was found, so the word itself is split: "abcdef" at 10 per character and a
        // width of 35 gives {0,3} and {3,6}.
        if (brk == start) brk = fit;
        out->push_back(Line{start, brk});
        start = brk;
    }
    // The rest is pushed even when it is empty, so an empty hard line still takes up a row.
    out->push_back(Line{start, e});
}

// Walks the whole text on each call, so its cost grows with the length. It changes nothing in the
// state: an outdated firstLine is clamped in the result alone.
Layout Measure(HWND h, const EditState& s) {
    Layout l;
    const std::wstring shown = Shown(h, s);
    const DWORD style = StyleOf(h);
    const bool multi = (style & ES_MULTILINE) != 0;
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, FontOr(s.font));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // CharAt and VisibleLines divide by this, so it must not be 0.
    l.lineHeight = std::max<int>(1, tm.tmHeight);
    l.x.reserve(shown.size() + 1);
    l.x.push_back(0);
    // Each distinct character is measured once (long texts repeat few).
    std::unordered_map<wchar_t, int> widths;
    int at = 0;
    for (wchar_t c : shown) {
        // Break characters add no width but still get an entry below, which keeps x in step with
        // the text.
        if (c != L'\r' && c != L'\n') {
            auto it = widths.find(c);
            if (it == widths.end()) {
                SIZE sz{};
                GetTextExtentPoint32W(dc, &c, 1, &sz);
                it = widths.emplace(c, sz.cx).first;
            }
            at += it->second;
        }
        l.x.push_back(at);
    }
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    RECT client;
    GetClientRect(h, &client);
    // The maximum keeps right from falling below left: a client 3 wide gives 2 and 2, a width of 0
    // rather than a negative one.
    l.area = RECT{kMargin, multi ? 1 : 0, std::max<LONG>(kMargin, client.right - kMargin), client.bottom};
    const int width = l.area.right - l.area.left;
    if (!multi) {
        l.lines.push_back(Line{0, shown.size()});
        // Centres the single line: a client height of 24 and a line of 16 give 4. If the line is
        // taller than the client it starts at 0 and is cut off at the bottom.
        l.top = std::max<int>(0, (client.bottom - l.lineHeight) / 2);
    } else {
        // Hard lines end at "\r\n" (a lone "\n" too); without ES_AUTOHSCROLL words wrap.
        const bool wrap = !(style & ES_AUTOHSCROLL);
        size_t s0 = 0;
        // The loop runs one step past the text so that the last line is closed too. "a\r\n" gives
        // {0,1} and the empty {3,3}, and an empty text gives {0,0}.
        for (size_t i = 0; i <= shown.size(); ++i) {
            const bool end = i == shown.size();
            if (!end && shown[i] != L'\n') continue;
            // Testing i > s0 first keeps the look back inside the current line, and inside the
            // string when i is 0.
            const size_t e = (i > s0 && shown[i - 1] == L'\r') ? i - 1 : i;
            if (wrap)
                Wrap(shown, l.x, s0, e, width, &l.lines);
            else
                l.lines.push_back(Line{s0, e});
            s0 = i + 1;
        }
        l.first = std::min(s.firstLine, l.lines.size() - 1);
        l.top = l.area.top;
    }
    for (const Line& line : l.lines) {
        const int w = l.width(line.start, line.end);
        int align = 0;
        // Only a line narrower than the area is aligned: with a width of 96, a line of 40 is moved
        // by 28 when centred and by 56 when right-aligned. A wider line starts at the left, so
        // scrolling can reach all of it.
        if (w < width) {
            if (style & ES_CENTER)
                align = (width - w) / 2;
            else if (style & ES_RIGHT)
                align = width - w;
        }
        l.lineX.push_back(l.area.left + align - s.scroll);
    }
    return l;
}

size_t CharAt(const Layout& l, POINT p) {
    long long row = static_cast<long long>(l.first) + (p.y - l.top) / l.lineHeight;
    // Division rounds towards zero, so a point just above the top would otherwise count as the
    // first shown line. Each point above the view gives the line before it, which lets a drag or
    // the Up key scroll back.
    if (p.y < l.top) row = static_cast<long long>(l.first) - 1;
    const size_t k = static_cast<size_t>(std::clamp<long long>(row, 0, static_cast<long long>(l.lines.size()) - 1));
    const Line& line = l.lines[k];
    const int x = p.x - l.lineX[k];
    // The border between two positions is the middle of a character: for one that spans 10 to 20,
    // x 14 gives the position before it and x 15 the one after it.
    for (size_t i = line.start; i < line.end; ++i)
        if (x < (l.width(line.start, i) + l.width(line.start, i + 1)) / 2) return i;
    return line.end;
}

// Keeps the caret inside the formatting rectangle (sideways by a quarter of
// the width at a time, as the original does).
bool ScrollView(HWND h, EditState& s) {
    // Returns true only when the top line changed, which is what EN_VSCROLL reports; sideways
    // scrolling just repaints. The layout stays usable after firstLine is updated, since the
    // sideways part reads widths alone.
    Layout l = Measure(h, s);
    bool moved = false, vertical = false;
    if (Multi(h)) {
        const size_t k = l.LineOf(s.buf.caret());
        const auto visible = static_cast<size_t>(l.VisibleLines());
        size_t first = std::min(s.firstLine, l.lines.size() - 1);
        if (k < first)
            first = k;
        else if (k >= first + visible)
            first = k - visible + 1;
        if (first != s.firstLine) {
            s.firstLine = first;
            moved = vertical = true;
        }
    }
    const size_t k = l.LineOf(s.buf.caret());
    const int width = l.area.right - l.area.left;
    int total = 0;
    // Takes the widest of all lines, not just the shown ones, so the scroll range stays the same
    // while the view moves up and down.
    for (const Line& line : l.lines) total = std::max(total, l.width(line.start, line.end));
    const int caret = l.width(l.lines[k].start, std::min(s.buf.caret(), l.lines[k].end));
    int scroll = s.scroll;
    // With a width of 100 and a total of 300, a caret at 120 sets scroll from 0 to 45, which shows
    // it at 75. If it then goes back to 30, scroll becomes 5 and it shows at 25.
    if (total <= width)
        scroll = 0;
    else if (caret - scroll > width)
        scroll = std::min(total - width + 1, caret - width + width / 4);
    else if (caret < scroll)
        scroll = std::max(0, caret - width / 4);
    // The extra pixel is room for the caret, which is one pixel wide: with a total of 300 and a
    // width of 100, scroll ends at 201 and a caret after the last character sits at 99.
    scroll = std::clamp(scroll, 0, std::max(0, total - width + 1));
    if (scroll != s.scroll) {
        s.scroll = scroll;
        moved = true;
    }
    if (moved) InvalidateRect(h, nullptr, FALSE);
    return vertical;
}

void PlaceCaret(HWND h, EditState& s) {
    if (!s.focused) return;
    const Layout l = Measure(h, s);
    const POINT p = l.PointOf(s.buf.caret());
    SetCaretPos(p.x, p.y);
}

// The view follows the caret, then the caret is placed; EN_VSCROLL comes
// last, since the parent may do anything to the edit while it handles it.
void PaintBar(HWND h, const EditState& s);

void ScrollToCaret(HWND h, EditState& s) {
    const bool vertical = ScrollView(h, s);
    PlaceCaret(h, s);
    // The bar lies in the frame, which InvalidateRect doesn't cover, so it is redrawn directly.
    PaintBar(h, s);
    if (vertical) Notify(h, EN_VSCROLL);
}

// Scrolls a multi-line edit by whole lines; answers how many it moved.
int ScrollLines(HWND h, EditState& s, long long by) {
    const Layout l = Measure(h, s);
    // The last page stays full: 10 lines with 4 visible allow a top line of 6 at most. Callers may
    // pass a distance that is far too large and rely on the clamp.
    const long long last = std::max<long long>(0, static_cast<long long>(l.lines.size()) - l.VisibleLines());
    const long long to = std::clamp<long long>(static_cast<long long>(s.firstLine) + by, 0, last);
    const int moved = static_cast<int>(to - static_cast<long long>(s.firstLine));
    // At either end nothing moves, so nothing is redrawn or notified. The caret keeps its text
    // position and may scroll out of view.
    if (moved) {
        s.firstLine = static_cast<size_t>(to);
        InvalidateRect(h, nullptr, FALSE);
        PlaceCaret(h, s);
        PaintBar(h, s);
        Notify(h, EN_VSCROLL);
    }
    // A local value, so nothing is read from s after the parent has handled EN_VSCROLL.
    return moved;
}

// ---- scroll bar ---------------------------------------------------------------------------------------
// A multi-line edit with WS_VSCROLL shows the list controls' scroll bar in
// its frame, right of the client area.
bool HasBar(HWND h) { return (StyleOf(h) & (ES_MULTILINE | WS_VSCROLL)) == (ES_MULTILINE | WS_VSCROLL); }

// The bar in window coordinates, laid out for the lines and the view.
lists::ScrollBarLayout BarLayout(HWND h, const EditState& s) {
    RECT wr, c;
    GetWindowRect(h, &wr);
    GetClientRect(h, &c);
    POINT o{0, 0};
    // The client origin minus the window origin gives the frame's thickness. With a frame of 1 and
    // a client 80 wide, the bar starts at x 81, in the strip that WM_NCCALCSIZE took off the
    // client area.
    ClientToScreen(h, &o);
    const RECT bar{o.x - wr.left + c.right, o.y - wr.top, o.x - wr.left + c.right + GetSystemMetrics(SM_CXVSCROLL),
                   o.y - wr.top + c.bottom};
    const Layout l = Measure(h, s);
    return lists::LayoutScrollBar(bar, static_cast<int>(l.first), l.VisibleLines(), static_cast<int>(l.lines.size()));
}

void PaintBar(HWND h, const EditState& s) {
    if (!HasBar(h)) return;
    // A window DC has its origin at the window's corner, the same coordinates that BarLayout
    // returns.
    HDC dc = GetWindowDC(h);
    if (!dc) return;
    lists::DrawScrollBar(dc, BarLayout(h, s), lists::ScrollBarLayout::None, IsWindowEnabled(h) != FALSE);
    ReleaseDC(h, dc);
}

// ---- changes -----------------------------------------------------------------------------------------
// Nothing of the state is touched after the notifications: the parent may
// destroy the edit while it handles them.
void Changed(HWND h, EditState& s, bool notify, bool byUser = true) {
    // With byUser false the flag keeps its value, so WM_SETTEXT can clear it first and still use
    // the notifications here.
    s.modified = byUser || s.modified;
    InvalidateRect(h, nullptr, FALSE);
    ScrollToCaret(h, s);
    if (notify) {
        Notify(h, EN_UPDATE);
        Notify(h, EN_CHANGE);
    }
}

// For changes of caret or selection alone: modified stays as it is and EN_CHANGE is not sent,
// though EN_VSCROLL can be.
void SelectionMoved(HWND h, EditState& s) {
    InvalidateRect(h, nullptr, FALSE);
    ScrollToCaret(h, s);
}

// Works on incoming text only; text already in the edit keeps its case. Characters are mapped one
// to one, so the length doesn't change, and ES_UPPERCASE wins if both styles are set.
std::wstring Cased(HWND h, std::wstring t) {
    const DWORD style = StyleOf(h);
    if (style & ES_UPPERCASE)
        for (auto& c : t) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    else if (style & ES_LOWERCASE)
        for (auto& c : t) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return t;
}

// Line breaks of a multi-line edit are "\r\n", whatever was typed or pasted.
std::wstring Breaks(const std::wstring& t) {
    std::wstring out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        // "a\rb\nc\r\nd" becomes "a\r\nb\r\nc\r\nd". The line feed of a pair is skipped so that
        // the pair doesn't turn into two breaks.
        if (t[i] == L'\r') {
            out += L"\r\n";
            if (i + 1 < t.size() && t[i + 1] == L'\n') ++i;
        } else if (t[i] == L'\n') {
            out += L"\r\n";
        } else {
            out += t[i];
        }
    }
    return out;
}

// A user's insertion: case rules, line breaks (one line only for a
// single-line edit), the limit, and for a single line without
// ES_AUTOHSCROLL the visible width.
void UserInsert(HWND h, EditState& s, std::wstring t) {
    t = Cased(h, std::move(t));
    if (Multi(h)) {
        t = Breaks(t);
    } else {
        // Pasting "one\r\ntwo" into a single-line edit inserts "one".
        const size_t cut = t.find_first_of(L"\r\n");
        if (cut != std::wstring::npos) t.resize(cut);
    }
    // A copy of the whole buffer, so a refused insertion can be taken back completely and the text
    // compared afterwards.
    const EditBuffer before = s.buf;
    const bool whole = s.buf.replaceSelection(t, true);
    if (!(StyleOf(h) & (ES_AUTOHSCROLL | ES_MULTILINE))) {
        const Layout l = Measure(h, s);
        // The insertion is refused as a whole, not shortened: in a width of 96, a text of 90 plus
        // a character of 8 is put back to 90. EN_MAXTEXT is sent, but no EN_UPDATE or EN_CHANGE.
        if (l.x.back() > l.area.right - l.area.left) {
            s.buf = before;
            Notify(h, EN_MAXTEXT);
            return;
        }
    }
    // Replacing a selection with the same text leaves no change to report, so it counts as a caret
    // movement.
    if (s.buf.text() != before.text())
        Changed(h, s, true);
    else
        SelectionMoved(h, s);
    if (!whole) Notify(h, EN_MAXTEXT);
}

bool ReadOnly(HWND h) { return (StyleOf(h) & ES_READONLY) != 0; }

void Copy(HWND h, const EditState& s) {
    // The style alone decides: with ES_PASSWORD set nothing reaches the clipboard, even from a
    // multi-line edit, which shows its text unmasked.
    if (!s.buf.hasSelection() || (StyleOf(h) & ES_PASSWORD)) return;
    const std::wstring part = s.buf.text().substr(s.buf.selStart(), s.buf.selEnd() - s.buf.selStart());
    if (!OpenClipboard(h)) return;
    EmptyClipboard();
    if (HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (part.size() + 1) * sizeof(wchar_t))) {
        if (auto* p = static_cast<wchar_t*>(GlobalLock(mem))) {
            std::copy(part.begin(), part.end(), p);
            p[part.size()] = 0;
            GlobalUnlock(mem);
            SetClipboardData(CF_UNICODETEXT, mem);
        } else {
            // Freed here because it was not handed over; once SetClipboardData accepts the block,
            // it belongs to the system.
            GlobalFree(mem);
        }
    }
    CloseClipboard();
}

void Paste(HWND h, EditState& s) {
    if (ReadOnly(h) || !OpenClipboard(h)) return;
    std::wstring text;
    if (auto mem = static_cast<HGLOBAL>(GetClipboardData(CF_UNICODETEXT))) {
        // The block's size bounds the search for the terminator, so text without one is read no
        // further than the block.
        const size_t max = GlobalSize(mem) / sizeof(wchar_t);
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(mem))) {
            size_t n = 0;
            while (n < max && p[n]) ++n;
            text.assign(p, n);
            GlobalUnlock(mem);
        }
    }
    // Closed before the insertion, because UserInsert notifies the parent, whose handler may want
    // the clipboard itself.
    CloseClipboard();
    if (!text.empty()) UserInsert(h, s, text);
}

void Cut(HWND h, EditState& s) {
    if (ReadOnly(h) || !s.buf.hasSelection()) return;
    Copy(h, s);
    // Copy does nothing for a password edit, so deleting the selection would lose it without a
    // copy.
    if (StyleOf(h) & ES_PASSWORD) return;
    s.buf.replaceSelection(L"", true);
    Changed(h, s, true);
}

void Undo(HWND h, EditState& s) {
    if (ReadOnly(h) || !s.buf.undo()) return;
    Changed(h, s, true);
}

// ---- painting ------------------------------------------------------------------------------------------
void Paint(HWND h, EditState& s) {
    BufferedPaint p(h);
    HDC dc = p.dc();
    const bool enabled = IsWindowEnabled(h);
    const bool readOnly = (StyleOf(h) & ES_READONLY) != 0;
    // A read-only or disabled edit is coloured as a static.
    HBRUSH bg = ControlBrush(h, dc, enabled && !readOnly ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC, nullptr);
    // Set after ControlBrush, so the grey of a disabled edit replaces any text colour chosen while
    // the brush was fetched.
    if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    // Remembered because drawing a selection changes the DC's colour; the loop sets it again for
    // each line.
    const COLORREF textColor = GetTextColor(dc);
    FillRect(dc, &p.client(), bg);
    const Layout l = Measure(h, s);
    const std::wstring shown = Shown(h, s);
    HGDIOBJ old = SelectObject(dc, FontOr(s.font));
    // Set after the background is filled: the fill has to cover the margins, while scrolled text
    // must stay out of them.
    IntersectClipRect(dc, l.area.left, l.area.top, l.area.right, l.area.bottom);
    SetBkMode(dc, TRANSPARENT);
    const bool showSel = s.buf.hasSelection() && (s.focused || (StyleOf(h) & ES_NOHIDESEL));
    const size_t a = s.buf.selStart(), b = s.buf.selEnd();
    // One line more than VisibleLines, for the part of a line at the bottom: a height of 50 with
    // lines of 16 shows 2 pixels of a fourth.
    const size_t last = std::min(l.lines.size(), l.first + static_cast<size_t>(l.VisibleLines()) + 1);
    for (size_t k = l.first; k < last; ++k) {
        const Line& line = l.lines[k];
        const int y = l.top + static_cast<int>(k - l.first) * l.lineHeight;
        SetTextColor(dc, textColor);
        TextOutW(dc, l.lineX[k], y, shown.c_str() + line.start, static_cast<int>(line.end - line.start));
        // The part of the selection on this line: a selection of 3 to 8 on a line of 5 to 12 gives
        // 5 to 8. If the two don't meet, sa is not below sb and the line is done.
        const size_t sa = std::max(a, line.start), sb = std::min(b, line.end);
        if (!showSel || sa >= sb) continue;
        // The line is already drawn in full; this covers the selected part and draws it again at
        // the x the layout gives it.
        RECT sel{l.lineX[k] + l.width(line.start, sa), y, l.lineX[k] + l.width(line.start, sb), y + l.lineHeight};
        FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        TextOutW(dc, sel.left, y, shown.c_str() + sa, static_cast<int>(sb - sa));
    }
    SelectObject(dc, old);
}

// ---- keys and characters -----------------------------------------------------------------------------
bool Down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// The character on the line `by` lines away, under the caret's x.
size_t Vertical(HWND h, const EditState& s, int by) {
    const Layout l = Measure(h, s);
    const POINT p = l.PointOf(s.buf.caret());
    // Half a line height aims at the middle of the target row. The x is the caret's present one
    // and isn't remembered, so after passing a short line the caret stays near that line's end.
    return CharAt(l, POINT{p.x, p.y + by * l.lineHeight + l.lineHeight / 2});
}

void KeyDown(HWND h, EditState& s, UINT vk) {
    const bool shift = Down(VK_SHIFT), ctrl = Down(VK_CONTROL), multi = Multi(h);
    EditBuffer& b = s.buf;
    switch (vk) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
        if (multi) {
            const int page = Measure(h, s).VisibleLines();
            const int by = vk == VK_UP ? -1 : vk == VK_DOWN ? 1 : vk == VK_PRIOR ? -page : page;
            b.moveCaret(Vertical(h, s, by), shift);
            SelectionMoved(h, s);
            return;
        }
        // In a single-line edit the page keys do nothing, while Up and Down go on to act as Left
        // and Right.
        if (vk == VK_PRIOR || vk == VK_NEXT) return;
        [[fallthrough]];
    case VK_LEFT:
    case VK_RIGHT: {
        const bool back = vk == VK_LEFT || vk == VK_UP;
        // A plain arrow key with a selection drops it and goes to its edge: from 2 to 5, Left
        // gives 2 and Right gives 5.
        if (!shift && !ctrl && b.hasSelection())
            b.moveCaret(back ? b.selStart() : b.selEnd(), false);
        else if (ctrl)
            b.moveCaret(back ? b.wordLeft(b.caret()) : b.wordRight(b.caret()), shift);
        else
            b.moveCaret(back ? b.prevPos(b.caret()) : b.nextPos(b.caret()), shift);
        SelectionMoved(h, s);
        return;
    }
    case VK_HOME:
    case VK_END: {
        size_t to = vk == VK_HOME ? 0 : b.text().size();
        // Without Ctrl, a multi-line edit goes to the start or end of the caret's line as laid
        // out, so wrapped lines count; otherwise the whole text is meant.
        if (multi && !ctrl) {
            const Layout l = Measure(h, s);
            const Line& line = l.lines[l.LineOf(b.caret())];
            to = vk == VK_HOME ? line.start : line.end;
        }
        b.moveCaret(to, shift);
        SelectionMoved(h, s);
        return;
    }
    case VK_DELETE:
        if (ReadOnly(h)) return;
        // Shift+Delete without a selection does nothing, since Cut returns early; it does not fall
        // back to deleting a character.
        if (shift)
            Cut(h, s);
        else if (b.deleteForward())
            Changed(h, s, true);
        return;
    case VK_INSERT:
        if (ctrl)
            Copy(h, s);
        else if (shift)
            Paste(h, s);
        return;
    default: return;
    }
}

void Char(HWND h, EditState& s, wchar_t c) {
    // Ctrl with a letter arrives as the letter's code less 0x40: V is 0x56, so Ctrl+V is 0x16.
    // Select all and copy also work in a read-only edit; the other commands test for it.
    switch (c) {
    case 1:
        s.buf.select(0, s.buf.text().size());
        SelectionMoved(h, s);
        return;                      // Ctrl+A
    case 3: Copy(h, s); return;      // Ctrl+C
    case 0x16: Paste(h, s); return;  // Ctrl+V
    case 0x18: Cut(h, s); return;    // Ctrl+X
    case 0x1A: Undo(h, s); return;   // Ctrl+Z
    case 8:
        if (!ReadOnly(h) && s.buf.deleteBack()) Changed(h, s, true);
        return;
    default: break;
    }
    if ((c == L'\r' || c == L'\n') && Multi(h) && !ReadOnly(h)) {
        UserInsert(h, s, L"\r\n");
        return;
    }
    // Drops the remaining control characters, such as Tab and Escape, and also Enter in a
    // single-line edit.
    if (c < 0x20 || c == 0x7F || ReadOnly(h)) return;
    // A number-only edit refuses other characters (the system's beep is silent here).
    if ((StyleOf(h) & ES_NUMBER) && (c < L'0' || c > L'9')) return;
    UserInsert(h, s, std::wstring(1, c));
}

// ---- mouse ---------------------------------------------------------------------------------------------
void MouseDown(HWND h, EditState& s, LPARAM l, bool dbl) {
    if (GetFocus() != h) {
        SetFocus(h);
        if (StateOf<EditState>(h) != &s) return;  // EN_SETFOCUS's handler destroyed us
    }
    const size_t at = CharAt(Measure(h, s), POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
    // A double click selects the word without starting a drag, so moving the mouse afterwards
    // leaves the selection alone.
    if (dbl) {
        size_t a = 0, e = 0;
        s.buf.wordAt(at, &a, &e);
        s.buf.select(a, e);
    } else {
        s.buf.moveCaret(at, Down(VK_SHIFT));
        s.tracking = true;
        // The capture keeps mouse moves coming once the pointer leaves the edit, so a drag beyond
        // the edge can go on selecting and scrolling.
        SetCapture(h);
    }
    SelectionMoved(h, s);
}

void MouseMove(HWND h, EditState& s, LPARAM l) {
    if (!s.tracking) return;
    const size_t at = CharAt(Measure(h, s), POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
    // Most small moves stay on the same character; leaving here saves a repaint for them.
    if (at == s.buf.caret()) return;
    s.buf.moveCaret(at, true);
    SelectionMoved(h, s);
}

// ---- messages ---------------------------------------------------------------------------------------
LRESULT SetSel(HWND h, EditState& s, WPARAM w, LPARAM l) {
    // Going through int makes a 32-bit -1 negative even if it arrives as 4294967295 in a 64-bit
    // parameter.
    const auto start = static_cast<long long>(static_cast<int>(w));
    const auto end = static_cast<long long>(static_cast<int>(l));
    const size_t n = s.buf.text().size();
    // A negative start drops the selection where the caret stands; a negative end means the end of
    // the text, so 0 and -1 select everything.
    if (start < 0)
        s.buf.moveCaret(s.buf.caret(), false);
    else
        s.buf.select(static_cast<size_t>(start), end < 0 ? n : static_cast<size_t>(end));
    SelectionMoved(h, s);
    return 0;
}

LRESULT GetSel(const EditState& s, WPARAM w, LPARAM l) {
    const auto a = static_cast<DWORD>(s.buf.selStart()), b = static_cast<DWORD>(s.buf.selEnd());
    if (auto* p = reinterpret_cast<DWORD*>(w)) *p = a;
    if (auto* p = reinterpret_cast<DWORD*>(l)) *p = b;
    // The result has just 16 bits for each position, so 70000 is reported as 65535; the pointers,
    // either of which may be null, receive the full values.
    return MAKELRESULT(static_cast<WORD>(std::min<DWORD>(a, 0xFFFF)), static_cast<WORD>(std::min<DWORD>(b, 0xFFFF)));
}

void SetStyleBit(HWND h, DWORD bit, bool on) {
    const DWORD style = StyleOf(h);
    const DWORD want = on ? (style | bit) : (style & ~bit);
    // Writing the style sends WM_STYLECHANGING and WM_STYLECHANGED, so an unchanged value is not
    // written.
    if (want != style) SetWindowLongPtrW(h, GWL_STYLE, static_cast<LONG_PTR>(want));
}

LRESULT CALLBACK EditProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        auto* s = MakeState<EditState>(h);
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(l);
        // The name may be a resource ordinal instead of a pointer and must not be read as a string
        // then. The buffer is filled directly, so creation sends no EN_CHANGE.
        if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) s->buf.setText(Cased(h, cs->lpszName));
        return DefWindowProcW(h, m, w, l);
    }
    auto* s = StateOf<EditState>(h);
    // WM_GETMINMAXINFO, for one, can arrive before WM_NCCREATE has made the state.
    if (!s) return DefWindowProcW(h, m, w, l);
    switch (m) {
    case WM_NCDESTROY: FreeState<EditState>(h); return DefWindowProcW(h, m, w, l);
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        // A multi-line edit with ES_WANTRETURN takes Enter from the dialog.
        const auto* msg = reinterpret_cast<const MSG*>(l);
        // Limited to the Enter key's own messages, because DLGC_WANTALLKEYS for others would also
        // take Tab and Escape from the dialog. The message pointer is null when the dialog asks in
        // general.
        if (msg && (StyleOf(h) & (ES_MULTILINE | ES_WANTRETURN)) == (ES_MULTILINE | ES_WANTRETURN) &&
            ((msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) ||
             (msg->message == WM_CHAR && msg->wParam == L'\r')))
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    // Paint fills the whole client area itself, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(h, *s); return 0;
    // A new width can wrap the text differently and so put the caret on another line.
    case WM_SIZE: ScrollToCaret(h, *s); return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(w);
        // The caret is as high as a line, so a new font needs a new caret. CreateCaret replaces
        // the old one and leaves it hidden until ShowCaret.
        if (s->focused) {
            CreateCaret(h, nullptr, 1, Measure(h, *s).lineHeight);
            ShowCaret(h);
        }
        if (LOWORD(l)) InvalidateRect(h, nullptr, FALSE);
        ScrollToCaret(h, *s);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_NCCALCSIZE: {
        const LRESULT r = DefWindowProcW(h, m, w, l);
        auto* rc = reinterpret_cast<RECT*>(l);
        // Takes the bar's strip off the client rectangle that DefWindowProcW worked out. Both
        // forms of this message's parameter begin with that rectangle.
        if (rc && HasBar(h)) rc->right = std::max(rc->left, rc->right - GetSystemMetrics(SM_CXVSCROLL));
        return r;
    }
    case WM_NCPAINT: {
        const LRESULT r = DefWindowProcW(h, m, w, l);
        PaintBar(h, *s);
        return r;
    }
    case WM_NCHITTEST: {
        if (HasBar(h)) {
            RECT wr;
            GetWindowRect(h, &wr);
            const POINT p{GET_X_LPARAM(l) - wr.left, GET_Y_LPARAM(l) - wr.top};
            const RECT bar = BarLayout(h, *s).bar;
            // This answer makes presses on the bar arrive as WM_NCLBUTTONDOWN with HTVSCROLL
            // instead of as clicks in the text.
            if (PtInRect(&bar, p)) return HTVSCROLL;
        }
        return DefWindowProcW(h, m, w, l);
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: {
        if (w != HTVSCROLL || !HasBar(h)) return DefWindowProcW(h, m, w, l);
        RECT wr;
        GetWindowRect(h, &wr);
        const POINT p{GET_X_LPARAM(l) - wr.left, GET_Y_LPARAM(l) - wr.top};
        const auto bar = BarLayout(h, *s);
        // Paging with the bar keeps one line of the old view: 10 visible lines move by 9.
        // WM_VSCROLL and EM_SCROLL move by all 10.
        const int page = std::max(1, Measure(h, *s).VisibleLines() - 1);
        switch (bar.HitTest(p)) {
        case lists::ScrollBarLayout::Thumb:
            s->thumb = true;
            s->thumbGrab = p.y - bar.thumb.top;
            // With the capture, the drag goes on in WM_MOUSEMOVE, in client coordinates and
            // outside the window too.
            SetCapture(h);
            break;
        case lists::ScrollBarLayout::Up: ScrollLines(h, *s, -1); break;
        case lists::ScrollBarLayout::Down: ScrollLines(h, *s, 1); break;
        case lists::ScrollBarLayout::PageUp: ScrollLines(h, *s, -page); break;
        case lists::ScrollBarLayout::PageDown: ScrollLines(h, *s, page); break;
        default: break;
        }
        return 0;
    }
    case WM_SETTEXT: {
        const auto* t = reinterpret_cast<LPCWSTR>(l);
        // A null pointer or a resource ordinal sets an empty text.
        s->buf.setText(Cased(h, t && !IS_INTRESOURCE(t) ? t : L""));
        s->scroll = 0;
        s->firstLine = 0;
        s->modified = false;
        Changed(h, *s, true, false);
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* out = reinterpret_cast<wchar_t*>(l);
        if (!out || w == 0) return 0;
        // The size in w includes the terminator: with 5 and "abcdef", four characters and a null
        // are written and 4 is returned.
        const size_t n = std::min<size_t>(s->buf.text().size(), w - 1);
        std::copy_n(s->buf.text().data(), n, out);
        out[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(s->buf.text().size());
    case WM_ENABLE: InvalidateRect(h, nullptr, FALSE); return 0;
    case WM_SETFOCUS:
        // Must come before PlaceCaret, which does nothing while the flag is false.
        s->focused = true;
        CreateCaret(h, nullptr, 1, Measure(h, *s).lineHeight);
        PlaceCaret(h, *s);
        ShowCaret(h);
        InvalidateRect(h, nullptr, FALSE);
        Notify(h, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        s->tracking = false;
        DestroyCaret();
        InvalidateRect(h, nullptr, FALSE);
        Notify(h, EN_KILLFOCUS);
        return 0;
    case WM_KEYDOWN: KeyDown(h, *s, static_cast<UINT>(w)); return 0;
    case WM_CHAR: Char(h, *s, static_cast<wchar_t>(w)); return 0;
    case WM_LBUTTONDOWN: MouseDown(h, *s, l, false); return 0;
    // Arrives because RegisterEdit asks for CS_DBLCLKS; without it the second click would be
    // another WM_LBUTTONDOWN.
    case WM_LBUTTONDBLCLK: MouseDown(h, *s, l, true); return 0;
    case WM_MOUSEMOVE:
        if (s->thumb) {
            // Captured: client coordinates, taken to the window's.
            RECT wr;
            GetWindowRect(h, &wr);
            POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
            ClientToScreen(h, &p);
            const int to = BarLayout(h, *s).TopForThumbAt(p.y - wr.top - s->thumbGrab);
            ScrollLines(h, *s, static_cast<long long>(to) - static_cast<long long>(s->firstLine));
            return 0;
        }
        MouseMove(h, *s, l);
        return 0;
    case WM_LBUTTONUP:
        if (s->thumb) {
            s->thumb = false;
            ReleaseCapture();
            return 0;
        }
        if (s->tracking) {
            s->tracking = false;
            ReleaseCapture();
        }
        return 0;
    // Also ends a drag when another window takes the capture and no button release will arrive
    // here.
    case WM_CAPTURECHANGED: s->tracking = s->thumb = false; return 0;
    case WM_SETCURSOR:
        if (LOWORD(l) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, IDC_IBEAM));
            return TRUE;
        }
        return DefWindowProcW(h, m, w, l);
    case WM_COPY: Copy(h, *s); return 0;
    case WM_CUT: Cut(h, *s); return 0;
    case WM_PASTE: Paste(h, *s); return 0;
    case WM_CLEAR:
        // Deletes without using the clipboard, so unlike Cut it also works in a password edit.
        if (!ReadOnly(h) && s->buf.hasSelection()) {
            s->buf.replaceSelection(L"", true);
            Changed(h, *s, true);
        }
        return 0;
    case WM_UNDO:
    case EM_UNDO: Undo(h, *s); return s->buf.canUndo();
    case EM_CANUNDO: return s->buf.canUndo();
    case EM_EMPTYUNDOBUFFER: s->buf.clearUndo(); return 0;
    case EM_GETSEL: return GetSel(*s, w, l);
    case EM_SETSEL: return SetSel(h, *s, w, l);
    case EM_REPLACESEL: {
        const auto* t = reinterpret_cast<LPCWSTR>(l);
        // Here w says whether the change can be undone. The program's text gets the case rules,
        // but not the line-break conversion or width test of UserInsert, and a read-only edit
        // accepts it.
        const bool whole = s->buf.replaceSelection(Cased(h, t ? t : L""), w != 0);
        Changed(h, *s, true);
        if (!whole) Notify(h, EN_MAXTEXT);
        return 0;
    }
    case EM_LIMITTEXT: s->buf.setLimit(static_cast<size_t>(w)); return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(s->buf.limit());
    case EM_SETREADONLY:
        SetStyleBit(h, ES_READONLY, w != 0);
        InvalidateRect(h, nullptr, FALSE);
        return TRUE;
    case EM_SETPASSWORDCHAR:
        s->password = static_cast<wchar_t>(w);
        // The style bit follows the character, so 0 turns masking off. The mask has other widths
        // than the text, hence the scroll restarts at 0 and is worked out again.
        SetStyleBit(h, ES_PASSWORD, w != 0);
        s->scroll = 0;
        InvalidateRect(h, nullptr, FALSE);
        ScrollToCaret(h, *s);
        return 0;
    case EM_GETPASSWORDCHAR: return (StyleOf(h) & ES_PASSWORD) ? s->password : 0;
    case EM_GETMODIFY: return s->modified;
    case EM_SETMODIFY: s->modified = w != 0; return 0;
    // Counts lines as laid out, wrapped ones included; an empty text has one.
    case EM_GETLINECOUNT: return static_cast<LRESULT>(Measure(h, *s).lines.size());
    case EM_LINEINDEX: {
        const Layout lay = Measure(h, *s);
        const auto line = static_cast<long long>(static_cast<int>(w));
        if (line < 0) return static_cast<LRESULT>(lay.lines[lay.LineOf(s->buf.caret())].start);
        if (line >= static_cast<long long>(lay.lines.size())) return -1;
        return static_cast<LRESULT>(lay.lines[static_cast<size_t>(line)].start);
    }
    case EM_LINELENGTH: {
        const Layout lay = Measure(h, *s);
        const auto at = static_cast<long long>(static_cast<int>(w));
        if (at < 0) return 0;
        // The parameter is a character position, not a line number; one past the end gives the
        // last line. The length leaves out the line break.
        const Line& line = lay.lines[lay.LineOf(static_cast<size_t>(at))];
        return static_cast<LRESULT>(line.end - line.start);
    }
    case EM_LINEFROMCHAR: {
        const auto at = static_cast<long long>(static_cast<int>(w));
        return static_cast<LRESULT>(Measure(h, *s).LineOf(at < 0 ? s->buf.caret() : static_cast<size_t>(at)));
    }
    case EM_GETFIRSTVISIBLELINE: return static_cast<LRESULT>(Multi(h) ? s->firstLine : 0);
    case EM_GETLINE: {
        // The first WORD of the buffer holds its size in characters.
        auto* out = reinterpret_cast<wchar_t*>(l);
        const Layout lay = Measure(h, *s);
        if (!out || w >= lay.lines.size()) return 0;
        const Line& line = lay.lines[w];
        // Must be read before the copy, which overwrites it. No terminator is written, so the
        // caller has to use the returned count.
        const size_t room = *reinterpret_cast<const WORD*>(out);
        const size_t n = std::min(room, line.end - line.start);
        std::copy_n(s->buf.text().data() + line.start, n, out);
        return static_cast<LRESULT>(n);
    }
    case EM_SCROLLCARET: ScrollToCaret(h, *s); return TRUE;
    case EM_POSFROMCHAR: {
        const POINT p = Measure(h, *s).PointOf(std::min<size_t>(static_cast<size_t>(w), s->buf.text().size()));
        return MAKELRESULT(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
    }
    case EM_CHARFROMPOS: {
        const Layout lay = Measure(h, *s);
        const size_t at = CharAt(lay, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
        return MAKELRESULT(static_cast<WORD>(std::min<size_t>(at, 0xFFFF)), static_cast<WORD>(lay.LineOf(at)));
    }
    case WM_VSCROLL:
    case EM_SCROLL: {
        if (!Multi(h)) return 0;
        const int page = Measure(h, *s).VisibleLines();
        long long by = 0;
        switch (LOWORD(w)) {
        case SB_LINEUP: by = -1; break;
        case SB_LINEDOWN: by = 1; break;
        case SB_PAGEUP: by = -page; break;
        case SB_PAGEDOWN: by = page; break;
        case SB_TOP: by = -static_cast<long long>(s->firstLine); break;
        // Far more than needed; ScrollLines clamps it to the last full page.
        case SB_BOTTOM: by = 1LL << 30; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: by = static_cast<long long>(HIWORD(w)) - static_cast<long long>(s->firstLine); break;
        default: break;
        }
        const int moved = ScrollLines(h, *s, by);
        // EM_SCROLL reports the lines really moved, which are fewer than asked for near either
        // end.
        return m == EM_SCROLL ? MAKELRESULT(static_cast<WORD>(moved), TRUE) : 0;
    }
    case EM_LINESCROLL: return Multi(h) ? (ScrollLines(h, *s, static_cast<int>(l)), TRUE) : FALSE;
    case WM_MOUSEWHEEL:
        if (!Multi(h)) return DefWindowProcW(h, m, w, l);
        // Three lines a notch, with a turn away from the user scrolling back: 120 gives -3.
        // Multiplying before dividing lets finer wheels count, so 40 gives -1.
        ScrollLines(h, *s, -3LL * GET_WHEEL_DELTA_WPARAM(w) / WHEEL_DELTA);
        return 0;
    default: return DefWindowProcW(h, m, w, l);
    }
}

// ---- class -----------------------------------------------------------------------------------
void RegisterEdit() { RegisterBuiltinWindowClass(WC_EDITW, EditProc, CS_DBLCLKS | CS_PARENTDC, kStateExtra, nullptr); }

}  // namespace
}  // namespace kdx::ui

// The unnamed namespace keeps RegisterEdit private to this source file, yet the qualified name
// still finds it here.
KDX_BUILTIN_CLASS(Edit, WC_EDITW, kdx::ui::RegisterEdit);
