/*
 * Fetches a recording over one TCP connection and writes it into one AVI file as it arrives.
 * Thread connects, publishes the socket through sock_ so that Stop can interrupt a blocked
 * receive, and turns Download's result into the callback code. Download logs in, asks for the
 * span, sets up the AVI writer from the answer and then handles one block at a time in a single
 * buffer. The socket lives on Thread's stack, so sock_ is valid only while Thread has it set.
 */
#include "netclient/record/clip/AVSourceClipRemote.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "netclient/audio/VoiceCodec.h"
#include "netclient/core/TextHelpers.h"
#include "netclient/record/LittleEndian.h"
#include "netclient/record/avio/Avio.h"
#include "socket/NQSockwire.h"

namespace {

constexpr int kPcmFormat = 3;
constexpr uint32_t kMaxAudioInput = 65535;
constexpr size_t kPcmBuffer = 51200;

bool SendText(CNQSockwire& sock, const std::string& text) {
    return sock.SendFull(text.data(), int(text.size()), CAVSourceClip_Remote::kSendMs) == 1;
}

// Receives length bytes: the count that arrived before the peer closed, or
// -1 when a receive failed (or timed out) before anything arrived.
int ReceiveExact(CNQSockwire& sock, void* out, uint32_t length) {
    char* p = static_cast<char*>(out);
    uint32_t have = 0;
    while (have < length) {
        int got = 0;
        // A partial count is returned as it is, so callers compare with the full length: a peer
        // lost after 2 of 4 bytes gives 2, a failure, while 0 is a regular end.
        if (!sock.Recv(p + have, int(length - have), got) || got < 0) return have ? int(have) : -1;
        if (got == 0) break;
        have += uint32_t(got);
    }
    return int(have);
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

}  // namespace

using netclient::record::Get32;

CAVSourceClip_Remote::CAVSourceClip_Remote(const Request& request, const char* target, uintptr_t userValue, int mode)
    : CAVSourceClip(target, userValue, mode), request_(request) {}

CAVSourceClip_Remote::~CAVSourceClip_Remote() { Stop(); }

void CAVSourceClip_Remote::Stop() {
    RequestStop();
    {
        // Shutting down wakes the worker's receive but leaves the closing to the worker. The lock
        // keeps sock_ from being cleared, and the socket destroyed, in between.
        std::lock_guard<std::mutex> lk(sockLock_);
        if (sock_) ::shutdown(int(sock_->getSocket()), SHUT_RDWR);
    }
    Join();
}

int CAVSourceClip_Remote::Thread() {
    ThreadStarted();
    if (mode_ == 2) return kThreadResult;
    CNQSockwire sock(false);
    if (!sock.Create(request_.host.c_str(), request_.port, kConnectMs, kSendMs, kReceiveMs)) {
        Report(-4, 0);
        return kThreadResult;
    }
    if (!sock.Connect()) {
        Report(-3, 0);
        return kThreadResult;
    }
    {
        std::lock_guard<std::mutex> lk(sockLock_);
        sock_ = &sock;
    }
    // Tested after sock_ is set: a stop either finds the socket or has been requested already and
    // is seen here.
    const int code = StopRequested() ? 0 : Download(sock);
    {
        std::lock_guard<std::mutex> lk(sockLock_);
        sock_ = nullptr;
    }
    // A stop that cut a step short is no failure to report.
    if (code > 0 || (code < 0 && !StopRequested())) Report(code, 0);
    sock.Close();
    return kThreadResult;
}

int CAVSourceClip_Remote::Download(CNQSockwire& sock) {
    if (!netclient::MakeDirectoryPath(target_.c_str())) return -5;
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(target_.c_str(), "wb"));
    if (!out) return -5;
    avi_tag avi;
    avi.Reset(out.get());

    // Login.
    const std::string pair = request_.user + ":" + request_.password;
    if (!SendText(sock, "nq_backup&" + netclient::EncodeCredentials(pair.c_str(), pair.size()) + "&end")) return -4;
    char ok[3] = {};
    if (ReceiveExact(sock, ok, 2) != 2 || std::strcmp(ok, "ok") != 0) return -4;

