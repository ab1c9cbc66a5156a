/*
 * Copies a menu item by item into a new one, then refreshes, measures and paints the owner-drawn
 * items of its popups. Each item gets a heap record whose address becomes the owner-drawn item's
 * data, and a nested popup becomes another CMenuEx held by its record. Measuring and drawing
 * accept an address only if it is in a shared set of live records. The records follow the order of
 * the native items, so after items are deleted from the native menu directly a refresh has to
 * realign them.
 */
#include "manager/shell/chrome/MenuEx.h"

#include <mutex>
#include <unordered_set>

#include "platform/mfc/afxwin.h"

namespace {

constexpr COLORREF kSeparatorLine = 0xB8C2C5;
constexpr int kMaxText = 1024;

// Every live record, so that items carrying anybody else's data are left alone.
std::unordered_set<const tagMENUITEM*>& Records() {
    static std::unordered_set<const tagMENUITEM*> records;
    return records;
}

// Compares the address without following it, so item data of any other origin can be asked about.
bool IsRecord(ULONG_PTR data) { return data != 0 && Records().count(reinterpret_cast<const tagMENUITEM*>(data)) != 0; }

// Measured as it comes on a DC of the main window, no font selected.
int TextWidth(const CString& text) {
    CWnd* main = AfxGetMainWnd();
    // Without a main window the handle is null and GetDC returns the screen's DC. The extent
    // counts an '&' marker as a character of its own, so such a text measures wider than it is
    // drawn.
    HWND window = main != nullptr ? main->GetSafeHwnd() : nullptr;
    HDC dc = GetDC(window);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, text.GetLength(), &size);
    ReleaseDC(window, dc);
    return size.cx;
}

CString ItemText(HMENU menu, UINT position) {
    wchar_t buf[kMaxText + 1] = {};
    GetMenuStringW(menu, position, buf, kMaxText + 1, MF_BYPOSITION);
    return buf;
}

// The disabled (embossed) style, '&' shown as an underline.
void DrawDisabled(CDC* dc, CPoint at, const CString& text) {
    ::DrawStateW(dc->m_hDC, nullptr, nullptr, reinterpret_cast<LPARAM>(static_cast<const wchar_t*>(text)),
                 static_cast<WPARAM>(text.GetLength()), at.x, at.y, 0, 0, DST_PREFIXTEXT | DSS_DISABLED);
}

}  // namespace

CMenuEx::CMenuEx() : m_selectedText(GetSysColor(COLOR_MENUTEXT)), m_normalText(GetSysColor(COLOR_MENUTEXT)) {}

CMenuEx::~CMenuEx() { DestroyMenu(); }

// The records leave the shared set before they are freed, so a later measure or draw request finds
// no match. Clearing items_ also destroys the nested CMenuEx objects with their menus. With pen
// and brush null, the next SelectionBox builds them from the current colours.
BOOL CMenuEx::DestroyMenu() {
    delete pen_;
    delete brush_;
    pen_ = nullptr;
    brush_ = nullptr;
    for (const auto& r : items_) Records().erase(r.get());
    items_.clear();
    return m_hMenu != nullptr ? CMenu::DestroyMenu() : FALSE;
}

BOOL CMenuEx::LoadMenu(UINT id) {
    HMENU source = ::LoadMenuW(nullptr, MAKEINTRESOURCEW(id));
    if (source == nullptr) return FALSE;
    return CopyFrom(source);
}

BOOL CMenuEx::CopyFrom(HMENU source) {
    if (m_hMenu != nullptr) DestroyMenu();
    Attach(m_popup ? ::CreatePopupMenu() : ::CreateMenu());
    // On success the source is empty by now and only its shell is destroyed; after a failure the
    // items still in it go too, while those already copied stay here.
    const BOOL copied = CopyItems(source);
    ::DestroyMenu(source);
    return copied;
}

