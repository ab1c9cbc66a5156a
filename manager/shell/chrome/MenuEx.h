#pragma once
// CMenuEx: the client's context menus. It copies a menu resource into a
// menu of its own whose popups are CMenuEx objects with owner-drawn items,
// drawn flat: a pale background, a light blue selection box with a blue
// frame, a "√" box for checked items and thin grey separators.
//
// The window that tracks such a menu hands WM_MEASUREITEM to
// CMenuEx::MeasureMenuItem (or CMenu::DispatchOwnerDraw) and WM_DRAWITEM to
// CMenu::DispatchOwnerDraw, which finds the CMenuEx by its handle.
//
// Use: LoadMenu(178) with the popup flag clear, set the flag, translate the
// texts, take GetSubMenuEx(n), InitPopup it, delete what does not apply,
// TrackPopupMenu with the pane as owner; the CMenuEx goes at the end of the
// handler with its menu.
//
// UI thread only (the table of live item records is not locked).
#include <memory>
#include <vector>

#include "platform/mfc/CGdiObject.h"
#include "platform/mfc/CMenu.h"

class CMenuEx;

// One item's record; the item's data while it is owner-drawn.
struct tagMENUITEM {
    CString text;         // with its '&' marker and an optional tab and accelerator
    UINT id = 0;          // 0 separator, 0xFFFFFFFF a popup item
    int width = 0;        // text width + 10 (item), + 25 (popup item), 0 (separator)
    int height = 0;       // 2 for items, the separator height for separators
    int imageIndex = -1;  // no image
    BOOL hasSubMenu = FALSE;
    std::unique_ptr<CMenuEx> subMenu;  // the popup's own menu
};

class CMenuEx : public CMenu {
public:
    CMenuEx();
    ~CMenuEx() override;

    // Builds the menu from the program's menu resource `id`; TRUE when every item was copied.
    BOOL LoadMenu(UINT id);
    // The same from a menu handle, which is destroyed afterwards.
    BOOL CopyFrom(HMENU menu);
    // One item by position (flags carry MF_BYPOSITION); `idOrSubMenu` is a
    // sub-menu handle with MF_POPUP, whose items are taken into a new CMenuEx.
    BOOL InsertItem(UINT position, UINT flags, UINT_PTR idOrSubMenu, const wchar_t* text);
    // Refreshes a CMenuEx's owner-drawn items from the menu's current texts
    // (after a translation); nothing for another menu.
    static void InitPopup(CMenu* menu);
    // The item size of one of this class's items (ODT_MENU only).
    static void MeasureMenuItem(LPMEASUREITEMSTRUCT mis);
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override { MeasureMenuItem(mis); }
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    // Frees the records (and with them the sub-menus) and destroys the menu.
    virtual BOOL DestroyMenu();

    // The popup of the item at `position`, or null.
    CMenuEx* GetSubMenuEx(int position) const;
    const tagMENUITEM* GetRecord(int position) const;
    int GetRecordCount() const { return static_cast<int>(items_.size()); }

    BOOL m_popup = FALSE;  // 1: a popup whose items are owner-drawn; 0: a menu bar with plain items
    int m_separatorHeight = 10;
    COLORREF m_background = 0xFBE7E7;
    COLORREF m_selectedText;
    COLORREF m_normalText;
    COLORREF m_iconColumn = 0xFBE7E7;
    COLORREF m_selectionFrame = 0xC56A31;
    COLORREF m_selectionFill = 0xFDDCC8;
    int m_iconWidth = 20;
    int m_iconHeight = 20;

private:
    std::unique_ptr<tagMENUITEM> MakeRecord(UINT flags, UINT_PTR idOrSubMenu, const wchar_t* text);
    BOOL MakeOwnerDrawn(UINT position, tagMENUITEM* record);
    BOOL CopyItems(HMENU source);
    void Rebuild();
    void SelectionBox(CDC* dc, const RECT& r);
    void DrawIcon(CDC* dc, const RECT& item, UINT state);

    CPen* pen_ = nullptr;
    CBrush* brush_ = nullptr;
    std::vector<std::unique_ptr<tagMENUITEM>> items_;
};
