#pragma once
// The alarm pop-up (dialog 196): a top-most 600 x 400 window with its own
// live session of one door station, rendered into control 1094. The frame
// keeps six, shows one for an alarm and calls StartPlay.
#include <cstdint>
#include <functional>

#include "netclient/NQNetClient.h"
#include "platform/mfc/afxwin.h"

class CIDevice;

class CPopPlayer : public CDialog {
public:
    static constexpr UINT kTemplateId = 196;
    static constexpr UINT kVideoId = 1094;

    CPopPlayer() : CDialog(kTemplateId) {}
    ~CPopPlayer() override { StopSession(); }

    // Starts the live video of the device (looked up in the device map) in
    // this window, stopping the one it showed; nothing starts for an unknown
    // device or a start record that does not fit.
    void StartPlay(uint32_t deviceId);
    uint32_t DeviceId() const { return m_deviceId; }
    NQNET_HANDLE Session() const { return m_session; }
    // Called when the window is closed (the frame stops the alarm sound).
    std::function<void()> m_onClosed;

    // The pop-up for an alarm of deviceId among the frame's six: none when
    // one shows it already, else the first hidden one, else the first.
    static CPopPlayer* Choose(CPopPlayer* const* six, int count, uint32_t deviceId);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override { Close(); }
    void OnCancel() override {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Close();
    void StopSession();

    NQNET_HANDLE m_session = nullptr;
    uint32_t m_deviceId = 0;
};
