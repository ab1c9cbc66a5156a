#pragma once
// CAddDev: the modal add-device dialog (resource 155). It collects a door
// station's name, model, address or host name, stream login, door PINs, web
// connection and web login, and closes with IDOK only when the add-device
// rules (AddDeviceRules.h) pass. It does not talk to the server: the
// configuration pane turns the values into a device record and sends it.
#include <cstdint>
#include <string>

#include "common/tip/RectangleTip.h"
#include "manager/devices/DeviceMap.h"
#include "manager/deviceadmin/panes/AddDeviceRules.h"
#include "platform/mfc/afxwin.h"

class CAddDev : public CDialog {
public:
    static constexpr UINT kTemplateId = 155;
    enum : UINT {
        kName = 1078,
        kModel = 1071,
        kModeIp = 1153,
        kModeHost = 1154,
        kIp = 1074,
        kHost = 1025,
        kUser = 1087,
        kPassword = 1119,
        kRtspPort = 1103,
        kPin1 = 1121,
        kPin2 = 1124,
        kPin1Label = 1156,
        kWebMode = 1177,
        kWebPort = 1105,
        kWebUser = 1088,
        kWebPassword = 1120,
        kForward = 1155,
        kForwardModeIp = 1158,
        kForwardModeHost = 1166,
        kForwardIp = 1077,
        kForwardHost = 1269,
        kForwardPort = 1104,
        kChannels = 1076,
        kTransfer = 1075,
    };

    // map: the frame's device map for the name rule (may be null);
    // defaultName the "Device %d" proposal.
    CAddDev(const DeviceMap* map, std::wstring defaultName, const DeviceDefaultLogin& login, CWnd* parent = nullptr);
    ~CAddDev() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The open dialog while it runs (the test hook finds it here).
    static CAddDev* Open() { return s_open; }

    // The values after IDOK.
    std::wstring m_name;  // trimmed
    uint32_t m_type = 0x203;
    int m_https = 1;
    int m_addressMode = 1;
    DWORD m_ip = 0;
    std::wstring m_hostName;  // trimmed
    std::wstring m_user, m_password, m_webUser, m_webPassword;
    std::wstring m_rtspPort = L"554", m_webPort = L"443";
    std::wstring m_pin1, m_pin2;
    int m_forward = 0;
    int m_forwardMode = 1;
    uint32_t m_forwardPort = 554;
    int m_channels = 0, m_transfer = 1;
    // The address text SetHost receives: "%d.%d.%d.%d" or the host name.
    std::wstring HostText() const;

private:
    std::wstring Text(UINT id) const;
    void SetAddressMode(int mode);
    void SetForwardMode(int mode);
    void OnModelChanged();
    void OnWebModeChanged();
    void EnableForwarding(bool on);
    void Refuse(const AddDeviceCheck& check);

    const DeviceMap* map_;
    std::wstring defaultName_;
    DeviceDefaultLogin login_;
    CRectangleTipCtrl tip_;
    static CAddDev* s_open;
};
