#pragma once
// Pieces the client library's tests share: running the ffmpeg command line,
// cutting elementary streams into the frames a source would queue, and
// small local peers (a TCP server that answers from a script).
//
// Sections: ffmpeg / elementary streams / scripted TCP peer / capture renderer
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/thread/MD5Context.h"
#include "netclient/render/Render.h"
#include "platform/base/tests/test_util.h"

namespace nctest {

// ---- ffmpeg -----------------------------------------------------------------------

// Runs ffmpeg quietly with the arguments; true when it succeeded.
inline bool Ffmpeg(const std::string& args) {
    return std::system(("ffmpeg -hide_banner -loglevel error -nostdin -y " + args + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
    const std::string s = readAll(p);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Bytes as 16-bit little-endian samples (an odd last byte is left out).
inline std::vector<int16_t> Samples(const std::vector<uint8_t>& raw) {
    std::vector<int16_t> s(raw.size() / 2);
    if (!s.empty()) std::memcpy(s.data(), raw.data(), s.size() * 2);
    return s;
}

// ffmpeg's MD5 of each decoded picture of a file, as its framemd5 lists them.
inline std::vector<std::string> FileFrameMd5(const std::string& file) {
    std::vector<std::string> sums;
    FILE* p = popen(("ffmpeg -hide_banner -loglevel error -i '" + file + "' -f framemd5 -").c_str(), "r");
    char line[512];
    while (p && std::fgets(line, sizeof line, p)) {
        if (line[0] == '#') continue;
        std::string l(line);
        while (!l.empty() && (l.back() == '\n' || l.back() == ' ')) l.pop_back();
        sums.push_back(l.substr(l.rfind(' ') + 1));
    }
    if (p) pclose(p);
    return sums;
}

inline bool WriteBytes(const std::filesystem::path& p, const void* data, size_t length) {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, length, f) == length;
    return std::fclose(f) == 0 && ok;
}

// A UDP port of 127.0.0.1 for a device's port the UDP source binds.
using ::FreeUdpPort;

// A tone as an 8 kHz player played it: the stretches where it sounded
// (silence the device played while it ran dry is left out) and their
// frequency from the zero crossings inside them.
struct PlayedTone {
    size_t samples = 0;
    double frequency = 0;
};
inline PlayedTone ToneOf(const std::vector<int16_t>& pcm) {
    PlayedTone t;
    size_t crossings = 0;
    for (size_t i = 0; i < pcm.size();) {
        // A stretch ends where 40 samples in a row are near silence.
        size_t end = i, quiet = 0;
        while (end < pcm.size() && quiet < 40) quiet = std::abs(pcm[end++]) < 200 ? quiet + 1 : 0;
        if (end - i - quiet >= 400) {
            for (size_t k = i + 1; k < end - quiet; ++k)
                if ((pcm[k - 1] < 0) != (pcm[k] < 0)) ++crossings;
            t.samples += end - i - quiet;
        }
        i = end;
    }
    t.frequency = t.samples ? double(crossings) / 2.0 / (double(t.samples) / 8000.0) : 0;
    return t;
}

// Polls done every 10 ms until it holds or the limit passes; its last answer.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

// ---- elementary streams -------------------------------------------------------------

// Start of each NAL unit (the position of its 00 00 01 or 00 00 00 01).
inline std::vector<size_t> NalStarts(const std::vector<uint8_t>& s) {
    std::vector<size_t> out;
    for (size_t i = 0; i + 3 < s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            out.push_back(i > 0 && s[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    }
    return out;
}

// Cuts an Annex B stream made with access unit delimiters into access units
// (the delimiters themselves left out, so that a key frame starts with its
// parameter sets as cameras send them). hevc selects the H.265 NAL header.
inline std::vector<std::vector<uint8_t>> AccessUnits(const std::vector<uint8_t>& s, bool hevc) {
    const std::vector<size_t> starts = NalStarts(s);
    std::vector<std::vector<uint8_t>> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t begin = starts[k], end = k + 1 < starts.size() ? starts[k + 1] : s.size();
        size_t header = begin + 2;
        while (s[header] != 1) ++header;
        ++header;
        const int type = hevc ? (s[header] >> 1) & 0x3F : s[header] & 0x1F;
        const bool delimiter = hevc ? type == 35 : type == 9;
        if (delimiter) {
            units.emplace_back();
            continue;
        }
        if (units.empty()) units.emplace_back();
        units.back().insert(units.back().end(), s.begin() + long(begin), s.begin() + long(end));
    }
    std::erase_if(units, [](const auto& u) { return u.empty(); });
    return units;
}

// Cuts concatenated JPEG images (SOI .. EOI) apart.
inline std::vector<std::vector<uint8_t>> JpegImages(const std::vector<uint8_t>& s) {
    std::vector<std::vector<uint8_t>> out;
    size_t begin = 0;
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] == 0xFF && s[i + 1] == 0xD9) {
            out.emplace_back(s.begin() + long(begin), s.begin() + long(i + 2));
            begin = i + 2;
            ++i;
        }
    }
    return out;
}

// Cuts an ADTS stream into its frames.
inline std::vector<std::vector<uint8_t>> AdtsFrames(const std::vector<uint8_t>& s) {
    std::vector<std::vector<uint8_t>> out;
    size_t at = 0;
    while (at + 7 <= s.size() && s[at] == 0xFF && (s[at + 1] & 0xF0) == 0xF0) {
        const size_t len = (size_t(s[at + 3] & 3) << 11) | (size_t(s[at + 4]) << 3) | (s[at + 5] >> 5);
        if (len < 7 || at + len > s.size()) break;
        out.emplace_back(s.begin() + long(at), s.begin() + long(at + len));
        at += len;
    }
    return out;
}

// ---- scripted TCP peer ------------------------------------------------------------------

// A listener on 127.0.0.1 that runs `serve` for each accepted connection (one
// at a time) on its own thread until destroyed.
class TcpPeer {
public:
    using Serve = std::function<void(int fd)>;
    explicit TcpPeer(Serve serve) : serve_(std::move(serve)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 8);
        socklen_t len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~TcpPeer() {
        stop_ = true;
        thread_.join();
        ::close(listen_);
    }
    int Port() const { return port_; }
    int Accepted() const { return accepted_.load(); }
    // True once `serve` has returned for n connections: what it recorded may
    // be read only then (it runs on the peer's thread).
    bool WaitServed(int n, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lk(servedLock_);
        return servedCv_.wait_for(lk, timeout, [&] { return served_ >= n; });
    }

