/*
 * Shows a paging bar with four picture buttons, a page number field and a "/ n" page count. OnSize
 * works out buttons_ and countRect_, and painting and hit testing both read them, so a change in
 * layout belongs there alone. Releasing the mouse after pressing a button sends the parent that
 * button's message together with the current page. The pane does not turn the page itself: page_
 * changes only through SetPage.
 */
#include "ZBFC/ZBPagePane.h"

#include <algorithm>

#include "ZBFC/src/draw_util.h"

namespace {
constexpr COLORREF kBorder = 0xC8C8C8;
constexpr COLORREF kHover = 0xEB8318;
constexpr COLORREF kWhite = 0xFFFFFF;
// Entry i here, in messages_, pictures_ and buttons_ concerns the same button, so a change of
// order must be made in all of them.
constexpr UINT kPictureIds[4] = {130, 131, 129, 128};
}  // namespace

ZBPagePane::ZBPagePane()
    : pressed_(-1),
      hovered_(-1),
      messages_{static_cast<int>(ZBM_PAGEPREV), static_cast<int>(ZBM_PAGENEXT), static_cast<int>(ZBM_PAGEFIRST),
                static_cast<int>(ZBM_PAGELAST)},
      pictures_(nullptr),
      countRect_{},
      buttonHeight_(20),
      buttonWidth_(60),
      editWidth_(30),
      countWidth_(30),
      pageCount_(1),
      page_(1) {
    redraw_ = 1;
    borderWidth_ = 1;
}

ZBPagePane::~ZBPagePane() { FreePictures(); }

void ZBPagePane::FreePictures() {
    delete[] pictures_;
    pictures_ = nullptr;
}

// WM_SIZE can arrive while the base Create is still running, before the pictures and the edit
// field exist. OnSize therefore accepts a null pictures_ and an edit_ without a window.
BOOL ZBPagePane::Create(DWORD exStyle, const wchar_t*, const wchar_t* title, DWORD style, ZBRect rect, HWND parent) {
    if (!ZBWindow::Create(exStyle, L"ZBPagePane", title, style | WS_CLIPCHILDREN, rect.left, rect.top, rect.right,
                          rect.bottom, parent, nullptr, nullptr, nullptr))
        return FALSE;
    const wchar_t* captions[4] = {L"Last", L"Next", L"First", L"End"};
    for (int i = 0; i < 4; ++i) captions_[i] = captions[i];
    FreePictures();
    pictures_ = new ZBPicture[4];
    for (int i = 0; i < 4; ++i)
        if (!pictures_[i].Load(kPictureIds[i], L"PNG", nullptr)) return FALSE;
    edit_.SetFlag(1);
    const BOOL ok =
        edit_.Create(0, L"ZBEdit", L"", WS_CHILD | WS_VISIBLE, ZBRect(0, 0, editWidth_, buttonHeight_), window_);
    edit_.SetText(ZBString(page_));
    // Lays everything out again, now that the picture sizes are known and the edit field can be
    // moved.
    OnSize(0, rect.right, rect.bottom);
    return ok;
}

// Stores the number as given, without checking it against pageCount_, and tells the parent
// nothing. It returns the previous page.
int ZBPagePane::SetPage(int page) {
    const int previous = page_;
    page_ = page;
    edit_.SetText(ZBString(page));
    Invalidate(FALSE);
    return previous;
}

// Changes the count alone; page_ keeps its value even if it is now beyond the new count.
int ZBPagePane::SetPageRange(int count) {
    const int previous = pageCount_;
    pageCount_ = count;
    if (previous != count) Invalidate(FALSE);
    return previous;
}

// Accepts just the first and last buttons. A null text keeps the old caption but still redoes the
// layout.
BOOL ZBPagePane::SetButtonText(int index, const wchar_t* text) {
    if (index != kFirst && index != kLast) return FALSE;
    if (text) captions_[index] = text;
    ZBRect rc;
    GetClientRect(rc);
    OnSize(0, rc.Width(), rc.Height());
    return TRUE;
}

