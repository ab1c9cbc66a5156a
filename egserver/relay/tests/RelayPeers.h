#pragma once
// Peers of the relay tests: a plain TCP client, ffmpeg as a viewer, the
// GStreamer RTSP server as a device (rtsp_device.py) and a scripted device
// that speaks just enough RTSP and text protocol to be checked byte by byte.
// The library's tests and the server program's use them alike.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "egserver/NQEGServer.h"
#include "egserver/tests/Subprocess.h"

namespace relaytest {

using namespace std::chrono_literals;

class PlainClient {
public:
    ~PlainClient();
    // receiveBuffer > 0: a fixed receive buffer of about that size, which the
    // kernel then does not grow.
    bool Connect(int port, int receiveBuffer = 0);
    bool Send(const std::string& data);
    // Reads until pred holds (true), or the peer closes or time is up (pred's value then).
    bool ReadUntil(const std::function<bool(const std::string&)>& pred, std::chrono::milliseconds limit);
    bool WaitClosed(std::chrono::milliseconds limit);
    std::string& Buffer() { return in_; }
    void Close();

private:
    int fd_ = -1;
    std::string in_;
};

// Talk audio: n bytes of a pattern (byte i is i * step + offset), and a
// client's audio sent in 320-byte blocks a millisecond apart.
std::string TalkAudio(size_t n, int step, int offset);
void SendPaced(PlainClient& c, const std::string& audio);

// ffmpeg reading n video frames from url (interleaved TCP); its output is stderr.
std::unique_ptr<Subprocess> Viewer(const std::string& url, int frames);
// The frames a viewer's output says it read.
int FramesRead(const std::string& out);

// One RTSP request, and whether a buffer holds a whole answer head.
std::string Request(const std::string& method, const std::string& url, int cseq, const std::string& extra = {});
bool Answered(const std::string& s);

// The GStreamer RTSP server on 127.0.0.1 with the given mounts.
class GstDevice {
public:
    explicit GstDevice(std::vector<std::string> args);
    int Port() const { return port_; }
    int Pid() const { return pid_; }
    // RTSP connections it has accepted so far.
    int Clients();
    // PLAY requests it has answered so far, all mounts together: one per pull.
    int Plays();

private:
    std::unique_ptr<Subprocess> proc_;
    int port_ = 0;
    int pid_ = 0;
};

// A device record for the test host.
DEVICE_ADDRESS Device(int port, const std::string& path, int channel = 0, const std::string& user = {},
                      const std::string& password = {});

// A device that answers RTSP by script and text-protocol commands by echo.
class ScriptedDevice {
public:
    struct Options {
        bool digest = false;  // answer the first DESCRIBE with a Digest challenge
        bool contentBase = true;
        bool audio = false;
        bool splitAnswers = false;  // each answer in several TCP segments
        std::string describeStatus = "200 OK";
        bool silentAfterPlay = false;  // no packets after PLAY
        int burst = 1;                 // packets sent at each turn (about 10 ms apart)
        size_t payload = 200;          // bytes of each packet's NAL unit
        int keyEvery = 10;             // every this many packets a key packet (sequence parameter set)
        bool answerCommands = true;
    };
    explicit ScriptedDevice(Options o);
    ~ScriptedDevice();
    int Port() const { return port_; }
    std::vector<std::string> Requests();  // RTSP requests and commands as received
    int PacketsSent() const { return packets_.load(); }

private:
    void Serve(int fd);
    Options o_;
    int listen_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> packets_{0};
    std::mutex lock_;
    std::vector<std::string> requests_;
    std::vector<std::thread> threads_;
    std::thread accept_;
};

// One interleaved H.264 packet as a device sends it: '$', channel, length,
// a 12-byte RTP header and a NAL unit of the given type.
std::string InterleavedPacket(int channel, int nalType, uint16_t seq, size_t payload = 100);

}  // namespace relaytest
