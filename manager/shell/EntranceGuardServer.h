#pragma once
// The client's one way to the server. Every datum the panes show comes
// through this object or with its address, port and cookie: the client never
// opens a database.
//
// Threading: the endpoint, the cookie and the rights are written by the login
// on the user-interface thread before any pane or device object reads them;
// afterwards they are read from any thread. The running flag and the import
// progress are the only fields the event thread shares, both atomic.
#include <atomic>
#include <cstdint>
#include <string>

#include "common/records/DeviceUnit.h"

class CEntranceGuardServer {
public:
    CEntranceGuardServer();
    virtual ~CEntranceGuardServer();
    CEntranceGuardServer(const CEntranceGuardServer&) = delete;
    CEntranceGuardServer& operator=(const CEntranceGuardServer&) = delete;

    // The body of the event subscription thread.
    virtual unsigned EventSubscribeThread();

    // The server endpoint: of the record only Host, TransSvrPort, User,
    // Password and Field37 (the HTTPS flag of picture uploads) are used.
    DEVICE_UNIT& Server() { return server_; }
    const DEVICE_UNIT& Server() const { return server_; }
    // The logged-in operator's rights (-1: every right) and session cookie.
    int32_t Rights() const { return rights_; }
    const std::string& Cookie() const { return cookie_; }

    int32_t ImportProgress() const { return importProgress_.load(); }

protected:
    DEVICE_UNIT server_;
    int32_t rights_ = 0;
    std::string cookie_;
    std::atomic<bool> running_{false};
    std::atomic<int32_t> importProgress_{0};
};

// The process's one proxy: made by the application's start-up, deleted by its
// exit; null before and after.
extern CEntranceGuardServer* g_pEntranceGuardServer;