BOOL CMenuEx::CopyItems(HMENU source) {
    // Items are taken out of the source from the front, so a sub-menu
    // changes hands instead of being destroyed with the source.
    while (::GetMenuItemCount(source) > 0) {
        const UINT id = ::GetMenuItemID(source, 0);
        const UINT state = ::GetMenuState(source, 0, MF_BYPOSITION);
        const CString text = ItemText(source, 0);
        const UINT end = static_cast<UINT>(items_.size());
        BOOL ok;
        // Tested before MF_SEPARATOR because for a popup GetMenuState puts the item count in the
        // high byte, and a count of 8 sets that same bit, 0x800.
        if (state & MF_POPUP) {
            HMENU sub = ::GetSubMenu(source, 0);
            ::RemoveMenu(source, 0, MF_BYPOSITION);
            // The mask drops the item count. A grayed popup with 5 items reads 0x0511, which
            // becomes 0x0411: grayed, popup, by position.
            ok = InsertItem(end, ((state & 0xFF) & ~MF_POPUP) | MF_POPUP | MF_BYPOSITION,
                            reinterpret_cast<UINT_PTR>(sub), text);
        } else {
            ::DeleteMenu(source, 0, MF_BYPOSITION);
            ok = (state & MF_SEPARATOR) ? InsertItem(end, MF_SEPARATOR | MF_BYPOSITION, 0, L"")
                                        : InsertItem(end, (state & 0xFFFF) | MF_BYPOSITION, id, text);
        }
        if (!ok) return FALSE;
    }
    return TRUE;
}

std::unique_ptr<tagMENUITEM> CMenuEx::MakeRecord(UINT flags, UINT_PTR idOrSubMenu, const wchar_t* text) {
    auto r = std::make_unique<tagMENUITEM>();
    if (flags & MF_SEPARATOR) {
        r->height = m_separatorHeight;
        return r;
    }
    r->text = text != nullptr ? text : L"";
    r->height = 2;
    if (flags & MF_POPUP) {
        r->subMenu = std::make_unique<CMenuEx>();
        // Set before CopyFrom, which chooses the menu kind and the owner drawing by it. CopyFrom
        // also destroys the handle passed in, so InsertItem has to insert the new CMenuEx's handle
        // instead.
        r->subMenu->m_popup = TRUE;
        r->subMenu->CopyFrom(reinterpret_cast<HMENU>(idOrSubMenu));
        r->width = TextWidth(r->text) + 25;
        // The value GetMenuItemID gives for an item that opens a popup, so Rebuild can compare ids
        // directly.
        r->id = 0xFFFFFFFF;
        r->hasSubMenu = TRUE;
    } else {
        r->width = TextWidth(r->text) + 10;
        r->id = static_cast<UINT>(idOrSubMenu);
    }
    return r;
}

BOOL CMenuEx::MakeOwnerDrawn(UINT position, tagMENUITEM* r) {
    if (!r->hasSubMenu && r->id == 0) {
        // An owner-drawn separator: the window layer keeps its own separator
        // height for it (and never selects it) but leaves the drawing to us.
        MENUITEMINFOW sep{};
        sep.cbSize = sizeof sep;
        sep.fMask = MIIM_FTYPE | MIIM_DATA;
        sep.fType = MFT_SEPARATOR | MFT_OWNERDRAW;
        sep.dwItemData = reinterpret_cast<ULONG_PTR>(r);
        return ::SetMenuItemInfoW(m_hMenu, position, TRUE, &sep);
    }
    UINT flags = MF_OWNERDRAW | MF_BYPOSITION;
    UINT_PTR newId = r->id;
    if (r->hasSubMenu) {
        flags |= MF_POPUP;
        newId = reinterpret_cast<UINT_PTR>(r->subMenu->m_hMenu);
    }
    // ModifyMenuW replaces the item's state as well, so its check mark and grayed state are read
    // first and passed back in.
    const UINT keep = ::GetMenuState(m_hMenu, position, MF_BYPOSITION) & (MF_CHECKED | MF_GRAYED | MF_DISABLED);
    if (!::ModifyMenuW(m_hMenu, position, flags | keep, newId, reinterpret_cast<LPCWSTR>(r))) return FALSE;
    // The item keeps its text beside the drawing, so a translation (and the
    // next refresh) can read and replace it.
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<wchar_t*>(static_cast<const wchar_t*>(r->text));
    ::SetMenuItemInfoW(m_hMenu, position, TRUE, &info);
    return TRUE;
}

