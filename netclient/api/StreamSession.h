#pragma once
// The object behind a session handle: the session the sources and the display
// share (ClientSession), plus what the session owns: its video queue, the
// audio queue of a replay, the source and a running talk. The handle is the
// object's address.
//
// Threading: made, steered and freed on the caller's thread (the exports take
// no session lock; the caller serialises the calls of one handle, and
// NQNET_ClientStop runs alone).
//
// Sections: the object / start steps
#include <memory>
#include <string>

#include "netclient/api/SessionSource.h"
#include "netclient/core/ClientSession.h"

class CBufferConduit;

namespace netclient {

// ---- the object ------------------------------------------------------------------------
struct StreamSession : ClientSession {
    StreamSession();
    ~StreamSession();

    std::unique_ptr<CBufferConduit> videoConduit;
    std::unique_ptr<CBufferConduit> ownAudioConduit;  // replay sessions
    std::unique_ptr<ISessionSource> sourceObject;
    std::unique_ptr<ISessionTalk> talk;
};

// The session of a handle (null for null).
inline StreamSession* SessionOf(NQNET_HANDLE handle) { return static_cast<StreamSession*>(handle); }
inline bool IsReplay(const ClientSession& s) { return s.localReplay.load() || s.remoteReplay.load(); }

// ---- start steps ---------------------------------------------------------------------------
struct ParsedAddress {
    std::string host;  // up to the first ':' (or '/')
    std::string path;  // from the first '/' on, or empty
    int port = 554;    // after the last ':' before the path; an empty port text is 0
};
ParsedAddress ParseAddress(const char* address);

// Fills a new session from the caller's record: the copy, state 1, the
// stream defaults, host, path and port, the server kind, the overlay and
// zoom defaults, and tryRGBfirst cleared without Direct3D.
void InitSession(StreamSession& s, const ClientParam& param);

// The source class for the session, false for a transport without one.
bool ChooseSource(const ClientSession& s, SourceClass* kind, bool* ownAudio);

// The queues and the source: true when the source reports itself ready.
bool CreateSource(StreamSession& s);

// Takes the session from the live player (waiting for a play of it to end),
// ends a running talk, wakes the queues, stops and closes the source.
void StopSession(StreamSession& s);

}  // namespace netclient
