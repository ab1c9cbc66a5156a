#pragma once
// The thin tool bar under a live-view player's picture: seven small image
// buttons (stop/play, record without an area, snapshot, audio, talk, stream
// type, remote door), the device's caption and one tool tip. A released
// button becomes a message to the player's pane (manager/shell/FrameMessages.h);
// the bar itself only reads the player's device for drawing.
#include <array>
#include <memory>

#include "ZBFC/ZBPicture.h"
#include "platform/mfc/CPickerCtrls.h"
#include "platform/mfc/afxwin.h"

class CVideoPlayer;
class CPlayerBar;

struct CPlayerButton {
    virtual ~CPlayerButton() = default;
    virtual void Draw(CDC& dc);

    int pressed = 0;
    int enabled = 1;
    int hover = 0;
    int checked = 0;
    CRect rect;
    UINT tipId = 0;
    const wchar_t* tipFallback = L"";
    int normalImage = 0;  // skin image ids; 0 for none
    int disabledImage = 0;
    std::unique_ptr<ZBPicture> normal, disabled;  // loaded on first use
};

class CPlayerBar : public CWnd {
public:
    enum Button { kStop, kRecord, kSnapshot, kAudio, kTalk, kStream, kDoor, kButtonCount };
    static constexpr UINT kId = 3;
    static constexpr COLORREF kBackground = RGB(233, 237, 242);
    static constexpr int kCaptionX = 120;

    explicit CPlayerBar(CVideoPlayer* owner);
    BOOL CreateBar(CWnd* player);

    CPlayerButton& Button(int index) { return buttons_[static_cast<size_t>(index)]; }
    // The centre of a button in bar client coordinates (what a click aims at).
    CPoint ButtonCentre(int index) const;
    // The tip text the bar shows for a button now.
    std::wstring TipText(int index) const;
    // The record button's action (it has no area; the frame runs it).
    void ClickRecordButton();
    CToolTipCtrl& Tip() { return tip_; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint();
    void OnMouseMove(CPoint pt, const MSG& msg);
    void OnButtonDown(CPoint pt);
    void OnButtonUp(CPoint pt);
    void RunAction(int index);
    void RepaintButton(int index);
    void SetTip(int index);

    CVideoPlayer* owner_;
    std::array<CPlayerButton, kButtonCount> buttons_;
    CToolTipCtrl tip_;
};
