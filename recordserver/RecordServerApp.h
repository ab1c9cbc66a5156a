#pragma once
// CKDXRecordServerApp: the upload receiver's application object. One instance
// runs per user (a second start shows the first one's window and ends); it
// starts the log, the language, the media client library and the FTP
// library, opens the server's database file for reading, runs the window
// and cleans up after it. InitInstance always answers FALSE: the program
// ends when the window closes.
#include <functional>
#include <memory>
#include <string>

#include "platform/mfc/afxwin.h"
#include "recordserver/ReceiverDevices.h"

class CRectangleTipCtrl;
class ServerWatch;
namespace kdx::crypto {
class SecretBox;
}

// What sets one receiver program apart: KDXRecordServer beside KDXServer,
// KDXRecordServer-wine beside the older build. Everything else (the FTP
// service, filing, the push, the window) is the same code.
struct ReceiverProgram {
    // The program's name: its single-instance lock, its window's title (how
    // its server and a second start find it) and its log lines.
    std::wstring name;
    // The server's database file under the program folder, read only.
    std::wstring databaseFile;
    std::wstring logFolder;
    DeviceReader readDevices;
    // Given the server's box for sealed secrets (when Data\secret.key exists).
    std::function<void(const std::shared_ptr<kdx::crypto::SecretBox>&)> useSecretBox;
};

// The program this executable is; defined once in each receiver program.
const ReceiverProgram& ThisReceiverProgram();

// The receiver's texts (program 3) in the language chosen in the program
// folder's Data\config.ini, shared with the server that starts it; with none
// chosen, Chinese from its file, as the server's own windows then are.
void StartReceiverLanguage();

class CKDXRecordServerApp : public CWinApp {
public:
    explicit CKDXRecordServerApp(const ReceiverProgram& program);
    ~CKDXRecordServerApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // A display is shown (sdl); without one the program is headless.
    bool hasDisplay = false;
    // The process's one rectangle tip (the settings dialog's port box).
    std::unique_ptr<CRectangleTipCtrl> tipCtrl;

private:
    void RunWindow();

    const ReceiverProgram& program_;
    std::unique_ptr<ServerWatch> serverWatch_;
    HANDLE instanceMutex_ = nullptr;
    bool logStarted_ = false;
};
