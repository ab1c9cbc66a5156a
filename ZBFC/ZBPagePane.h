#pragma once
// The pager strip a list shows under its rows while it pages: first,
// previous, the page number box, "/ <pages>", next and last. A click on a
// button sends the list ZBM_PAGEFIRST, ZBM_PAGEPREV, ZBM_PAGENEXT or
// ZBM_PAGELAST with the current page in wParam; the list turns the page.
#include "ZBFC/ZBEdit.h"
#include "ZBFC/ZBPicture.h"
#include "ZBFC/ZBWindow.h"

class ZBPagePane : public ZBWindow {
public:
    enum Button { kPrev = 0, kNext = 1, kFirst = 2, kLast = 3 };

    ZBPagePane();
    ~ZBPagePane() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT OnPaint();
    virtual LRESULT OnSize(UINT type, int cx, int cy);

    BOOL Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, ZBRect rect, HWND parent);
    using ZBWindow::Create;
    int SetPage(int page);        // the previous page
    int SetPageRange(int count);  // the previous count
    int GetPage() const { return page_; }
    int GetPageRange() const { return pageCount_; }
    BOOL SetButtonText(int index, const wchar_t* text);  // 2 and 3 only; captions are not drawn
    LRESULT OnLButtonDown(UINT, ZBPoint point);
    LRESULT OnLButtonUp(UINT, ZBPoint point);
    LRESULT OnMouseMove(UINT, ZBPoint point);

    const ZBRect& ButtonRect(int index) const { return buttons_[index]; }
    ZBEdit& PageBox() { return edit_; }

private:
    int HitButton(ZBPoint point) const;
    void FreePictures();

    int pressed_;
    int hovered_;
    ZBRect buttons_[4];
    ZBString captions_[4];
    int messages_[4];
    ZBPicture* pictures_;  // four, owned
    RECT countRect_;
    ZBEdit edit_;
    int buttonHeight_;
    int buttonWidth_;
    int editWidth_;
    int countWidth_;
    int pageCount_;
    int page_;
};
