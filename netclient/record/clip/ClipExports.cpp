// The clip exports: local export and remote download jobs behind clip
// handles, and the process-wide clip callback.
#include <cstring>
#include <memory>
#include <new>

#include "netclient/NQNetClient.h"
#include "netclient/record/clip/AVSourceClipLocal.h"
#include "netclient/record/clip/AVSourceClipRemote.h"

namespace {

// Texts the recorder's fields cannot hold are refused rather than cut.
bool Fits(const char* text, size_t size) { return text && std::strlen(text) < size; }

// Owns the clip until its worker runs: when the allocation or Start failed, the clip is freed and
// the caller gets null. Afterwards the handle stands for it, and NQNET_ClientReplayStopClip has to
// free it.
NQNET_HANDLE Started(std::unique_ptr<CAVSourceClip> clip) {
    if (!clip || clip->Start() != 0) return nullptr;
    return clip.release()->Handle();
}

}  // namespace

extern "C" NQNET_API ClipCallback NQNET_SetClipCallback(ClipCallback callback) {
    return netclient::SetClipCallback(callback);
}

extern "C" NQNET_API NQNET_HANDLE NQNET_ClientReplayStartClip(const char* sourceFile, const char* targetFile,
                                                              int startSecond, int endSecond, uintptr_t userValue,
                                                              int format) {
    // Fits compares strictly, so up to kPathSize - 2 characters pass. format becomes the clip's
    // mode.
    if (!Fits(sourceFile, CAVSourceClip::kPathSize - 1) || !Fits(targetFile, CAVSourceClip::kPathSize - 1))
        return nullptr;
    return Started(std::unique_ptr<CAVSourceClip>(
        new (std::nothrow) CAVSourceClip_Local(sourceFile, targetFile, startSecond, endSecond, userValue, format)));
}

extern "C" NQNET_API void NQNET_ClientReplayContinueClip(NQNET_HANDLE clip, const char* nextFile, int startSecond,
                                                         int endSecond) {
    // dynamic_cast gives null for a null pointer and for a remote clip, so for those the call does
    // nothing.
    if (auto* local = dynamic_cast<CAVSourceClip_Local*>(CAVSourceClip::FromHandle(clip)))
        local->Continue(nextFile, startSecond, endSecond);
}

extern "C" NQNET_API void NQNET_ClientReplayPauseClip(NQNET_HANDLE clip) {
    // Returns at once; the worker holds when it has finished its current record.
    if (auto* local = dynamic_cast<CAVSourceClip_Local*>(CAVSourceClip::FromHandle(clip))) local->Pause();
}

extern "C" NQNET_API void NQNET_ClientReplayStopClip(NQNET_HANDLE clip) {
    CAVSourceClip* c = CAVSourceClip::FromHandle(clip);
    if (!c) return;
    // Serves both kinds of clip. Stop joins the worker before the object goes, and the handle must
    // not be used afterwards.
    c->Stop();
    delete c;
}

// The unnamed number is accepted and ignored.
extern "C" NQNET_API NQNET_HANDLE NQNET_ClientRemoteReplayStartClip(const char* host, int port, int channel,
                                                                    const char* user, const char* password, uint32_t,
                                                                    const char* startTime, const char* endTime,
                                                                    const char* targetFile, uintptr_t userValue,
                                                                    int format) {
    // The sizes include the terminator: a host of up to 127 characters and times of up to 19 pass.
    // The short times also keep Download's request text within its 256 bytes.
    if (!Fits(host, 128) || !Fits(user, 32) || !Fits(password, 64) || !Fits(startTime, 20) || !Fits(endTime, 20) ||
        !Fits(targetFile, CAVSourceClip::kPathSize))
        return nullptr;
    // The times travel inside the request text: '&' would change its fields.
    if (std::strchr(startTime, '&') || std::strchr(endTime, '&')) return nullptr;
    // Holds copies, so the caller's texts need not outlive this call while the worker goes on
    // reading.
    CAVSourceClip_Remote::Request r;
    r.host = host;
    r.port = port;
    r.channel = channel;
    r.user = user;
    r.password = password;
    r.startTime = startTime;
    r.endTime = endTime;
    return Started(
        std::unique_ptr<CAVSourceClip>(new (std::nothrow) CAVSourceClip_Remote(r, targetFile, userValue, format)));
}
