/*
 * Turns popup menu items into owner-drawn ones while a menu is open and draws them itself.
 * WindowProc routes the hooked window's messages: opening a popup converts its items and hangs an
 * ItemRecord on each, the measure, draw and mnemonic handlers read those records, and the close of
 * the menu converts everything back. The set records_ owns the records and also decides which
 * items belong to this class. The list converted_ remembers the menus still to be restored.
 */
#include "manager/shell/chrome/CoolMenuManager.h"

#include <algorithm>
#include <cwctype>

#include "manager/shell/chrome/ChromeColors.h"
#include "platform/mfc/afxwin.h"

namespace {

constexpr COLORREF kCheckColumn = 0xFBE7E7, kMenuBack = 0xFCFCFC;
constexpr COLORREF kSelectedFill = 0xFDDCC8, kSelectedFrame = 0xC56A31;

// Fills and frames a rectangle in the selected look; OnDrawItem uses it for a whole selected item
// and for the small square behind a check mark.
void SelectedBackground(CDC* dc, const CRect& r) {
    dc->FillSolidRect(&r, kSelectedFill);
    COLORREF frame = kSelectedFrame;
    // A highlight that maps onto this grey would make the blue frame clash.
    const COLORREF h10 = GuiDrawLayer::GetHighlightFrameColor();
    if (GetNearestColor(dc->m_hDC, h10) == 0xC9BEBC) frame = GetSysColor(COLOR_BTNSHADOW);
    CBrush brush;
    brush.CreateSolidBrush(frame);
    dc->FrameRect(&r, &brush);
}

// The left 24 pixels are the check column, the rest is the menu's plain background.
void NormalBackground(CDC* dc, const CRect& r) {
    dc->FillSolidRect(r.left, r.top, 24, r.Height(), kCheckColumn);
    dc->FillSolidRect(r.left + 24, r.top, r.Width() - 24, r.Height(), kMenuBack);
}

}  // namespace

CCoolMenuManager::~CCoolMenuManager() {
    // The menus go back to plain items before the records are deleted, because their items hold
    // raw pointers to these records. A menu may have been destroyed since its conversion, hence
    // the IsMenu test.
    while (!converted_.empty()) {
        HMENU m = converted_.front();
        converted_.pop_front();
        if (::IsMenu(m)) ConvertMenu(CMenu::FromHandle(m), 0, FALSE, FALSE);
    }
    // What is left here belongs to menus that no longer exist, so no item had its record taken
    // back by ConvertMenu.
    for (ItemRecord* r : records_) delete r;
    records_.clear();
    Destroy();
    HookWindow(nullptr);
}

// Drops only the cached font; MenuFont creates it again at the next measuring or drawing.
void CCoolMenuManager::Destroy() {
    delete font_;
    font_ = nullptr;
}

// Run on a change of system colours or settings, so that the next menu takes up a new menu font.
void CCoolMenuManager::Refresh() {
    Destroy();
    m_boxWidth = 20;
    m_boxHeight = 19;
}

CFont* CCoolMenuManager::MenuFont() {
    if (font_ == nullptr) {
        // The structure size is given twice, in cbSize and as a parameter, and both must agree for
        // the call to succeed.
        NONCLIENTMETRICSW ncm{};
        ncm.cbSize = kNonClientMetricsOriginalSize;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0);
        font_ = new CFont;
        font_->CreateFontIndirect(&ncm.lfMenuFont);
    }
    return font_;
}

LRESULT CCoolMenuManager::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITMENUPOPUP:
        // The frame's own handling first: it sets the items' enabled and checked states.
        CSubclassWnd::WindowProc(message, wParam, lParam);
        // The low word of lParam is the popup's position in its parent, the high word tells
        // whether it is the system menu.
        OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_MENUSELECT: OnMenuSelect(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam)); break;
    case WM_MENUCHAR: {
        const LRESULT r =
            OnMenuChar(LOWORD(wParam), HIWORD(wParam), CMenu::FromHandle(reinterpret_cast<HMENU>(lParam)));
        // Zero means that no item matched, and the key then goes on to the base class.
        if (r != 0) return r;
        break;
    }
    case WM_MEASUREITEM:
        // Items that are not ours fall through to the base class, so other owner-drawn items keep
        // their own handling.
        if (OnMeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam))) return TRUE;
        break;
    case WM_DRAWITEM:
        if (OnDrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam))) return TRUE;
        break;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE: Refresh(); break;
    default: break;
    }
    return CSubclassWnd::WindowProc(message, wParam, lParam);
}

// The set is searched first, so data that some other owner put on an item is compared as a pointer
// but never dereferenced.
bool CCoolMenuManager::IsOurs(ULONG_PTR data) const {
    auto* r = reinterpret_cast<ItemRecord*>(data);
    return records_.count(r) != 0 && r->signature == kSignature;
}

void CCoolMenuManager::OnInitMenuPopup(CMenu* popup, UINT index, BOOL systemMenu) {
    // With m_bConvert set to FALSE the same pass restores items instead of converting them.
    if (popup != nullptr) ConvertMenu(popup, index, systemMenu, m_bConvert);
}

