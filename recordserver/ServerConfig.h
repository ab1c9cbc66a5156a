#pragma once
// CServerConfig: the upload receiver's settings dialog: the listen address,
// the port and the upload drive. OK checks the port (digits, 21 to 65535)
// with the rectangle tip around the port box while the message says why;
// the caller stores what changed.
#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "recordserver/RecordSettings.h"

class CRectangleTipCtrl;

class CServerConfig : public CDialog {
public:
    static constexpr UINT IDD = 129;
    static constexpr int IDC_LISTEN_IP = 1005;
    static constexpr int IDC_PORT = 1006;
    static constexpr int IDC_SAVE_DISK = 1008;

    struct Context {
        CRectangleTipCtrl* tip = nullptr;  // the application's tip
        std::wstring caption;              // of the message box
        std::function<std::vector<std::wstring>()> ownAddresses = OwnAddresses;
        std::function<std::vector<wchar_t>()> drives = UploadDrives;
    };

    CServerConfig(Context context, CWnd* parent);

    // In: the values in force; out (after OK): the chosen ones.
    int m_port = 0;
    std::wstring m_host;
    wchar_t m_saveDisk = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    std::wstring ComboText(int id);

    Context context_;
};
