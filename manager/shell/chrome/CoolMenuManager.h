#pragma once
// CCoolMenuManager: draws the main frame's popup menus (those of the menu
// bar, which the frame owns) in the client's flat look. Hooked on the
// frame's window, it makes every item of a popup owner-drawn as the popup
// opens, measures, draws and answers mnemonics for those items, and turns
// every converted menu back into plain items when the menu closes, so the
// frame's menus are plain whenever none is shown.
//
// UI thread only.
#include <list>
#include <unordered_set>

#include "manager/shell/chrome/SubclassWnd.h"
#include "platform/mfc/CGdiObject.h"
#include "platform/ui/winuser_controls.h"

class CFrameWnd;
class CMenu;

class CCoolMenuManager : public CSubclassWnd {
public:
    static constexpr DWORD kSignature = 0x3064696D;

    CCoolMenuManager() = default;
    ~CCoolMenuManager() override;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    virtual void Destroy();
    virtual void Refresh();
    virtual void OnInitMenuPopup(CMenu* popup, UINT index, BOOL systemMenu);
    virtual BOOL OnMeasureItem(LPMEASUREITEMSTRUCT mis);
    virtual BOOL OnDrawItem(LPDRAWITEMSTRUCT dis);
    virtual LRESULT OnMenuChar(UINT ch, UINT flags, CMenu* menu);
    virtual void OnMenuSelect(UINT item, UINT flags, HMENU menu);

    // Makes the items of `menu` owner-drawn (convert) or plain again.
    void ConvertMenu(CMenu* menu, UINT index, BOOL systemMenu, BOOL convert);
    const std::list<HMENU>& ConvertedMenus() const { return converted_; }

    BOOL m_bConvert = TRUE;
    CFrameWnd* m_pFrame = nullptr;
    int m_boxWidth = 20;
    int m_boxHeight = 19;

    // The data of every converted item.
    struct ItemRecord {
        DWORD signature = kSignature;
        CString text;  // the item's text saved at conversion
        UINT type = 0;
        int imageIndex = -1;
    };

private:
    bool IsOurs(ULONG_PTR data) const;
    CFont* MenuFont();
    void DrawText(CDC* dc, const ItemRecord& r, CRect area, COLORREF color);

    std::list<HMENU> converted_;  // newest first
    std::unordered_set<ItemRecord*> records_;
    CFont* font_ = nullptr;
};