BOOL CMenuEx::InsertItem(UINT position, UINT flags, UINT_PTR idOrSubMenu, const wchar_t* text) {
    std::unique_ptr<tagMENUITEM> r = MakeRecord(flags, idOrSubMenu, text);
    const UINT_PTR inserted = r->hasSubMenu ? reinterpret_cast<UINT_PTR>(r->subMenu->m_hMenu) : idOrSubMenu;
    if (!::InsertMenuW(m_hMenu, position, flags, inserted, (flags & MF_SEPARATOR) ? nullptr : text)) return FALSE;
    // A position of 0xFFFFFFFF appends, so the index is cut to the record count: with 3 records it
    // becomes 3.
    const UINT at = std::min<UINT>(position, static_cast<UINT>(items_.size()));
    if (m_popup && !MakeOwnerDrawn(at, r.get())) {
        // The plain item stays; a sub-menu handed to it must not outlive its record.
        if (r->hasSubMenu) {
            ::RemoveMenu(m_hMenu, at, MF_BYPOSITION);
        }
        return FALSE;
    }
    Records().insert(r.get());
    items_.insert(items_.begin() + at, std::move(r));
    return TRUE;
}

void CMenuEx::InitPopup(CMenu* menu) {
    if (auto* ex = dynamic_cast<CMenuEx*>(menu)) ex->Rebuild();
}

void CMenuEx::Rebuild() {
    if (!m_popup) return;
    const int count = ::GetMenuItemCount(m_hMenu);
    // Walks native items and records side by side. On a mismatch a fresh record is inserted and
    // the old ones shift back, to be cut off after the loop. With commands 1, 2, 3 and 2 deleted,
    // position 1 finds id 3 against record 2, inserts a new record for 3, and the trim removes the
    // old 3 and 2.
    for (int pos = 0; pos < count; ++pos) {
        const UINT upos = static_cast<UINT>(pos);
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE;
        ::GetMenuItemInfoW(m_hMenu, upos, TRUE, &info);
        const bool ownerDrawn = info.fType & MFT_OWNERDRAW;
        const UINT state = ::GetMenuState(m_hMenu, upos, MF_BYPOSITION) | (info.fType & MFT_SEPARATOR);
        const UINT id = (state & MF_SEPARATOR) ? 0 : ::GetMenuItemID(m_hMenu, pos);
        const CString text = ItemText(m_hMenu, upos);
        tagMENUITEM* r = pos < static_cast<int>(items_.size()) ? items_[upos].get() : nullptr;
        if (r != nullptr && r->id == id) {
            if (id == 0) {
                if (r->text == text || !ownerDrawn) r->text = text;
            } else {
                r->text = text;
                // The width can grow but not shrink: an item recorded at 70 whose new text
                // measures 50 stays at 70, since 50 + 10 is less.
                r->width = std::max(r->width, TextWidth(text) + (r->hasSubMenu ? 25 : 10));
                if (r->hasSubMenu) r->subMenu->Rebuild();
            }
            MakeOwnerDrawn(upos, r);
            continue;
        }
        UINT flags = state & MF_SEPARATOR ? MF_SEPARATOR : 0;
        UINT_PTR what = id;
        if (state & MF_POPUP) {
            flags = MF_POPUP;
            HMENU sub = ::GetSubMenu(m_hMenu, pos);
            // The item hands its sub-menu to the new record's CMenuEx.
            MENUITEMINFOW detach{};
            detach.cbSize = sizeof detach;
            detach.fMask = MIIM_SUBMENU;
            detach.hSubMenu = nullptr;
            ::SetMenuItemInfoW(m_hMenu, upos, TRUE, &detach);
            what = reinterpret_cast<UINT_PTR>(sub);
        }
        std::unique_ptr<tagMENUITEM> made = MakeRecord(flags, what, text);
        MakeOwnerDrawn(upos, made.get());
        Records().insert(made.get());
        items_.insert(items_.begin() + pos, std::move(made));
    }
    while (static_cast<int>(items_.size()) > count) {
        Records().erase(items_.back().get());
        items_.pop_back();
    }
}

CMenuEx* CMenuEx::GetSubMenuEx(int position) const {
    const tagMENUITEM* r = GetRecord(position);
    return r != nullptr ? r->subMenu.get() : nullptr;
}

const tagMENUITEM* CMenuEx::GetRecord(int position) const {
    if (position < 0 || position >= static_cast<int>(items_.size())) return nullptr;
    return items_[static_cast<size_t>(position)].get();
}

