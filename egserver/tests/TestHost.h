#pragma once
// A small host for the library: a certificate made with openssl, the three
// callbacks with canned answers, a host thread that stops sessions when the
// library reports them ended (as the server's window does), and raw TLS
// clients for the tests that need byte-level control.
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "egserver/NQEGServer.h"

namespace testhost {

struct Notice {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string cookie;  // for 513/514
};

struct DataCall {
    int value;
    int code;
    int outIn;
    std::string data;       // a copy of the record passed in (bytes), when known
    std::string commander;  // the older interface's commander during the call
};

class Host {
public:
    // Makes the certificate folder (KDX_HOME), sets the library up and runs
    // the listener on 127.0.0.1 on a free port.
    static Host& Instance();
    // Stops the listener, closes the library and removes the folder (at exit).
    static void Shutdown();
    int Port() const { return port_; }
    const std::string& CaFile() const { return caFile_; }
    const std::string& Home() const { return home_; }

    std::vector<DataCall> Calls();
    void ClearCalls();
    std::vector<Notice> Notices();
    // Waits until a notice with this message has come (count of them >= n).
    bool WaitNotice(UINT message, size_t n, std::chrono::milliseconds limit);
    // The last JSON command the command callback saw.
    std::string LastCommand();
    // The peer address the library gave the last command's call (host order).
    uint32_t LastCommandPeer();

    // The next answers of the data callback: code -> (out, bytes written to data).
    void Answer(int code, int out, std::string bytes = {});
    void AnswerTwoStep(int code, std::string bytes);  // size first, then the bytes
    // Holds each data callback for ms (to show that the request lock is not
    // held while another client's socket is read).
    std::atomic<int> callbackDelayMs{0};
    // The 400-byte file entries the next record-file log query answers.
    void SetLogEntries(std::string entries) {
        std::lock_guard<std::mutex> lk(lock_);
        logEntries_ = std::move(entries);
    }

    // The plain mode for the listener (call before the first Instance()).
    static void EnablePlainMode() { plainMode_ = true; }
    // The older operator interface (call before the first Instance()): the
    // login (code 4) accepts "op" with "pw" (rights 6) and nobody else.
    static void EnableOlderInterface() { olderInterface_ = true; }
    // Devices the host knows: device lookup (code 0) answers id's record,
    // the key query (code 1) knows its channel.
    void SetDevice(int id, const DEVICE_ADDRESS& address);

    // Used by the callbacks.
    int OnData(int value, void* data, int code, int* out);
    int OnCmd(char* request, char** reply);

private:
    Host();
    ~Host();
    void HostThread();
    void Post(UINT message, WPARAM w, LPARAM l);
    static bool PostThunk(HWND, UINT message, WPARAM w, LPARAM l);

    std::string home_, caFile_;
    int port_ = 0;
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<DataCall> calls_;
    std::vector<Notice> notices_;
    std::deque<Notice> queue_;
    std::map<int, std::pair<int, std::string>> answers_;
    std::map<int, std::string> twoStep_;
    std::string lastCommand_;
    uint32_t lastCommandPeer_ = 0;
    std::string logEntries_;
    std::map<int, DEVICE_ADDRESS> devices_;
    static inline bool plainMode_ = false;
    static inline bool olderInterface_ = false;
    bool quit_ = false;
    std::thread thread_;
};

// A TLS client that trusts the test certificate, with byte-level control.
class TlsClient {
public:
    TlsClient();
    // Shares a client context (the load generator makes one per thread).
    explicit TlsClient(SSL_CTX* shared);
    // A context that trusts the test certificate; the caller frees it.
    static SSL_CTX* MakeContext();
    ~TlsClient();
    bool Connect(int port);
    // Connects without a handshake (for raw TCP behaviour).
    bool ConnectTcp(int port);
    bool Handshake();
    bool Send(const std::string& data);
    // Each part a TLS record of its own, all of them in one TCP segment.
    bool SendRecordsAtOnce(const std::vector<std::string>& parts);
    bool SendRawTcp(const std::string& data);
    // Reads until pred holds, the peer closes or the time is up.
    bool ReadUntil(std::string& out, const std::function<bool(const std::string&)>& pred,
                   std::chrono::milliseconds limit);
    // True when the peer closed the connection within the limit.
    bool WaitClosed(std::chrono::milliseconds limit);
    // True when the peer ended the TLS stream with its close notice (not a
    // bare close) within the limit.
    bool WaitCloseNotice(std::chrono::milliseconds limit);
    // Resumption: the session offered at the next handshake (the caller
    // keeps it), whether the handshake resumed it, and the session this
    // connection can be resumed with (null before a ticket came; the caller
    // frees it).
    void Offer(SSL_SESSION* session) { offer_ = session; }
    bool Resumed() const { return ssl_ && SSL_session_reused(ssl_) == 1; }
    SSL_SESSION* ResumableSession() const;

private:
    int fd_ = -1;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    SSL_SESSION* offer_ = nullptr;
};

// A loopback port that was free a moment ago.
int FreePort();

// A whole HTTP reply: the header block and a Content-Length body.
bool ReplyComplete(const std::string& s);
std::string ReplyBody(const std::string& s);
std::string ActionRequest(const std::string& query, const std::string& cookie = "GOOD", const std::string& body = {},
                          bool withLength = true);

}  // namespace testhost
