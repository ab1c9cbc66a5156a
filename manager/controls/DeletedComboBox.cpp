/*
 * Draws combo box rows with a cross on the selected one and turns a click on that cross into a
 * delete request to the parent. HookList puts DeleteMarkProc in place of the drop-down list's own
 * window procedure and keeps the object in that window's user data, which is how the static
 * procedure reaches OnListMessage. Mouse messages there change m_markState and invalidate the
 * list, and the repaint ends in DrawItem, which picks the look of the cross from that state. Other
 * messages go on to the procedure saved in g_listProc.
 */
#include "manager/controls/DeletedComboBox.h"

#include "manager/controls/ControlMessages.h"

IMPLEMENT_DYNAMIC(CDeletedComboBox, CComboBox)

namespace {

// Every hooked list is a combo box's drop-down list, so they share one
// system procedure.
WNDPROC g_listProc = nullptr;

// A COLORREF is laid out as 0x00BBGGRR, so 0xFF0000 is pure blue and 0x0000FF pure red.
constexpr COLORREF kSelectedFill = 0xFF9933;
constexpr COLORREF kPressedFill = 0xFF0000;
constexpr COLORREF kCross = 0x0000FF;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;

}  // namespace

// With the user data cleared, DeleteMarkProc finds no object and hands later messages straight to
// the system procedure. The list window may already be gone by now, hence the IsWindow test.
CDeletedComboBox::~CDeletedComboBox() {
    if (hookedList_ && ::IsWindow(hookedList_)) ::SetWindowLongPtrW(hookedList_, GWLP_USERDATA, 0);
}

// The object pointer is stored before the procedure is swapped, so the first message through
// DeleteMarkProc already finds its object.
bool CDeletedComboBox::HookList() {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (!GetComboBoxInfo(&info) || !info.hwndList) return false;
    ::SetWindowLongPtrW(info.hwndList, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    hookedList_ = info.hwndList;
    const LONG_PTR old =
        ::SetWindowLongPtrW(info.hwndList, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CDeletedComboBox::DeleteMarkProc));
    if (!old) return false;
    // On a second call the old procedure is DeleteMarkProc itself; saving that would make it call
    // itself without end.
    if (reinterpret_cast<WNDPROC>(old) != &CDeletedComboBox::DeleteMarkProc)
        g_listProc = reinterpret_cast<WNDPROC>(old);
    return true;
}

void CDeletedComboBox::DrawItem(LPDRAWITEMSTRUCT dis) {
    // Windows passes an itemID of -1 for an empty combo box, which has no text to fetch.
    if (static_cast<int>(dis->itemID) < 0) return;
    CDC* dc = CDC::FromHandle(dis->hDC);
    CRect rc(dis->rcItem);
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    dc->FillSolidRect(&rc, selected ? kSelectedFill : kWhite);
    CString text;
    GetLBText(static_cast<int>(dis->itemID), text);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(selected ? kWhite : kBlack);
    CRect textRect(rc.left + 3, rc.top, rc.right, rc.bottom);
    dc->DrawText(text, &textRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (!selected) return;

    // The mark is as wide as the row is high: a row 200 wide and 20 high has it from 180 to 200.
    // OnListMessage tests the same strip.
    CRect square(rc.right - rc.Height(), rc.top, rc.right, rc.bottom);
    // Without the null brush, Rectangle would paint over the pressed fill.
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    if (m_markState == kHot || m_markState == kPressed) {
        if (m_markState == kPressed) dc->FillSolidRect(&square, kPressedFill);
        CPen frame(PS_SOLID, 1, kBlack);
        CPen* oldPen = dc->SelectObject(&frame);
        dc->Rectangle(&square);
        dc->SelectObject(oldPen);
    }
    square.DeflateRect(2, 2);
    CPen cross(PS_SOLID, 2, m_markState == kPressed ? kWhite : kCross);
    CPen* oldPen = dc->SelectObject(&cross);
    dc->MoveTo(square.left + 1, square.top + 1);
    dc->LineTo(square.right - 1, square.bottom - 1);
    dc->MoveTo(square.left + 1, square.bottom - 1);
    dc->LineTo(square.right - 1, square.top + 1);
    dc->SelectObject(oldPen);
    if (oldBrush) dc->SelectObject(static_cast<CBrush*>(oldBrush));
}

LRESULT CALLBACK CDeletedComboBox::DeleteMarkProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CDeletedComboBox*>(::GetWindowLongPtrW(list, GWLP_USERDATA));
    if (!self || !g_listProc) return g_listProc ? ::CallWindowProcW(g_listProc, list, message, wParam, lParam) : 0;
    return self->OnListMessage(list, message, wParam, lParam);
}

LRESULT CDeletedComboBox::OnListMessage(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_MOUSEMOVE && message != WM_LBUTTONDOWN && message != WM_LBUTTONUP)
        return ::CallWindowProcW(g_listProc, list, message, wParam, lParam);
    const int h = GetItemHeight(0);
    RECT client;
    ::GetClientRect(list, &client);
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    const bool inMarks = x > client.right - h && x < client.right && y > client.top && y < client.bottom;
    auto rowUnder = [&]() -> int {
        if (h <= 0) return -1;
        // With top index 3, row height 16 and y 40, the row is 3 + 2 = 5.
        const int row = static_cast<int>(::SendMessageW(list, LB_GETTOPINDEX, 0, 0)) + y / h;
        return row < GetCount() ? row : -1;
    };
    switch (message) {
    case WM_MOUSEMOVE:
        if (inMarks) {
            m_markState = kHot;
            // m_hot remembers that the pointer is in the strip, so moves within it do not repaint
            // the list each time.
            if (!m_hot) {
                m_hot = 1;
                ::InvalidateRect(list, nullptr, FALSE);
            }
        } else if (m_hot) {
            m_hot = 0;
            m_markState = kPlain;
            ::InvalidateRect(list, nullptr, FALSE);
        }
        break;
    case WM_LBUTTONDOWN:
        if (inMarks && rowUnder() >= 0) {
            m_pressed = 1;
            m_markState = kPressed;
            ::InvalidateRect(list, nullptr, FALSE);
            return 1;  // the press does not select the entry
        }
        break;
    case WM_LBUTTONUP: {
        if (m_pressed) {
            m_pressed = 0;
            m_markState = kPlain;
        }
        const int row = inMarks ? rowUnder() : -1;
        if (row >= 0) {
            CWnd* parent = GetParent();
            // SendMessage waits for the parent's answer, so the entry is still in the list while
            // the parent handles its index.
            if (parent && parent->SendMessage(WM_DELETE_COMBO_ITEM, static_cast<WPARAM>(row), 0) == 1)
                DeleteString(static_cast<UINT>(row));
        }
        break;
    }
    default: break;
    }
    return ::CallWindowProcW(g_listProc, list, message, wParam, lParam);
}
