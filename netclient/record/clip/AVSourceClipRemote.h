#pragma once
// CAVSourceClip_Remote: downloads a time span of a recorder channel over the
// recorder's backup protocol (TCP) into an AVI file.
//
// Protocol (texts without terminator): "nq_backup&<credentials>&end" (user
// ":" password in the recorders' alphabet), a reply holding "ok";
// "INIT&<channel>&0&<start>&<end>&END", answered
// "OK&<height>&<width>&<audio rate>&<fps>&-&<audio format>&-&END" (0 A-law,
// 1 u-law, 3 PCM); "START&END"; then blocks, each behind a little-endian
// word: its high byte the server's progress, its low 24 bits the block size
// (0, or the connection closing, ends the download); "STOP&END" at the end.
// Block: u32 video bytes V, u32 audio bytes A, 16-byte frame entries from 16
// (bytes 8-11 the frame's offset from 2048, bits 4-23 of bytes 12-15 its
// length), video from 2048, audio right behind the video.
//
// Bounds: a block is at most 3 MiB; entries stay inside the 2048-byte head
// and every frame and the audio inside the block; anything else is a
// protocol failure (-4). A failed write of the AVI file is reported (-4), the
// download does not go on silently.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "netclient/record/clip/AVSourceClip.h"

class CNQSockwire;

class CAVSourceClip_Remote : public CAVSourceClip {
public:
    static constexpr uint32_t kBlockBuffer = 3 * 1024 * 1024;
    static constexpr uint32_t kBlockHead = 2048;
    static constexpr uint32_t kReplyBuffer = 1024;
    static constexpr int kConnectMs = 3000, kSendMs = 1000, kReceiveMs = 3000;

    struct Request {
        std::string host;
        int port = 0;
        int channel = 0;
        std::string user, password;
        std::string startTime, endTime;
    };

    CAVSourceClip_Remote(const Request& request, const char* target, uintptr_t userValue, int mode);
    ~CAVSourceClip_Remote() override;

    void Stop() override;

protected:
    int Thread() override;

private:
    // The download after the connection: its callback code (1 complete).
    int Download(CNQSockwire& sock);

    Request request_;
    std::mutex sockLock_;
    CNQSockwire* sock_ = nullptr;  // while connected, for Stop
};
