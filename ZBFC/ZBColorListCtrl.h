#pragma once
// A list whose cells carry a background colour of their own (-1 none). Rows
// are white with black text; the selected row is framed instead of filled.
// It has no row limit.
#include <cstdint>
#include <vector>

#include "ZBFC/ZBListCtrl.h"

struct ZBColorListCtrlSubItem : ZBListCtrlSubItem {
    COLORREF background = static_cast<COLORREF>(-1);
};

class ZBColorListCtrl : public ZBListCtrl {
public:
    ZBColorListCtrl() {}
    ~ZBColorListCtrl() override {}
    int InsertItem(int index, const wchar_t* text, int image, unsigned long data) override;
    using ZBListCtrl::InsertItem;
    BOOL Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, ZBRect rect,
                HWND parent) override;
    using ZBListCtrl::Create;
    LRESULT OnPaint() override;

    BOOL SetItem(int column, const wchar_t* text, COLORREF background, unsigned long data);
    BOOL SetItem(int row, int column, const wchar_t* text, COLORREF background, unsigned long data);
    BOOL SetItemBkColor(int row, int column, COLORREF background);
};

// An exported holder of colour values.
class ZBColorList {
public:
    ZBColorList() {}
    ZBColorList(const ZBColorList&) = default;
    ZBColorList& operator=(const ZBColorList&) = default;
    virtual ~ZBColorList() {}
    std::vector<uint32_t> colors;
};