// Walks the items by position and switches each between plain and owner-drawn. Running it twice in
// the same direction is harmless: a converted item keeps its record, and a plain one is skipped on
// the way back.
void CCoolMenuManager::ConvertMenu(CMenu* menu, UINT, BOOL systemMenu, BOOL convert) {
    const int count = ::GetMenuItemCount(menu->m_hMenu);
    for (int pos = 0; pos < count; ++pos) {
        wchar_t text[513] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA | MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 513;
        if (!::GetMenuItemInfoW(menu->m_hMenu, static_cast<UINT>(pos), TRUE, &info)) continue;
        // Items of other owners are never touched; the system menu's own items stay plain.
        if (info.dwItemData != 0 && !IsOurs(info.dwItemData)) continue;
        // System commands have identifiers from 0xF000 upwards, so the test leaves them out along
        // with items whose identifier is 0.
        if (systemMenu && (info.wID == 0 || info.wID >= 0xF000)) continue;
        auto* record = reinterpret_cast<ItemRecord*>(info.dwItemData);
        MENUITEMINFOW change{};
        change.cbSize = sizeof change;
        if (convert) {
            change.fMask = MIIM_FTYPE | MIIM_DATA;
            change.fType = info.fType | MFT_OWNERDRAW;
            // A submenu opened again before the whole menu closes already has its records; then
            // only the text is stored anew. The type is kept so that measuring and drawing can
            // recognise separators.
            if (record == nullptr) {
                record = new ItemRecord;
                record->type = change.fType;
                records_.insert(record);
            }
            record->text = text;
            change.dwItemData = reinterpret_cast<ULONG_PTR>(record);
            // A menu is listed once however often it opens.
            if (std::find(converted_.begin(), converted_.end(), menu->m_hMenu) == converted_.end())
                converted_.push_front(menu->m_hMenu);
        } else {
            if (record == nullptr && !(info.fType & MFT_OWNERDRAW)) continue;
            change.fMask = MIIM_FTYPE | MIIM_DATA;
            change.fType = info.fType & ~MFT_OWNERDRAW;
            change.dwItemData = 0;
            if (record != nullptr) {
                change.fMask |= MIIM_STRING;
                // The local string must outlive the SetMenuItemInfoW call, since dwTypeData points
                // into its buffer.
                const CString back = record->text.Left(256);
                change.dwTypeData = const_cast<wchar_t*>(static_cast<const wchar_t*>(back));
                ::SetMenuItemInfoW(menu->m_hMenu, static_cast<UINT>(pos), TRUE, &change);
                // The record goes only after the item's data has been set to 0, so the item does
                // not point to freed memory.
                records_.erase(record);
                delete record;
                continue;
            }
        }
        ::SetMenuItemInfoW(menu->m_hMenu, static_cast<UINT>(pos), TRUE, &change);
    }
}

// Windows reports the close of a menu with flags 0xFFFF and no handle. Only then are the menus
// restored, so a submenu that was left earlier stays converted until the whole menu closes.
void CCoolMenuManager::OnMenuSelect(UINT, UINT flags, HMENU menu) {
    if (menu != nullptr || flags != 0xFFFF) return;  // not the close of the menu
    while (!converted_.empty()) {
        HMENU m = converted_.front();
        converted_.pop_front();
        if (::IsMenu(m)) ConvertMenu(CMenu::FromHandle(m), 0, FALSE, FALSE);
    }
}

