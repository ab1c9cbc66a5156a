// Stream sessions: the start exports, the choice of queues and source, and
// the stop.
//
// Sections: the object / start steps / exports
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "netclient/NQNetClient.h"
#include "netclient/api/StreamSession.h"
#include "netclient/audio/AVSound.h"
#include "netclient/core/Library.h"
#include "netclient/media/BufferConduit.h"

namespace netclient {

// ---- the object ------------------------------------------------------------------------

StreamSession::StreamSession() = default;

// Members go in reverse order: the talk, the source (which may still point at
// the queues), then the queues.
StreamSession::~StreamSession() {
    talk.reset();
    // This is a plain pointer to the object sourceObject owns, so it is cleared before the owner
    // destroys that object.
    source = nullptr;
    sourceObject.reset();
    // Only the plain pointers are cleared here. The conduits belong to their own members, which
    // are destroyed after this body, when the source no longer exists.
    videoQueue = nullptr;
    audioQueue = nullptr;
}

// ---- start steps ---------------------------------------------------------------------------

namespace {
constexpr uint32_t kVideoQueueBytes = 4194304;
constexpr uint32_t kReplayAudioBytes = 5120;
constexpr uint32_t kLowWaterBytes = 8192;
}  // namespace

// Splits "host:8000/a/b" into host "host", port 8000 and path "/a/b". The path keeps its leading
// slash and stays empty when the address has none, which InitSession uses to set serverKind. A
// null address gives the default result.
ParsedAddress ParseAddress(const char* address) {
    ParsedAddress out;
    if (!address) return out;
    // The read stops at the size of the address field, so text that fills the field without a
    // closing zero is not read past its end.
    const std::string text(address, strnlen(address, sizeof(ClientParam::address)));
    const size_t slash = text.find('/');
    const std::string hostPort = text.substr(0, slash);
    if (slash != std::string::npos) out.path = text.substr(slash);
    const size_t firstColon = hostPort.find(':');
    out.host = hostPort.substr(0, firstColon);
    if (firstColon != std::string::npos) {
        // The host ends at the first colon but the port starts after the last one, so "h:1:2"
        // gives host "h" and port 2. Text that is not a number gives port 0.
        const std::string portText = hostPort.substr(hostPort.rfind(':') + 1);
        out.port = std::atoi(portText.c_str());
    }
    return out;
}

void InitSession(StreamSession& s, const ClientParam& param) {
    s.param = param;
    // The three text fields have a fixed size and the caller may have filled them to the last
    // byte. Forcing a zero there keeps later string reads inside each field.
    s.param.address[sizeof s.param.address - 1] = 0;
    s.param.user[sizeof s.param.user - 1] = 0;
    s.param.password[sizeof s.param.password - 1] = 0;
    s.handle = &s;
    s.state = 1;
    s.overlayMode = param.deviceKind == 4 ? kOverlayGridAlarms : kOverlayAlarmRegions;
    s.width = 720;
    s.height = 576;
    s.frameRate = 25;
    s.bitRate = 512;
    s.audioSampleRate = 8000;
    s.audioChannels = 1;
    s.displayDelayMs = param.displayDelay;

    const ParsedAddress a = ParseAddress(s.param.address);
    // snprintf cuts a host or path that is too long for its field and still ends it with a zero.
    std::snprintf(s.host, sizeof s.host, "%s", a.host.c_str());
    std::snprintf(s.path, sizeof s.path, "%s", a.path.c_str());
    s.port = a.port;
    s.serverKind = a.path.empty() ? 0 : -1;

    s.soundOn = 0;
    s.zoomRectShow = 0;
    s.speed = 0;
    s.zoomLevel = -1;
    s.gridRows = 24;
    s.gridColumns = 32;
    // The request is dropped in the session's own copy when Direct3DPresent reports false; the
    // caller's structure is not changed.
    if (s.param.tryRGBfirst && !Direct3DPresent()) s.param.tryRGBfirst = 0;
}

// Maps the replay flags, transport and device kind to a source class. When both replay flags are
// set, the remote one wins. A false result means that the combination has no source; ownAudio is
// set even then, but kind is left as it was.
bool ChooseSource(const ClientSession& s, SourceClass* kind, bool* ownAudio) {
    const bool local = s.localReplay.load() && !s.remoteReplay.load();
    const bool remote = s.remoteReplay.load() != 0;
    *ownAudio = local || remote;
    // A local file needs no connection, so this returns before the transport is looked at.
    if (local) {
        *kind = SourceClass::kLocalFile;
        return true;
    }
    switch (s.param.transport) {
    case 0: *kind = SourceClass::kRtspUdp; return true;
    // Device kind 5 matters only for a remote replay and kind 2 only for a live stream. Each other
    // pairing here, such as kind 2 in a remote replay, uses RTSP over TCP.
    case 1:
        if (remote)
            *kind = s.param.deviceKind == 5 ? SourceClass::kFileServerTcp : SourceClass::kRtspTcp;
        else
            *kind = s.param.deviceKind == 2 ? SourceClass::kRecorderTcp : SourceClass::kRtspTcp;
        return true;
    case 2: *kind = SourceClass::kUdp; return true;
    case 3:
        if (remote) return false;
        *kind = SourceClass::kMulticast;
        return true;
    default: return false;
    }
}

// Builds the queues first, because the maker is given pointers to them. On failure, whatever was
// already made stays in the session: the caller closes sourceObject if there is one and then
// destroys the session.
bool CreateSource(StreamSession& s) {
    auto video = std::make_unique<CBufferConduit>();
    if (!video->Create(kVideoQueueBytes, 0, kLowWaterBytes, 1)) return false;
    s.videoConduit = std::move(video);
    s.videoQueue = s.videoConduit.get();

    SourceClass kind{};
    bool ownAudio = false;
    if (!ChooseSource(s, &kind, &ownAudio)) return false;
    if (ownAudio) {
        auto audio = std::make_unique<CBufferConduit>();
        if (!audio->Create(kReplayAudioBytes, 0, kLowWaterBytes, 1)) return false;
        s.ownAudioConduit = std::move(audio);
        s.audioQueue = s.ownAudioConduit.get();
    } else {
        // Live sessions share the conduit held by the one sound player. The session does not own
        // it, which is why StopSession closes only ownAudioConduit.
        s.audioQueue = CSound_Static::Instance().LiveConduit();
    }
    const SourceMaker maker = FindSourceMaker(kind);
    if (!maker) {
        NetLog("no source of class %d in this build", static_cast<int>(kind));
        return false;
    }
    s.sourceObject = maker(s, s.videoQueue, s.audioQueue);
    if (!s.sourceObject) return false;
    s.source = s.sourceObject.get();
    // Open reports success with a value above zero, whereas the callers test Start against zero.
    return s.sourceObject->Open() > 0;
}

void StopSession(StreamSession& s) {
    // The live player's thread reads the session it plays.
    CSound_Static::Instance().Forget(&s);
    s.talk.reset();
    if (IsReplay(s) && s.ownAudioConduit) s.ownAudioConduit->Close();
    // The queues are closed before the source is stopped, but they stay allocated until the
    // session is destroyed. Pointers that the source holds to them thus remain valid through Stop
    // and Close.
    if (s.videoConduit) s.videoConduit->Close();
    if (s.sourceObject) {
        s.sourceObject->Stop();
        s.sourceObject->Close();
    }
}

}  // namespace netclient

