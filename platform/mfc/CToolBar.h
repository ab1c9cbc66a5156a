#pragma once
// CToolBar: a bar of command buttons over a "ToolbarWindow32" control. The
// buttons come from SetButtons (ID_SEPARATOR for a gap) with pictures from
// a bitmap (LoadBitmap / SetBitmap, one picture per image-sized strip, in
// the order of the buttons). A click is the button's command, which goes to
// the frame's route; at idle time each button is enabled and checked by its
// command-UI (disabled without a handler). With CBRS_TOOLTIPS a button's
// tip is the second part of its command's string ("prompt\ntip"); with
// CBRS_FLYBY the status line shows the prompt while the mouse is over it.
//
// The borders and the gripper lie outside the control's client area (its
// frame), so the control paints its buttons as it would anywhere.
//
// Sections: button styles / CToolBarCtrl / CToolBar
#include <vector>

#include "platform/mfc/CControlBar.h"
#include "platform/mfc/CImageList.h"
#include "platform/mfc/CString.h"
#include "platform/ui/commctrl.h"

// ---- button styles: the control's style in the low word, its state above ----------------------------------------
constexpr UINT TBBS_BUTTON = MAKELONG(TBSTYLE_BUTTON, 0);
constexpr UINT TBBS_SEPARATOR = MAKELONG(TBSTYLE_SEP, 0);
constexpr UINT TBBS_CHECKBOX = MAKELONG(TBSTYLE_CHECK, 0);
constexpr UINT TBBS_GROUP = MAKELONG(TBSTYLE_GROUP, 0);
constexpr UINT TBBS_CHECKGROUP = MAKELONG(TBSTYLE_CHECKGROUP, 0);
constexpr UINT TBBS_PRESSED = MAKELONG(0, TBSTATE_PRESSED);
constexpr UINT TBBS_CHECKED = MAKELONG(0, TBSTATE_CHECKED);
constexpr UINT TBBS_INDETERMINATE = MAKELONG(0, TBSTATE_INDETERMINATE);
constexpr UINT TBBS_HIDDEN = MAKELONG(0, TBSTATE_HIDDEN);
constexpr UINT TBBS_DISABLED = MAKELONG(0, TBSTATE_ENABLED);  // set: the button is *not* enabled

