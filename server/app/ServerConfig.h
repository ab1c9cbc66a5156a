#pragma once
// CServerConfig: the modeless server configuration dialog (listen address,
// port, forwarding limit, start with the system). OK checks the port, stores
// the row of NetworkCfg and, when a value changed and the operator agrees,
// has the main window restart the listener.
#include <functional>
#include <string>

#include "platform/mfc/afxwin.h"
#include "server/app/NetworkConfig.h"

class CAdoDatabase;
class CRectangleTipCtrl;

class CServerConfig : public CDialog {
public:
    static constexpr UINT IDD = 292;
    static constexpr int IDC_STORAGE_SERVICE = 1002;
    static constexpr int IDC_PORT = 1077;
    static constexpr int IDC_LISTEN_IP = 1284;
    static constexpr int IDC_LIMIT = 1285;
    static constexpr int IDC_AUTOSTART = 1287;

    struct Context {
        ListenSettings* inForce = nullptr;  // the application's values
        CAdoDatabase* db = nullptr;         // where NetworkCfg lives
        CRectangleTipCtrl* tip = nullptr;   // the application's tip
        std::wstring programPath;           // what the autostart entry runs
        std::wstring caption;               // of the message boxes
        // Stops the listener now and starts it again 3 s later.
        std::function<void()> restartListener;
        // The addresses offered after 127.0.0.1.
        std::function<std::vector<std::wstring>()> ownAddresses = OwnIPv4Addresses;
    };

    explicit CServerConfig(Context context);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;  // the OK button: check, store, maybe restart

private:
    void OnLimitChange();
    void EnableOk();

    Context context_;
    CComboBox m_ipList;
    UINT m_limit = 0;
    CString m_selectedIp;
    CString m_portText;
    int m_autostart = 0;
};