// ---- exports -----------------------------------------------------------------------------------

using netclient::SessionOf;
using netclient::StreamSession;

namespace {
NQNET_HANDLE StartSession(const ClientParam* param, uint32_t relayChannel, uint32_t relayFlag) {
    if (!param) return nullptr;
    auto s = std::unique_ptr<StreamSession>(new (std::nothrow) StreamSession());
    if (!s) return nullptr;
    netclient::InitSession(*s, *param);
    // The relay values are set between InitSession and CreateSource, so they are in place when the
    // source is made and opened.
    s->relayChannel = relayChannel;
    s->relayFlag = relayFlag;
    // A source that never started has no thread to stop: what its Open made
    // is released and the session freed.
    if (!netclient::CreateSource(*s) || s->sourceObject->Start() != 0) {
        if (s->sourceObject) s->sourceObject->Close();
        return nullptr;
    }
    return s.release();
}
}  // namespace

extern "C" NQNET_API NQNET_HANDLE NQNET_ClientStart(const ClientParam* param) { return StartSession(param, 0, 0); }

extern "C" NQNET_API NQNET_HANDLE NQNET_ClientStart_Trans(const ClientParam* param, uint32_t relayChannel,
                                                          uint32_t relayFlag) {
    return StartSession(param, relayChannel, relayFlag);
}

// The session is freed here, so the caller must make sure that no other call is still using the
// handle. StopSession has to come before the delete, since it detaches the player and stops the
// source.
extern "C" NQNET_API int NQNET_ClientStop(NQNET_HANDLE handle) {
    StreamSession* s = SessionOf(handle);
    if (!s) return 0;
    netclient::StopSession(*s);
    delete s;
    return 1;
}