void CMenuEx::MeasureMenuItem(LPMEASUREITEMSTRUCT mis) {
    if (mis == nullptr || mis->CtlType != ODT_MENU || !IsRecord(mis->itemData)) return;
    const auto* r = reinterpret_cast<const tagMENUITEM*>(mis->itemData);
    mis->itemWidth = static_cast<UINT>(r->width);
    mis->itemHeight = static_cast<UINT>(r->height);
    // A text 60 wide was recorded as 70 by 2 and is reported as 90 by 22. Separators have id 0 and
    // keep their recorded size.
    if (r->id != 0) {  // room for the icon box
        mis->itemWidth += 20;
        mis->itemHeight += 20;
    }
}

void CMenuEx::SelectionBox(CDC* dc, const RECT& r) {
    // Both objects are made on first use and kept, so a colour changed later shows only after
    // DestroyMenu has dropped them.
    if (pen_ == nullptr) {
        pen_ = new CPen;
        pen_->CreatePen(PS_SOLID, 1, m_selectionFrame);
    }
    if (brush_ == nullptr) {
        brush_ = new CBrush;
        brush_->CreateSolidBrush(m_selectionFill);
    }
    CPen* oldPen = dc->SelectObject(pen_);
    CBrush* oldBrush = dc->SelectObject(brush_);
    dc->Rectangle(&r);
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}

void CMenuEx::DrawItem(LPDRAWITEMSTRUCT dis) {
    if (dis == nullptr || dis->CtlType != ODT_MENU || !IsRecord(dis->itemData)) return;
    const auto* r = reinterpret_cast<const tagMENUITEM*>(dis->itemData);
    CDC* dc = CDC::FromHandle(dis->hDC);
    const CRect R = dis->rcItem;
    const bool grayed = dis->itemState & ODS_GRAYED, disabled = dis->itemState & ODS_DISABLED;
    const bool selected = dis->itemState & ODS_SELECTED;
    // Painted back to front: background, icon column, then the selection box across both. Grayed
    // and disabled items get no box even when selected.
    dc->FillSolidRect(&R, m_background);
    dc->FillSolidRect(R.left, R.top, 2 + m_iconWidth, R.Height(), m_iconColumn);
    if (selected && !grayed && !disabled) SelectionBox(dc, R);

    CRect text = R;
    text.left = R.left + 10 + m_iconWidth;
    dc->SetBkMode(TRANSPARENT);
    if (r->id != 0) {
        // DT_CALCRECT overwrites the rectangle it is given, so a copy is measured. A text 16 high
        // in a row of 22 starts 3 below the top.
        CRect measure = text;
        const int h = dc->DrawText(r->text, &measure, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
        text.top = R.top + (R.Height() - h) / 2;
        if (grayed) {
            DrawDisabled(dc, text.TopLeft(), r->text);
        } else {
            dc->SetTextColor(selected ? m_selectedText : m_normalText);
            dc->DrawText(r->text, &text, DT_EXPANDTABS | DT_SINGLELINE);
        }
    } else {
        // The line starts at the text column and leaves the icon column free; in a row 10 high it
        // lies 4 below the top.
        dc->FillSolidRect(text.left, R.top + R.Height() / 2 - 1, text.Width(), 1, kSeparatorLine);
    }
    dc->SetBkMode(OPAQUE);
    DrawIcon(dc, R, dis->itemState);
}

void CMenuEx::DrawIcon(CDC* dc, const RECT& item, UINT state) {
    if (!(state & ODS_CHECKED)) return;
    const CRect box(item.left + 1, item.top + 1, item.left + 1 + m_iconWidth, item.top + 1 + m_iconHeight);
    SelectionBox(dc, box);
    const CString mark = L"√";
    const CSize size = dc->GetTextExtent(mark);
    // Centred, then raised by 4: a mark 16 high in the 20 high box starts 2 above the box's top
    // edge.
    const CPoint at(box.left + (box.Width() - size.cx) / 2, box.top - 4 + (box.Height() - size.cy) / 2);
    const int mode = dc->SetBkMode(TRANSPARENT);
    if (state & ODS_GRAYED) {
        DrawDisabled(dc, at, mark);
    } else {
        dc->SetTextColor((state & ODS_SELECTED) ? m_selectedText : m_normalText);
        dc->TextOut(at.x, at.y, mark);
    }
    dc->SetBkMode(mode);
}
