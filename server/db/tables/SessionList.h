#pragma once
// The server-wide list of operator sessions: one entry per operator account
// with its cookie, its rights and the device-link library's event client of
// its subscription. (The login's challenges are LoginChallenges'.)
//
// Every member takes the list's mutex for its whole run, including the call
// of the stop hook; that hook must therefore never call back into the list.
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

struct SESSION_UNIT {
    uint32_t timestamp = 0;           // tick of the last login
    uintptr_t eventClient = 0;        // the library's client handle; 0 = none
    std::string user;                 // account name, 8-bit as stored
    std::string cookie;               // 20 characters or empty
    int rights = 0;                   // the account's rights as of its last login
    uint32_t lastUse = 0;             // tick of the login, the last request or the end of the subscription
    bool mustChangePassword = false;  // logged in with the factory password
};

class CSessionList {
public:
    static constexpr size_t kCookieLength = 20;
    // A cookie with no request and no live event subscription for this long
    // is dropped. Tests shorten it with KDX_TEST_SESSION_IDLE_SECONDS (builds
    // with tests only, TestSwitch.h; read once, when the list is first used).
    static constexpr uint32_t kSessionIdleMs = 8u * 3600u * 1000u;

    static CSessionList& Instance();

    // How an event client is stopped (the device-link library's client stop
    // with source -1). Unset: clients are only forgotten.
    void SetStopClient(std::function<void(uintptr_t client)> stop);

    bool AddUser(const std::string& user);
    bool RemoveUser(const std::string& user);
    void StopUserClient(const std::string& user);
    // After a change of the account's rights or password: its event client is
    // stopped and its cookie dropped, so the operator logs in again and no
    // session keeps rights the account no longer has.
    void EndSession(const std::string& user);
    void BindEventClient(const std::string& cookie, uintptr_t client);
    // Follows an account rename: the first entry of oldName takes newName;
    // its event client is stopped and its cookie dropped, so the operator
    // logs in again under the new name. False when no entry has oldName.
    bool RenameUser(const std::string& oldName, const std::string& newName);
    // After a successful login: a fresh cookie from the OpenSSL generator,
    // the rights remembered, an earlier event client stopped. Empty when the
    // account has no entry. A session of the factory password
    // (mustChangePassword) may only change that password.
    std::string StartSession(const std::string& user, int rights, bool mustChangePassword = false);
    // The session of a cookie; on a match the current user becomes its user
    // and the session counts as used now.
    bool FindCookie(const std::string& cookie, std::string* user = nullptr, int* rights = nullptr,
                    bool* mustChangePassword = nullptr);
    std::string CurrentUser() const;
    // Drops the cookie of every session idle for longer than the idle limit.
    void ExpireIdleSessions(uint32_t nowTick);
    void SetSessionIdleLimit(uint32_t ms);
    void Clear();
    size_t Size() const;

private:
    SESSION_UNIT* FindLocked(const std::string& user);
    void StopLocked(SESSION_UNIT& e);

    mutable std::mutex mutex_;
    std::list<SESSION_UNIT> entries_;
    std::string currentUser_;
    std::function<void(uintptr_t)> stop_;
    uint32_t idleLimitMs_ = kSessionIdleMs;
};
