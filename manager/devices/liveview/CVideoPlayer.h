#pragma once
// One cell of the live-view grid: a frame, the picture window the device's
// video is rendered into, and the device it shows and last showed. Mouse
// actions become messages to the parent pane (manager/shell/FrameMessages.h).
#include <memory>

#include "ZBFC/ZBPicture.h"
#include "manager/devices/CIDevice.h"
#include "manager/devices/liveview/CPlayerBar.h"
#include "platform/mfc/afxole.h"
#include "platform/mfc/afxwin.h"

class CVideoPlayer;

// Takes a device dragged from the device tree (its drag data: the tag bytes
// 0xF8 0xF8 and the device) and hands it to the player's pane.
class CPlayerDropTarget : public COleDropTarget {
public:
    explicit CPlayerDropTarget(CVideoPlayer* player) : player_(player) {}
    DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
    BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) override;

private:
    CVideoPlayer* player_;
    DROPEFFECT answer_ = DROPEFFECT_NONE;
};

// The picture window: white until the library renders, the connection state
// as text; while its player is zoomed (notify style) a drag marks the area
// to zoom digitally.
class CVideoStatic : public CStatic {
public:
    CVideoPlayer* m_player = nullptr;
    int m_drag = 0;
    int m_startX = 0, m_startY = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint();
    ZBPicture placeholder_;  // skin image 149: door stations without video
    bool placeholderLoaded_ = false;
};

class CVideoPlayer : public CWnd {
public:
    static constexpr UINT kPictureId = 2;
    static constexpr COLORREF kSelectedFrame = RGB(255, 0, 0);
    static constexpr COLORREF kFrame = RGB(53, 53, 101);

    CVideoPlayer() : bar_(this), drop_(this) {}
    BOOL CreatePlayer(CWnd* pane, UINT id);

    // device = last device = device; null empties the caption.
    void SetDevice(CIDevice* device);
    // The device becomes none; the last device is kept.
    void ClearDevice();
    void SetSelected(int on);
    void RecalcLayout();
    // The caption and buttons by the device's connection state.
    void UpdateDeviceTitle(CIDevice* device);
    // Audio and talk buttons from the device, the caption; repaints the bar.
    void RefreshBar();
    // Only the audio (3) and talk (4) buttons take a state.
    void SetButtonState(int index, int on);
    HWND PictureWindow() const { return picture_.GetSafeHwnd(); }
    CPlayerBar& Bar() { return bar_; }

    CIDevice* m_device = nullptr;
    CIDevice* m_lastDevice = nullptr;
    int m_selected = 0;
    int m_barShown = 1;
    int m_keepAspect = 0;
    uint32_t m_aspectOverride = 0;
    int m_areaZoom = 0;
    int m_audioChecked = 0;
    int m_talkChecked = 0;
    CString m_caption;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint();
    LPARAM PointParam(LPARAM lParam) const { return lParam; }
    void SetCaptionFrom(const CIDevice* device);

    CVideoStatic picture_;
    CPlayerBar bar_;
    CPlayerDropTarget drop_;
};