    // Reads until `marker` has arrived (or the peer closed / time is up).
    static std::string ReadUntil(int fd, const std::string& marker, int timeoutMs = 5000) {
        std::string got;
        while (got.find(marker) == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0) break;
            char buf[4096];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, size_t(n));
        }
        return got;
    }
    static void Send(int fd, const std::string& text) { (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

private:
    void Run() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) continue;
            ++accepted_;
            serve_(fd);
            ::close(fd);
            {
                std::lock_guard<std::mutex> lk(servedLock_);
                ++served_;
            }
            servedCv_.notify_all();
        }
    }
    Serve serve_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::mutex servedLock_;
    std::condition_variable servedCv_;
    int served_ = 0;
    std::thread thread_;
};

// ---- capture renderer ------------------------------------------------------------------

// A renderer that keeps the MD5 of each picture's planes, as ffmpeg's framemd5
// computes it (install with CAVDisplay::SetRendererFactory(&CaptureRender::Make)).
class CaptureRender : public Render {
public:
    static inline std::mutex lock;
    static inline std::condition_variable cv;
    static inline std::vector<std::string> drawn;
    static std::unique_ptr<Render> Make(ClientSession&) { return std::make_unique<CaptureRender>(); }
    static void Clear() {
        std::lock_guard<std::mutex> lk(lock);
        drawn.clear();
    }
    static size_t Count() {
        std::lock_guard<std::mutex> lk(lock);
        return drawn.size();
    }
    static bool WaitCount(size_t n, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lk(lock);
        return cv.wait_for(lk, limit, [&] { return drawn.size() >= n; });
    }
    static std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lk(lock);
        return drawn;
    }

    int Refresh() override { return 1; }
    int SetWindow(HWND) override { return 1; }
    int Create(HWND, int, int) override { return 1; }
    void Draw(HWND, const uint8_t* y, const uint8_t* u, const uint8_t* v, int ys, int uvs, int w, int h) override {
        MD5Context ctx;
        MD5Init(&ctx);
        for (int r = 0; r < h; ++r) MD5Update(&ctx, y + r * ys, unsigned(w));
        for (const uint8_t* p : {u, v})
            for (int r = 0; r < (h + 1) / 2; ++r) MD5Update(&ctx, p + r * uvs, unsigned((w + 1) / 2));
        unsigned char digest[16];
        MD5Final(digest, &ctx);
        char hex[33];
        MD5ToHex(digest, hex);
        {
            std::lock_guard<std::mutex> lk(lock);
            drawn.push_back(hex);
        }
        cv.notify_all();
    }
};

}  // namespace nctest
