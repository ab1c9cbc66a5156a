#pragma once
// The RTSP side of a relay session towards its viewer: parses each request,
// answers it, numbers the session and obtains the source on DESCRIBE. The
// session (RTSPClient.h) reads the requests and streams after PLAY.
//
// Safe forms: DESCRIBE needs the cookie of a logged-in operator in the query
// of its address ("?cookie="); SETUP and PLAY are answered only after such a
// DESCRIBE. The device's DESCRIBE answer reaches the viewer with the viewer's
// CSeq and with the relay's address as its Content-Base.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "egserver/relay/SourceInfo.h"

namespace nqeg {

enum RtspState : int {
    kRtspNew = 0,
    kRtspOptions = 1,
    kRtspDescribed = 2,
    kRtspSetUp = 3,
    kRtspPlaying = 4,
    kRtspTornDown = 5,
    kRtspError = 6,
};

// The device's DESCRIBE answer as the viewer gets it: its CSeq replaced by
// cseq (the text that followed "CSeq" in the viewer's request) and its
// Content-Base by base (added after the status line when missing).
std::string RelayDescribeAnswer(std::string_view answer, std::string_view cseq, std::string_view base);

// The reason phrase of an RTSP status code; null for a code it does not know.
const char* RtspReason(int code);

class CRtspProtocol {
public:
    virtual ~CRtspProtocol() = default;

    // 1 answered successfully; 0 not answered, answered with an error, or
    // the answer could not be sent.
    int HandleRequest(std::string_view request);
    int HandleDescribe(std::string_view request);
    // Sends the error reply of code; its result is the send's (1 or 0).
    int SendError(int code);

    int State() const { return state_; }
    int SourceId() const { return sourceId_.load(); }
    uint32_t SessionNumber() const { return sessionNumber_.load(); }
    std::string SessionName() const;
    // The cookie the viewer's DESCRIBE was admitted with (empty before).
    const std::string& Cookie() const { return cookie_; }

protected:
    void ResetProtocol();
    virtual bool SendText(std::string_view text) = 0;
    // False once the session has been told to stop.
    virtual bool Running() = 0;
    virtual bool PeerKnown() = 0;
    // SourceManager::GetSource's answer for id (info filled on 0).
    virtual int LookUpSource(int id, SourceInfo* info) = 0;
    virtual bool CookieOk(const std::string& cookie);
    virtual void Sleep(int ms);

    int state_ = kRtspNew;

private:
    int HandleSetup(std::string_view request);

    std::string cseq_;
    std::atomic<uint32_t> sessionNumber_{0};
    std::atomic<int> sourceId_{0};
    mutable std::mutex nameLock_;  // the dispatcher reads the name
    std::string sessionName_;
    bool authorized_ = false;
    std::string cookie_;
    std::string videoControl_, audioControl_;
};

}  // namespace nqeg
