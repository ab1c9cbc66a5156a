#pragma once
// The RTSP client of one media source towards its device: DESCRIBE (with
// Digest or Basic authentication when asked), SETUP of the video track and of
// an announced audio track, both interleaved on the one TCP connection, and
// PLAY. The source then reads the interleaved packets from the same socket.
//
// Threading: every request runs on the source's thread; Close() may come from
// any thread and only shuts the socket down (the source thread closes it).
#include <atomic>
#include <mutex>
#include <string>

#include "egserver/relay/SourceInfo.h"

namespace nqeg {

enum RtspDeviceStatus : int {
    kDeviceOk = 100,           // nothing has failed
    kDeviceUnreachable = 101,  // connect failed or did not complete in time
    kDeviceNoName = 102,       // host name did not resolve
    kDeviceSocket = 103,       // socket could not be made or configured
    kDeviceMode = 104,         // blocking mode could not be switched
    kDeviceRefused = 105,      // first DESCRIBE answered neither 200 nor 401
};

// RFC 2617 Digest response without qop: 32 lowercase hexadecimal digits of
// MD5(HA1 ":" nonce ":" HA2), HA1 = MD5(user ":" realm ":" password),
// HA2 = MD5(method ":" uri). out holds 33 bytes or more; null when any
// argument is null (out untouched).
char* BuildDigestResponse(char* out, const char* user, const char* realm, const char* password, const char* nonce,
                          const char* method, const char* uri);

class RtspDeviceClient {
public:
    // Every answer must be whole within this time.
    static constexpr int kAnswerMs = 5000;
    static constexpr int kConnectMs = 2000;

    explicit RtspDeviceClient(SourceInfo* info) : info_(info) {}
    ~RtspDeviceClient();

    // A fresh socket: 0, or -1 (status 103).
    int Open();
    // Shuts the connection down; the source thread's reads then fail.
    void Close();
    // Non-blocking connect of s to the device: 0 started, -1 no name (102),
    // -2 mode (104), -3 refused at once (101).
    int Connect(int s);
    // Waits up to ms for s to connect: 1 connected, 0 not in time, -1 failed
    // (101), -2 mode (104).
    int WaitConnected(int s, int ms);
    // The device's whole DESCRIBE answer: 1, or 0.
    int Describe(std::string* answer);
    // DESCRIBE, SETUP (video, audio), PLAY: 0 streaming, -1 failed.
    int Start();
    // 1 readable (or bytes already buffered), 0 time-out, -1 error.
    int WaitReadable(int ms);
    // Moves the stream's bytes into buf: what followed the PLAY answer, then
    // one read of the socket. Count, 0 closed, -1 error.
    int ReadStream(uint8_t* buf, size_t n);
    int Status() const { return status_.load(); }
    int Fd() const { return fd_; }

private:
    // One request, one whole answer (within kAnswerMs). False on a send or
    // read error, a time-out or an oversized answer.
    bool Exchange(const std::string& request, std::string* answer);
    std::string AuthLine(const char* method, const std::string& uri) const;
    void CloseSocket();

    SourceInfo* info_;
    std::mutex lock_;  // guards fd_ against Close() from other threads
    int fd_ = -1;
    bool connected_ = false;
    uint16_t cseq_ = 1;
    std::string url_, contentBase_, session_;
    std::string realm_, nonce_;
    bool audioAnnounced_ = false;
    bool authRequired_ = false;
    bool basicAuth_ = false;
    std::string leftover_;  // bytes read past an answer
    std::atomic<int> status_{kDeviceOk};
};

}  // namespace nqeg
