#pragma once
// The service behind the exports: the listener, one thread for each source
// connection, the admitted devices and the caller's settings.
//
// Threads: the caller's (any, for the exports), the accept thread while the
// service runs, and one thread per source connection. Locks, never nested:
// m_runMutex (start and stop, held while they wait for the threads),
// m_settingsMutex (the settings snapshot), m_sessionsMutex (the connection
// table, held only briefly, never across a join or a callback), and the
// admissions' own lock. The callback is called with none of them held.
//
// A connection's thread ends by itself; its slot stays in the table until the
// caller hands its number back (FTP_DeleteSourceConnect), until more than
// kMaxUnreleased ended ones wait, or until Stop, whichever comes first, and is
// then joined.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ftp/ftp.h"
#include "platform/ftp/src/admissions.h"
#include "platform/ftp/src/channel.h"
#include "platform/ftp/src/session.h"
#include "platform/ftp/src/settings.h"

namespace kdx::ftp {

class FtpServer final : public SessionHost {
public:
    static constexpr int kMaxSessions = 256;
    // One address (a device, or anyone knocking) holds no more than this, so
    // that it cannot take the slots of the others.
    static constexpr int kMaxSessionsPerAddress = 8;
    static constexpr size_t kMaxUnreleased = 64;

    explicit FtpServer(FtpUploadCallback callback);
    ~FtpServer() override;
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    void SetCallback(FtpUploadCallback callback) { m_callback = callback; }
    void SetAccount(std::string user, std::string password);
    // Null or empty paths withdraw TLS.
    bool SetCertificate(const char* certFile, const char* keyFile);
    void SetLimits(long long maxFileBytes, int maxFilesPerConnection);

    bool Start(const std::string& host, int port);
    void Stop();

    Admissions& admissions() { return m_admissions; }
    void ReleaseSource(int number);

    // True on the library's own threads (where Stop could not wait for itself).
    static bool OnLibraryThread();

    // SessionHost
    bool Admits(uint32_t peer) const override { return m_admissions.Admits(peer); }
    void Notify(uint32_t peer, int event, int* value, char* name) override;
    int stopFd() const override { return m_stopFd.get(); }

private:
    struct Slot {
        uint32_t peer = 0;
        std::thread thread;
        std::atomic<bool> finished{false};
        bool released = false;
    };

    void Report(const std::string& text);
    std::shared_ptr<const Settings> settings();
    void UpdateSettings(const std::function<void(Settings&)>& change);
    void AcceptLoop();
    void StartSession(UniqueFd fd, uint32_t peer);
    void RunSession(Slot* slot, int number, UniqueFd fd, uint32_t peer, std::shared_ptr<const Settings> settings);
    void Reap(bool all);

    std::atomic<FtpUploadCallback> m_callback;
    Admissions m_admissions;

    std::mutex m_settingsMutex;
    std::shared_ptr<const Settings> m_settings;

    std::mutex m_runMutex;
    UniqueFd m_listen;
    UniqueFd m_stopFd;  // an eventfd, readable once Stop begins
    std::thread m_acceptThread;
    std::atomic<bool> m_stopping{false};

    std::mutex m_sessionsMutex;
    std::map<int, std::unique_ptr<Slot>> m_sessions;
    int m_nextNumber = 1;
};

}  // namespace kdx::ftp
