#pragma once
// A plain white dialog (resource 455 of the program) that keeps one pane
// horizontally centred 150 pixels below its top and paints the pane's title
// above it. The frame makes one container for each pane it wraps.
#include "platform/mfc/afxwin.h"

class CAlignCenterContainer : public CDialogEx {
    DECLARE_DYNAMIC(CAlignCenterContainer)
public:
    static constexpr UINT kTemplateId = 455;
    static constexpr int kPaneTop = 150;
    static constexpr COLORREF kTitleColor = 0x33CCFF;

    explicit CAlignCenterContainer(CWnd* parent = nullptr) : CDialogEx(kTemplateId, parent) {}

    CWnd* m_pane = nullptr;  // not owned; set by the frame
    int m_showTitle = 1;
    CString m_text;
    int m_paneX = 0;
    int m_paneY = 0;
    CSize m_paneSize;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PlacePane(int width);
    void Paint();
};