// ---- CToolBarCtrl -----------------------------------------------------------------------------------------------
class CToolBarCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolBarCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(TOOLBARCLASSNAMEW, nullptr, style, rect, parent, id);
    }
    BOOL AddButtons(int count, const TBBUTTON* buttons) {
        return static_cast<BOOL>(Send(TB_ADDBUTTONSW, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buttons)));
    }
    BOOL InsertButton(int index, const TBBUTTON* button) {
        return static_cast<BOOL>(Send(TB_INSERTBUTTONW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(button)));
    }
    BOOL DeleteButton(int index) { return static_cast<BOOL>(Send(TB_DELETEBUTTON, static_cast<WPARAM>(index), 0)); }
    int GetButtonCount() const { return static_cast<int>(Send(TB_BUTTONCOUNT, 0, 0)); }
    BOOL GetButton(int index, TBBUTTON* button) const {
        return static_cast<BOOL>(Send(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(button)));
    }
    int CommandToIndex(UINT id) const { return static_cast<int>(Send(TB_COMMANDTOINDEX, id, 0)); }
    BOOL EnableButton(int id, BOOL enable = TRUE) {
        return static_cast<BOOL>(Send(TB_ENABLEBUTTON, static_cast<WPARAM>(id), MAKELONG(enable, 0)));
    }
    BOOL CheckButton(int id, BOOL check = TRUE) {
        return static_cast<BOOL>(Send(TB_CHECKBUTTON, static_cast<WPARAM>(id), MAKELONG(check, 0)));
    }
    BOOL PressButton(int id, BOOL press = TRUE) {
        return static_cast<BOOL>(Send(TB_PRESSBUTTON, static_cast<WPARAM>(id), MAKELONG(press, 0)));
    }
    BOOL HideButton(int id, BOOL hide = TRUE) {
        return static_cast<BOOL>(Send(TB_HIDEBUTTON, static_cast<WPARAM>(id), MAKELONG(hide, 0)));
    }
    BOOL Indeterminate(int id, BOOL on = TRUE) {
        return static_cast<BOOL>(Send(TB_INDETERMINATE, static_cast<WPARAM>(id), MAKELONG(on, 0)));
    }
    BOOL IsButtonEnabled(int id) const {
        return static_cast<BOOL>(Send(TB_ISBUTTONENABLED, static_cast<WPARAM>(id), 0));
    }
    BOOL IsButtonChecked(int id) const {
        return static_cast<BOOL>(Send(TB_ISBUTTONCHECKED, static_cast<WPARAM>(id), 0));
    }
    int GetState(int id) const { return static_cast<int>(Send(TB_GETSTATE, static_cast<WPARAM>(id), 0)); }
    BOOL SetState(int id, UINT state) {
        return static_cast<BOOL>(Send(TB_SETSTATE, static_cast<WPARAM>(id), MAKELONG(state, 0)));
    }
    // Pictures from a bitmap resource of `module` (null: the program), `count` of them.
    int AddBitmap(int count, HINSTANCE module, UINT id) {
        TBADDBITMAP add{module, id};
        return static_cast<int>(Send(TB_ADDBITMAP, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(&add)));
    }
    int AddBitmap(int count, HBITMAP bitmap) {
        TBADDBITMAP add{nullptr, reinterpret_cast<UINT_PTR>(bitmap)};
        return static_cast<int>(Send(TB_ADDBITMAP, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(&add)));
    }
    BOOL SetBitmapSize(CSize size) { return static_cast<BOOL>(Send(TB_SETBITMAPSIZE, 0, MAKELONG(size.cx, size.cy))); }
    BOOL SetButtonSize(CSize size) { return static_cast<BOOL>(Send(TB_SETBUTTONSIZE, 0, MAKELONG(size.cx, size.cy))); }
    CSize GetButtonSize() const {
        const DWORD s = static_cast<DWORD>(Send(TB_GETBUTTONSIZE, 0, 0));
        return CSize(LOWORD(s), HIWORD(s));
    }
    BOOL GetItemRect(int index, LPRECT rect) const {
        return static_cast<BOOL>(Send(TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
    }
    BOOL GetButtonInfo(int id, TBBUTTONINFOW* info) const {
        return static_cast<BOOL>(Send(TB_GETBUTTONINFOW, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(info)));
    }
    BOOL SetButtonInfo(int id, const TBBUTTONINFOW* info) {
        return static_cast<BOOL>(Send(TB_SETBUTTONINFOW, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(info)));
    }
    void AutoSize() { Send(TB_AUTOSIZE, 0, 0); }
    DWORD SetExtendedStyle(DWORD style) {
        return static_cast<DWORD>(Send(TB_SETEXTENDEDSTYLE, 0, static_cast<LPARAM>(style)));
    }
    HWND GetToolTips() const { return reinterpret_cast<HWND>(Send(TB_GETTOOLTIPS, 0, 0)); }
    int HitTest(LPPOINT point) const { return static_cast<int>(Send(TB_HITTEST, 0, reinterpret_cast<LPARAM>(point))); }
    int GetHotItem() const { return static_cast<int>(Send(TB_GETHOTITEM, 0, 0)); }
    CImageList* SetImageList(CImageList* list) {
        return CImageList::FromHandle(
            reinterpret_cast<HIMAGELIST>(Send(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list->GetSafeHandle()))));
    }

private:
    LRESULT Send(UINT m, WPARAM w, LPARAM l) const { return ::SendMessageW(m_hWnd, m, w, l); }
};

// ---- CToolBar -------------------------------------------------------------------------------------------------------
class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    CToolBar();
    ~CToolBar() override;

    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
    BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = TBSTYLE_FLAT, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                  CRect borders = CRect(0, 0, 0, 0), UINT id = AFX_IDW_TOOLBAR);

    // Button and picture sizes (the button is the picture and 7 x 6 around it).
    void SetSizes(SIZE button, SIZE image);
    void SetHeight(int height);
    BOOL LoadBitmap(UINT id);
    BOOL SetBitmap(HBITMAP bitmap);
    BOOL SetButtons(const UINT* ids, int count);

    int CommandToIndex(UINT id) const;
    UINT GetItemID(int index) const;
    void GetItemRect(int index, LPRECT rect) const;
    UINT GetButtonStyle(int index) const;
    void SetButtonStyle(int index, UINT style);
    void GetButtonInfo(int index, UINT& id, UINT& style, int& image) const;
    void SetButtonInfo(int index, UINT id, UINT style, int image);
    BOOL SetButtonText(int index, LPCWSTR text);
    CString GetButtonText(int index) const;
    int GetCount() const;
    CToolBarCtrl& GetToolBarCtrl() const;

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    CSize CalcDynamicLayout(int length, DWORD mode) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;

protected:
    void DoPaint(CDC*) override {}
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnNcCalcSize(BOOL calcValid, NCCALCSIZE_PARAMS* params);
    void OnNcPaint();
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    BOOL OnGetInfoTip(NMHDR* nm, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    // The tip or prompt of a command: part `part` of its string.
    static CString CommandString(UINT id, int part);
    int imagesAdded_ = 0;
    int flyBy_ = -1;  // the button whose prompt the status line shows
    bool tracking_ = false;
    mutable CToolBarCtrl ctrl_;
};
