#pragma once
// CEntranceGuardClientApp: the operator client's process-wide start-up and
// shut-down. Start-up brings up, in order, TLS, the single-instance guard, the
// log writer, the language strings, GDI+, the media library, the server proxy
// and the login; only a successful login makes the main frame. Shut-down
// undoes the same steps.
#include <memory>
#include <string>

#include "ZBFC/ZBApp.h"
#include "netclient/NQNetClient.h"
#include "platform/mfc/afxwin.h"

class CRectangleTipCtrl;
class CMainFrame;

class CEntranceGuardClientApp : public CWinApp {
public:
    CEntranceGuardClientApp();
    ~CEntranceGuardClientApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // The configured application name ([STRING] "KDXManager", at most 126
    // characters; "KDXManager" when empty): the instance lock's name and the
    // main window title's base.
    static std::wstring ConfiguredAppName(const std::wstring& configPath);

    std::wstring appName;
    // The frame threads' three manual-reset events and their two flags.
    HANDLE frameEvents[3] = {};
    int frameFlags[2] = {};
    CRectangleTipCtrl* tipCtrl = nullptr;
    // The device notifications of the media library go here once a device
    // object module sets it (the library keeps the first callback given).
    static ClientNotifyCallback deviceNotify;

private:
    HANDLE instanceMutex_ = nullptr;
    ULONG_PTR gdiplusToken_ = 0;
    bool netStarted_ = false;
    bool logStarted_ = false;
    ZBApp zbApp_;
};

CEntranceGuardClientApp& TheClientApp();
