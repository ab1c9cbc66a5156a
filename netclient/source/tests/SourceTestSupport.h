#pragma once
// What the live-source tests share: the GStreamer RTSP peer, ffmpeg's own
// pictures of a stream, a session wired to conduits as the session start
// wires it, and a log of the notifications raised (the capture renderer is
// the library's, MediaTestSupport.h).
//
// Sections: peers / pictures / session / notifications
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "netclient/core/ClientSession.h"
#include "netclient/core/Notify.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/media/AVDisplay.h"
#include "netclient/media/BufferConduit.h"
#include "netclient/source/AVSourceRtspTcp.h"
#include "netclient/source/AVSourceRtspUdp.h"
#include "socket/tests/TestSupport.h"
#include "tests/support/TestPaths.h"

namespace srctest {

using namespace std::chrono_literals;

// ---- peers -------------------------------------------------------------------------------

inline std::string SourceTestDir() { return kdx_test::TestDir() + "/tests"; }

// The GStreamer RTSP server of rtsp_server.py, ended when the object goes.
// A prefix runs before the interpreter (a command that execs "$@"); with one,
// the caller waits for the server with WaitReady.
class RtspPeer {
public:
    explicit RtspPeer(std::vector<std::string> args = {}, std::vector<std::string> prefix = {}) {
        prefix_ = std::move(prefix);
        Start(std::move(args), 0, prefix_.empty());
    }
    bool Start(std::vector<std::string> args, int port, bool wait = true) {
        args_ = args;
        std::vector<std::string> argv = prefix_;
        for (const std::string& a : {std::string(sockwire_test::Python()), SourceTestDir() + "/rtsp_server.py",
                                     std::string("--port"), std::to_string(port)})
            argv.push_back(a);
        argv.insert(argv.end(), args.begin(), args.end());
        proc_ = std::make_unique<sockwire_test::Process>();
        return proc_->Start(argv) && (!wait || WaitReady());
    }
    bool WaitReady() {
        std::string line;
        if (!proc_->WaitFor("READY ", 20000, &line)) return false;
        port_ = std::atoi(line.substr(line.find("READY ") + 6).c_str());
        return port_ > 0;
    }
    // Ends the server (every connection drops) and starts it again on the
    // same port after pause.
    bool Restart(std::chrono::milliseconds pause) {
        proc_.reset();
        std::this_thread::sleep_for(pause);
        return Start(args_, port_);
    }
    void Kill() { proc_.reset(); }
    pid_t Pid() const { return proc_ ? proc_->pid() : -1; }
    int Port() const { return port_; }
    std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return "rtsp://" + host + ":" + std::to_string(port_) + path;
    }
    std::string Output() { return proc_ ? proc_->Output() : std::string(); }

private:
    std::unique_ptr<sockwire_test::Process> proc_;
    std::vector<std::string> args_;
    std::vector<std::string> prefix_;
    int port_ = 0;
};

// ---- pictures ------------------------------------------------------------------------------

// ffmpeg's MD5 of the first frames pictures of a stream (as framemd5 has them).
inline std::vector<std::string> FfmpegPictures(const std::string& url, const std::string& transport, int frames,
                                               const std::string& extra = "") {
    // Bounded: a peer that stalls must fail the test, not hang it.
    const std::string cmd = "timeout -k 5 60 ffmpeg -hide_banner -loglevel error -nostdin -rtsp_transport " +
                            transport + " " + extra + " -i '" + url + "' -map 0:v -frames:v " + std::to_string(frames) +
                            " -f framemd5 - 2>/dev/null";
    std::vector<std::string> sums;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return sums;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        if (line[0] == '#') continue;
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        sums.push_back(s.substr(s.rfind(' ') + 1));
    }
    pclose(p);
    return sums;
}

using nctest::CaptureRender;

// ---- session ---------------------------------------------------------------------------------

// A session as the start export makes it: conduits, the address parsed into
// host, port and path (a path makes server kind -1).
struct TestSession {
    ClientSession s;
    CBufferConduit video;
    CBufferConduit audio;

    TestSession(uint16_t transport, int port, const std::string& path, const char* user = "", const char* password = "",
                const char* host = "127.0.0.1") {
        EXPECT_TRUE(video.Create(4194304, 0, 8192, 1));
        EXPECT_TRUE(audio.Create(65536, 0, 8192, 1));
        s.handle = &s;
        s.videoQueue = &video;
        s.audioQueue = &audio;
        s.param.transport = transport;
        s.param.view = 1;
        s.param.deviceKind = 4;
        s.param.videoWindow = reinterpret_cast<HWND>(0x1000);  // the capture renderer draws nowhere
        std::snprintf(s.param.address, sizeof s.param.address, "%s:%d%s", host, port, path.c_str());
        std::snprintf(s.param.user, sizeof s.param.user, "%s", user);
        std::snprintf(s.param.password, sizeof s.param.password, "%s", password);
        std::snprintf(s.host, sizeof s.host, "%s", host);
        std::snprintf(s.path, sizeof s.path, "%s", path.c_str());
        s.port = port;
        if (!path.empty()) s.serverKind = -1;
    }
};

// The RTSP source of the session's transport (0 UDP, else TCP), opened and
// started; null (with the failure reported) when either step fails.
inline std::unique_ptr<CAVSource> StartRtspSource(TestSession& t) {
    std::unique_ptr<CAVSource> src;
    if (t.s.param.transport == 0)
        src = std::make_unique<CAVSource_RTSP_UDP>();
    else
        src = std::make_unique<CAVSource_RTSP_TCP>();
    src->SetSession(&t.s);
    if (src->Open() != 1 || src->Start() != 0) {
        ADD_FAILURE() << "the source did not start";
        return nullptr;
    }
    return src;
}

// ---- notifications ------------------------------------------------------------------------------

// Every notification of class 0x100 and 0x101 in the order raised.
class NotifyLog {
public:
    NotifyLog() {
        netclient::ResetClientNotifyCallback();
        current_ = this;
        netclient::SetClientNotifyCallback(&NotifyLog::Callback);
    }
    ~NotifyLog() {
        netclient::ResetClientNotifyCallback();
        current_ = nullptr;
    }
    std::vector<std::pair<uint32_t, uint32_t>> Events() {
        std::lock_guard<std::mutex> lk(lock_);
        return events_;
    }
    std::vector<uint32_t> States() {
        std::vector<uint32_t> out;
        for (const auto& [c, d] : Events())
            if (c == 0x100) out.push_back(d);
        return out;
    }
    // Waits until the stream states seen contain want in order.
    bool WaitStates(const std::vector<uint32_t>& want, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lk(lock_);
        return cv_.wait_for(lk, limit, [&] {
            size_t k = 0;
            for (const auto& [c, d] : events_)
                if (c == 0x100 && k < want.size() && d == want[k]) ++k;
            return k == want.size();
        });
    }

private:
    static void Callback(NQNET_HANDLE, uint32_t c, uint32_t d, uintptr_t) {
        NotifyLog* self = current_;
        if (!self) return;
        {
            std::lock_guard<std::mutex> lk(self->lock_);
            self->events_.emplace_back(c, d);
        }
        self->cv_.notify_all();
    }
    static inline NotifyLog* current_ = nullptr;
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<std::pair<uint32_t, uint32_t>> events_;
};

}  // namespace srctest