BOOL CCoolMenuManager::OnMeasureItem(LPMEASUREITEMSTRUCT mis) {
    if (mis == nullptr || mis->CtlType != ODT_MENU || !IsOurs(mis->itemData)) return FALSE;
    const auto* r = reinterpret_cast<const ItemRecord*>(mis->itemData);
    if (r->type & MFT_SEPARATOR) {
        mis->itemHeight = static_cast<UINT>(GetSystemMetrics(SM_CYMENU) / 2);
        mis->itemWidth = 0;
        return TRUE;
    }
    // The message brings no DC, so the text is measured on a screen DC with the same font that
    // drawing uses. With a menu height of 20 and a text height of 16, the item becomes 22 high.
    CWindowDC dc(nullptr);
    CFont* old = dc.SelectObject(MenuFont());
    CRect box(0, 0, 0, 0);
    dc.DrawText(r->text, &box, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
    dc.SelectObject(old);
    mis->itemHeight = static_cast<UINT>(std::max<int>(GetSystemMetrics(SM_CYMENU), box.Height()) + 2);
    // 25 + two boxes + 15, less the check column that the menu adds itself.
    mis->itemWidth = static_cast<UINT>(box.Width() + 25 + 2 * m_boxWidth + 15 - GetSystemMetrics(SM_CXMENUCHECK));
    return TRUE;
}

// Text before a tab is drawn at the left and text after it at the right of the same area, so
// "Open\tCtrl+O" shows its shortcut right-aligned. Without a tab, Find gives -1 and the whole text
// goes left.
void CCoolMenuManager::DrawText(CDC* dc, const ItemRecord& r, CRect area, COLORREF color) {
    dc->SetTextColor(color);
    const int tab = r.text.Find(L'\t');
    const CString left = tab < 0 ? r.text : r.text.Left(tab);
    dc->DrawText(left, &area, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (tab >= 0) dc->DrawText(r.text.Mid(tab + 1), &area, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
}

BOOL CCoolMenuManager::OnDrawItem(LPDRAWITEMSTRUCT dis) {
    if (dis == nullptr || dis->CtlType != ODT_MENU || !IsOurs(dis->itemData)) return FALSE;
    const auto* r = reinterpret_cast<const ItemRecord*>(dis->itemData);
    CDC* dc = CDC::FromHandle(dis->hDC);
    const CRect R = dis->rcItem;
    // A grayed item keeps the normal background even when selected.
    const bool selected = dis->itemState & ODS_SELECTED, grayed = dis->itemState & ODS_GRAYED;
    if (r->type & MFT_SEPARATOR) {
        NormalBackground(dc, R);
        CRect line(R.left + 29, R.top + R.Height() / 2, R.right, R.top + R.Height() / 2 + 2);
        dc->DrawEdge(&line, EDGE_ETCHED, BF_TOP);
        return TRUE;
    }
    if (selected && !grayed)
        SelectedBackground(dc, R);
    else
        NormalBackground(dc, R);
    CRect box(R.left, R.top, R.left + m_boxWidth, R.top + m_boxHeight);
    // Centres the box vertically: in an item 22 high, a box of 19 moves down by 3 / 2 = 1.
    box.OffsetRect(0, (R.bottom - box.bottom) / 2);
    CFont* old = dc->SelectObject(MenuFont());
    dc->SetBkMode(TRANSPARENT);
    if ((dis->itemState & ODS_CHECKED) && !grayed) {
        SelectedBackground(dc, CRect(box.left + 2, box.top + 2, box.right - 1, box.bottom - 1));
        CRect mark(box.left + 5, box.top, box.right, box.bottom);
        dc->DrawText(L"√", 1, &mark, DT_SINGLELINE | DT_VCENTER);
    }
    // The text starts beyond the 24-pixel check column and ends 20 pixels before the right edge.
    const CRect area(R.left + 34, R.top, R.right - 20, R.bottom);
    if (grayed) {
        const COLORREF gray = GetSysColor(COLOR_GRAYTEXT);
        // Grayed text looks embossed: a light copy one pixel to the lower right goes first and the
        // gray text over it. A selected item gets the light copy only if the gray equals the hover
        // colour.
        if (!selected || gray == GuiDrawLayer::GetHoverColor()) {
            CRect raised = area;
            raised.OffsetRect(1, 1);
            DrawText(dc, *r, raised, GetSysColor(COLOR_BTNHIGHLIGHT));
        }
        DrawText(dc, *r, area, gray);
    } else {
        DrawText(dc, *r, area, GetSysColor(COLOR_MENUTEXT));
    }
    dc->SelectObject(old);
    return TRUE;
}

// Windows cannot match mnemonics of owner-drawn items by itself, so this looks for the character
// after the first ampersand of each saved text, ignoring case. The low word of the answer is a
// position, the high word the action.
LRESULT CCoolMenuManager::OnMenuChar(UINT ch, UINT, CMenu* menu) {
    if (menu == nullptr) return 0;
    const wint_t key = std::towupper(static_cast<wint_t>(ch));
    std::vector<int> matches;
    int current = -1;
    const int count = ::GetMenuItemCount(menu->m_hMenu);
    for (int pos = 0; pos < count; ++pos) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA | MIIM_FTYPE | MIIM_STATE;
        ::GetMenuItemInfoW(menu->m_hMenu, static_cast<UINT>(pos), TRUE, &info);
        if (info.fState & MFS_HILITE) current = pos;
        if (!(info.fType & MFT_OWNERDRAW) || !IsOurs(info.dwItemData)) continue;
        const CString& text = reinterpret_cast<const ItemRecord*>(info.dwItemData)->text;
        const int amp = text.Find(L'&');
        // The length test covers a text that ends in an ampersand.
        if (amp >= 0 && amp + 1 < text.GetLength() && std::towupper(static_cast<wint_t>(text[amp + 1])) == key)
            matches.push_back(pos);
    }
    if (matches.empty()) return 0;
    // MNC_EXECUTE and MNC_SELECT are not 0, so even a match at position 0 differs from the "no
    // match" answer.
    if (matches.size() == 1) return MAKELRESULT(matches[0], MNC_EXECUTE);
    // Positions were collected in ascending order, so the first one beyond the highlighted item is
    // the next. With matches 1, 4 and 7, the key moves from 4 to 7 and from 7 back to 1.
    for (int m : matches)
        if (m > current) return MAKELRESULT(m, MNC_SELECT);
    return MAKELRESULT(matches[0], MNC_SELECT);
}
