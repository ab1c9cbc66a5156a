#pragma once
// A vertical stack of labelled rows, each hosting one child control (an
// edit or a combo box) in a column at the right. The list owns the rows'
// controls. Not used by the system's programs; part of the library.
#include <vector>

#include "ZBFC/ZBWindow.h"

enum ZB_CONTROL_TYPE {
    ZB_CONTROL_EDIT = 2,      // ZBEdit (skin mode)
    ZB_CONTROL_TYPE3 = 3,     // accepted, no control
    ZB_CONTROL_TYPE4 = 4,     // accepted, no control
    ZB_CONTROL_TYPE5 = 5,     // accepted, no control
    ZB_CONTROL_COMBOBOX = 6,  // ZBComboBox (read-only)
};

struct ZBCtrlListItem {
    ZBCtrlListItem(int id, ZB_CONTROL_TYPE type, const wchar_t* label, int height);
    ~ZBCtrlListItem();
    int id;
    ZB_CONTROL_TYPE type;
    ZBWindow* control;  // owned; null for types 3 to 5
    ZBString label;
    int height;
};

class ZBCtrlList : public ZBWindow {
public:
    ZBCtrlList();
    ~ZBCtrlList() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual BOOL Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, ZBRect rect,
                        HWND parent);
    using ZBWindow::Create;
    virtual LRESULT OnPaint();
    virtual LRESULT OnSize(UINT type, int cx, int cy);

    // A row with the next id (used up even when the call fails). The control,
    // null for types 3 to 5 (whose row is still added) and for a refused
    // type or a failed creation (no row then). Placed by the next layout.
    ZBWindow* AddCtrl(ZB_CONTROL_TYPE type, const wchar_t* label, int height);
    int GetItemCount() const { return static_cast<int>(items_.size()); }
    ZBCtrlListItem* GetItem(int index) const;

protected:
    void Clear();

    std::vector<ZBCtrlListItem*> items_;
    int nextId_;
    int controlWidth_;
};
