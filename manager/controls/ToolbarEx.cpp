/*
 * Paints a two-bar load meter inside a tool bar, feeds it with new loads and answers the bar's
 * requests for tip texts. Creating the bar also creates the meter as a child without a size, and
 * each resize of the bar moves it to the right end. SampleLoads stores changed loads in the meter
 * and invalidates it; the next WM_PAINT turns the stored numbers into bars. The meter draws over a
 * copy of its parent's pixels, so it looks transparent.
 */
#include "manager/controls/ToolbarEx.h"

#include <cwchar>

#include "common/CLanguage.h"
#include "manager/controls/LoadSampler.h"

IMPLEMENT_DYNAMIC(CSysTable, CStatic)
IMPLEMENT_DYNAMIC(CToolbarEx, CToolBar)

namespace {
constexpr COLORREF kFrame = 0x7F7F7F;
// The tips of the bar's buttons (one buffer for the process, as the tip
// notification hands its address back).
wchar_t g_tipBuffer[1024];
}  // namespace

void CSysTable::DrawBar(CDC& dc, const CRect& rc, const CString& text, int load) {
    dc.Draw3dRect(&rc, kFrame, kFrame);
    const int clamped = load < 0 ? 0 : (load > 100 ? 100 : load);
    // The frame and a one-pixel gap take 2 pixels each side. In a box 100 wide, a load of 50 gives
    // 96 * 50 / 100 = 48 pixels; a load of 1 rounds down to 0, and the test below then draws no
    // bar.
    const CRect bar(rc.left + 2, rc.top + 2, rc.left + 2 + (rc.Width() - 4) * clamped / 100, rc.bottom - 2);
    if (bar.right > bar.left) dc.FillSolidRect(&bar, load > kRedAbove ? kHot : kBar);
    CRect textRect = rc;
    dc.DrawText(text, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CSysTable::Paint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // A null DC marks the first paint; the copy and the font made here serve all later paints.
    if (!background_.GetSafeHdc()) {
        CWnd* parent = GetParent();
        CClientDC parentDc(parent);
        background_.CreateCompatibleDC(&parentDc);
        // Made from the parent's DC, because a new memory DC holds a monochrome bitmap and one
        // compatible with it would lose the colours.
        backgroundBitmap_.CreateCompatibleBitmap(&parentDc, client.Width(), client.Height());
        oldBackground_ = background_.SelectObject(&backgroundBitmap_);
        CRect mine = client;
        MapWindowPoints(parent, &mine);
        background_.BitBlt(0, 0, client.Width(), client.Height(), &parentDc, mine.left, mine.top, SRCCOPY);
        font_.CreatePointFont(90, L"MS Shell Dlg");
    }
    // Wipes the previous bars and text; WM_ERASEBKGND erases nothing, so without this copy new
    // digits would land on old ones.
    dc.BitBlt(0, 0, client.Width(), client.Height(), &background_, 0, 0, SRCCOPY);
    CFont* oldFont = dc.SelectObject(&font_);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkMode(TRANSPARENT);
    const int centre = client.top + client.Height() / 2;
    CString upper, lower;
    upper.Format(L"CPU:%d%%", m_cpu);
    lower.Format(L"%ls:%d%%", static_cast<const wchar_t*>(m_networkLabel), m_network);
    DrawBar(dc, CRect(client.left, client.top, client.right, centre - 2), upper, m_cpu);
    DrawBar(dc, CRect(client.left, centre + 2, client.right, client.bottom), lower, m_network);
    dc.SelectObject(oldFont);
}

LRESULT CSysTable::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: Paint(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_NCDESTROY:
        // A bitmap cannot be deleted while selected into a DC, and backgroundBitmap_ is destroyed
        // before background_, so it is taken out here.
        if (oldBackground_) background_.SelectObject(oldBackground_);
        oldBackground_ = nullptr;
        return CStatic::WindowProc(message, wParam, lParam);
    default: return CStatic::WindowProc(message, wParam, lParam);
    }
}

bool CToolbarEx::SampleLoads(bool fullScreen) {
    if (fullScreen) return false;
    int cpu = 0, network = 0;
    GetCpuUsage(&cpu);
    GetNetworkUsage(&network);
    if (cpu == m_meter.m_cpu && network == m_meter.m_network) return false;
    m_meter.m_cpu = cpu;
    m_meter.m_network = network;
    if (m_meter.GetSafeHwnd()) m_meter.Invalidate();
    return true;
}

LRESULT CToolbarEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        const LRESULT r = CToolBar::WindowProc(message, wParam, lParam);
        if (r == -1) return r;
        m_meter.Create(L"CPU:\nNetwork:", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kMeterId);
        m_meter.m_networkLabel = CLanguage::instance()->TranslateString(kNetworkLabelString).c_str();
        return r;
    }
    case WM_SIZE: {
        const LRESULT r = CToolBar::WindowProc(message, wParam, lParam);
        // The control may have sized itself again while handling it: the
        // client area it has now is the one that counts.
        CRect client;
        GetClientRect(&client);
        // For a client 800 wide the meter covers x 700 to 800. The handle test covers a size
        // message that comes before the meter has a window.
        if (m_meter.GetSafeHwnd()) m_meter.MoveWindow(client.Width() - kMeterWidth, 0, kMeterWidth, client.Height());
        return r;
    }
    default: return CToolBar::WindowProc(message, wParam, lParam);
    }
}

BOOL CToolbarEx::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == TBN_GETINFOTIPW) {
        auto* tip = reinterpret_cast<NMTBGETINFOTIPW*>(lParam);
        // The button's command id doubles as the id of its tip string.
        const std::wstring& text = CLanguage::instance()->TranslateString(static_cast<uint32_t>(tip->iItem));
        std::wcsncpy(g_tipBuffer, text.c_str(), 1023);
        // wcsncpy writes no end mark when the text fills all 1023 characters.
        g_tipBuffer[1023] = 0;
        tip->pszText = g_tipBuffer;
        tip->cchTextMax = 1024;
        if (result) *result = 0;
        return TRUE;
    }
    return CToolBar::OnChildNotify(message, wParam, lParam, result);
}