LRESULT ZBPagePane::OnSize(UINT, int, int) {
    ZBRect rc;
    GetClientRect(rc);
    auto sizeOf = [&](int i) {
        const int w = pictures_ ? std::min(pictures_[i].GetWidth(), rc.Width()) : 0;
        const int h = pictures_ ? std::min(pictures_[i].GetHeight(), rc.Height()) : 0;
        return ZBSize(w, h);
    };
    const int bw = pictures_ ? sizeOf(kFirst).cx : 0;
    const int bh = pictures_ ? sizeOf(kFirst).cy : buttonHeight_;
    // The 45 is the sum of the gaps below: 10 + 10 + 5 + 10 + 10. In a client 400 wide with
    // pictures of 24 and both fields 30, x is (400 - 96 - 60 - 45) / 2 = 99, and the last button
    // ends at 300. A changed gap must be changed here too.
    int x = (rc.Width() - 4 * bw - editWidth_ - countWidth_ - 45) / 2;
    // Each call moves x past the button it places, so the calls must follow the order on screen.
    auto place = [&](int i) {
        const ZBSize s = sizeOf(i);
        const int top = (rc.Height() - s.cy) / 2;
        buttons_[i] = ZBRect(x, top, x + s.cx, top + s.cy);
        x += s.cx;
    };
    place(kFirst);
    x += 10;
    place(kPrev);
    x += 10;
    if (edit_.GetHwnd()) edit_.MoveWindow(x, (rc.Height() - bh) / 2, editWidth_, bh, TRUE);
    x += editWidth_ + 5;
    countRect_ = RECT{x, 0, x + countWidth_, rc.Height()};
    x += countWidth_ + 10;
    place(kNext);
    x += 10;
    place(kLast);
    Invalidate(FALSE);
    return 1;
}

LRESULT ZBPagePane::OnPaint() {
    zbfc::BufferedPaint paint(window_, *font_);
    HDC dc = paint.dc();
    const ZBRect& rc = paint.client();
    paint.out().FillSolidRect(rc, kWhite);
    zbfc::DrawBorder(dc, rc, borderWidth_, kBorder);
    ZBString count;
    count.Format(L"/ %d", pageCount_);
    ZBRect countRect(countRect_);
    SetTextColor(dc, 0x000000);
    paint.out().DrawTextW(count, -1, &countRect, DT_SINGLELINE | DT_VCENTER);
    for (int i = 0; i < 4 && pictures_; ++i) {
        ZBRect b = buttons_[i];
        // The picture of a pressed button shifts by one pixel, while its hover border stays on the
        // unshifted rectangle.
        if (i == pressed_) b.OffsetRect(1, 1);
        pictures_[i].Draw(dc, b.left, b.top, 0, 0);
        if (i == hovered_) zbfc::DrawBorder(dc, buttons_[i], 1, kHover);
    }
    return 1;
}

int ZBPagePane::HitButton(ZBPoint point) const {
    for (int i = 0; i < 4; ++i)
        if (buttons_[i].PtInRect(point)) return i;
    return -1;
}

LRESULT ZBPagePane::OnLButtonDown(UINT, ZBPoint point) {
    const int hit = HitButton(point);
    if (hit >= 0) {
        pressed_ = hit;
        Invalidate(FALSE);
    }
    return 1;
}

// Ignores where the release happens: the button that was pressed counts.
LRESULT ZBPagePane::OnLButtonUp(UINT, ZBPoint) {
    if (pressed_ < 0) return 1;
    const UINT message = static_cast<UINT>(messages_[pressed_]);
    // The state is reset before the parent is told, because its handler may call back into the
    // pane, for example through SetPage.
    pressed_ = -1;
    Invalidate(FALSE);
    ::SendMessageW(GetParent(window_), message, static_cast<WPARAM>(page_), 0);
    return 1;
}

LRESULT ZBPagePane::OnMouseMove(UINT, ZBPoint point) {
    // The first move only starts the watch for the pointer leaving; the hover border can appear
    // from the next move on.
    if (!tracking_) {
        TrackLeave(HOVER_DEFAULT);
        tracking_ = 1;
        return 1;
    }
    const int hit = HitButton(point);
    if (hit != hovered_) {
        hovered_ = hit;
        Invalidate(FALSE);
    }
    return 1;
}

LRESULT ZBPagePane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const ZBPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
    case WM_SIZE: OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_SETFOCUS:
    case WM_ERASEBKGND:
    case WM_NCPAINT: return 1;
    case WM_PAINT: return OnPaint();
    // FreePictures also clears the pointer, so the destructor can call it again without harm.
    case WM_NCDESTROY: FreePictures(); return 0;
    case WM_MOUSEMOVE: return OnMouseMove(0, point);
    case WM_LBUTTONDOWN:
    // The second press of a fast double click arrives as this message, and treating it as a press
    // lets quick clicks count one by one.
    case WM_LBUTTONDBLCLK: return OnLButtonDown(0, point);
    case WM_LBUTTONUP: return OnLButtonUp(0, point);
    default: return 0;
    }
}
