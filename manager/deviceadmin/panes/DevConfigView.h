#pragma once
// CDevConfigView: the scroll view on the right of the device configuration
// pane. On its first update it makes the settings page (makePage, the
// door-station property page in the program) as its child, shows it and
// scrolls it: the scroll size follows the page's window size. Without a
// page it shows the selected station's name and address. UI thread only.
#include <functional>
#include <string>

#include "platform/mfc/CScrollView.h"

class CDevConfigView : public CScrollView {
    DECLARE_DYNCREATE(CDevConfigView)
public:
    // Makes the page as a child of the view; null: no page.
    std::function<CWnd*(CWnd* view)> makePage;
    CWnd* Page() const { return page_; }

    // The station shown (name and address), drawn while there is no page.
    void SetStationText(const std::wstring& text);
    const std::wstring& StationText() const { return text_; }

    void OnDraw(CDC* dc) override;
    void OnInitialUpdate() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void FitToPage();
    CWnd* page_ = nullptr;
    std::wstring text_;
};