    // The span and what the recorder answers about its stream.
    char text[256];
    std::snprintf(text, sizeof text, "INIT&%d&%d&%s&%s&END", request_.channel, 0, request_.startTime.c_str(),
                  request_.endTime.c_str());
    if (!SendText(sock, text)) return -4;
    char reply[kReplyBuffer + 1] = {};
    int got = 0;
    if (!sock.Recv(reply, int(kReplyBuffer), got) || got <= 0 || got >= int(kReplyBuffer)) return -4;
    int f[7];
    const char* at = std::strstr(reply, "OK&");
    if (!at || std::sscanf(at, "OK&%d&%d&%d&%d&%d&%d&%d&END", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6]) != 7)
        return -4;
    // Height comes before width: "OK&576&704&8000&25&0&1&0&END" means 704x576, 25 fps and u-law at
    // 8000 Hz.
    const int height = f[0], width = f[1], rate = f[2], fps = f[3], audioFormat = f[5];

    G711State g711;
    g711.law = audioFormat == 1 ? 'u' : 'a';
    const bool pcm = audioFormat == kPcmFormat;
    if (!pcm && Voice_DecInit(&g711) != 0) return -4;
    if (AVI_set_video(&avi, width, height, double(fps), "H264") != 0 || AVI_set_audio(&avi, 1, rate, 16, 1) != 0 ||
        AVI_Init(&avi) != 0)
        return -5;
    if (!SendText(sock, "START&END")) return -4;

    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kBlockBuffer]);
    std::vector<short> samples(kPcmBuffer / 2);
    if (!block) return -4;
    int lastProgress = 0;
    while (!StopRequested()) {
        uint8_t word[4];
        const int n = ReceiveExact(sock, word, 4);
        // Nothing at all: the recorder closed the connection (or the stop
        // shut it down) between blocks, which ends the download.
        if (n == 0) break;
        if (n != 4) return -4;
        const uint32_t w = Get32(word);
        // Shifting up and back extends the sign of the 24-bit size. The word 0x32000900 gives size
        // 2304 and progress 50; a size of 0xFFFFFF becomes -1 and is refused.
        const int32_t size = int32_t(w << 8) >> 8;
        if (size == 0) break;
        // The head is read below without asking how much of it arrived, so a block shorter than
        // kBlockHead is refused.
        if (size < 0 || uint32_t(size) > kBlockBuffer || uint32_t(size) < kBlockHead) return -4;
        if (ReceiveExact(sock, block.get(), uint32_t(size)) != size) return -4;
        const int progress = int(w >> 24);
        if (progress > lastProgress) {
            lastProgress = progress;
            Report(0, progress);
        }

        const uint8_t* b = block.get();
        const uint32_t videoBytes = Get32(b), audioBytes = Get32(b + 4);
        // Added in 64 bits, since two large 32-bit counts would wrap around and pass.
        if (uint64_t(kBlockHead) + videoBytes + audioBytes > uint32_t(size)) return -4;
        uint64_t sum = 0;
        // The number of entries is not sent: they are read until their lengths add up to
        // videoBytes, with room for 127 of them (2032 / 16). Zero-length entries are passed over.
        for (uint32_t entry = 16; sum < videoBytes; entry += 16) {
            if (entry + 16 > kBlockHead) return -4;
            const uint32_t offset = Get32(b + entry + 8);
            // A word of 0x00012C00 gives 0x12C0, 4800 bytes.
            const uint32_t length = (Get32(b + entry + 12) >> 4) & 0xFFFFF;
            sum += length;
            if (length == 0) continue;
            if (uint64_t(offset) + length > videoBytes) return -4;
            if (AVI_write_frame(&avi, b + kBlockHead + offset, long(length), 0) != 0) return -4;
        }
        if (audioBytes != 0) {
            const uint8_t* audio = b + kBlockHead + videoBytes;
            if (pcm) {
                if (AVI_write_audio(&avi, audio, long(audioBytes), 0) != 0) return -4;
            } else {
                int count = 0;
                const int input = int(std::min(audioBytes, kMaxAudioInput));
                // count is in samples, hence the doubling. Audio that does not decode is left out;
                // a failed write ends the download.
                if (Voice_Dec(&g711, audio, input, samples.data(), int(samples.size()), &count) == 0 && count > 0 &&
                    AVI_write_audio(&avi, samples.data(), long(count) * 2, 0) != 0)
                    return -4;
            }
        }
    }
    // The writer still needs the file here, so the close comes before the reset of out.
    const bool closed = AVI_close(&avi) == 0;
    SendText(sock, "STOP&END");
    out.reset();
    return closed ? 1 : -4;
}
