#pragma once
// What a stream session asks of its source and of a running talk, and where
// the source and talk classes make themselves known to the session start.
//
// The session start chooses a source class by the session's replay flags,
// transport and device kind, asks the maker registered for that class for a
// source, gives it the session and its queues, and starts its thread only
// when Open reports it ready. A class without a maker cannot be started (the
// start export returns 0).
//
// Threading: makers are registered before sessions start (static
// initialisation of the source modules, or a test's set-up); the registry
// takes a lock of its own. Source and talk objects are driven by the session
// exports on the caller's thread; their own threads are theirs.
#include <cstdint>
#include <memory>

#include "netclient/core/ClientSession.h"

class CIConduit;

namespace netclient {

// The source classes of the session start.
enum class SourceClass : int {
    kLocalFile,      // local record or AVI file (local replay)
    kRtspUdp,        // RTSP with RTP over UDP
    kRecorderTcp,    // the recorder's live TCP protocol
    kRtspTcp,        // RTSP interleaved over TCP
    kUdp,            // the proprietary UDP stream
    kMulticast,      // RTSP with multicast RTP
    kFileServerTcp,  // the recording file server's replay protocol
};

class ISessionSource : public ISourceStatus {
public:
    // > 0 when ready (its display and decoder opened).
    virtual int Open() = 0;
    // Starts the source's thread: 0 started, as JThread::Start.
    virtual int Start() = 0;
    // Sets the stop flag, ends a running normal and alarm recording (with
    // their notifications), waits for the thread, then notifies 0x100/3.
    virtual int Stop() = 0;
    // Releases what Open made.
    virtual void Close() = 0;

    // The recordings (paths, start ticks and durations are in the session).
    virtual int IsRecording() = 0;
    virtual int StartRecord() = 0;
    virtual int StopRecord() = 0;
    virtual int IsAlarmRecording() = 0;
    virtual int StartAlarmRecord() = 0;
    virtual int StopAlarmRecord() = 0;
    // The value the source reports as its record flag.
    virtual void SetRecordFlag(uint32_t flag) = 0;
    // The alarm-output flag of the source (the device commands' alarm
    // output keeps it); a source without one reports it off and refuses it.
    virtual int IsAlarmOutOn() { return 0; }
    virtual int SetAlarmOutOn() { return 0; }
    virtual int SetAlarmOutOff() { return 0; }
    // A remote replay's speed step (-4 .. 4) told to the server; 1 when taken.
    virtual int SetSpeed(int) { return 0; }
};

using SourceMaker = std::unique_ptr<ISessionSource> (*)(ClientSession& session, CIConduit* video, CIConduit* audio);
// Null removes the maker of the class.
void RegisterSourceMaker(SourceClass kind, SourceMaker maker);
SourceMaker FindSourceMaker(SourceClass kind);

// A talk with the session's device: the destructor ends its threads.
class ISessionTalk {
public:
    virtual ~ISessionTalk() = default;
    // 1 when the talk's thread started.
    virtual int Start() = 0;
};
using TalkMaker = std::unique_ptr<ISessionTalk> (*)(ClientSession& session);
void RegisterTalkMaker(TalkMaker maker);
TalkMaker FindTalkMaker();

}  // namespace netclient
