#pragma once
// A tool bar carrying at its right end a small meter of two bars, the
// processor load and the network load in percent, each red above 70 %.
#include "platform/mfc/afxcmn.h"

class CSysTable : public CStatic {
    DECLARE_DYNAMIC(CSysTable)
public:
    static constexpr int kRedAbove = 70;
    static constexpr COLORREF kBar = 0xB99999;
    static constexpr COLORREF kHot = 0x0000FF;

    CString m_text;  // not read by the drawing
    int m_cpu = 0;
    int m_network = 0;
    CString m_networkLabel;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint();
    void DrawBar(CDC& dc, const CRect& rc, const CString& text, int load);

private:
    CDC background_;  // the parent's pixels under the meter, taken at the first paint
    CBitmap backgroundBitmap_;
    CBitmap* oldBackground_ = nullptr;
    CFont font_;
};

class CToolbarEx : public CToolBar {
    DECLARE_DYNAMIC(CToolbarEx)
public:
    static constexpr int kMeterWidth = 100;
    static constexpr UINT kMeterId = 0xFFFF;
    static constexpr UINT kNetworkLabelString = 344;

    // The frame's sampling timer: when not in full screen, samples both loads
    // and updates the meter when either changed. True when it repainted.
    bool SampleLoads(bool fullScreen);

    CSysTable m_meter;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};
