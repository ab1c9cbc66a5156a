#pragma once
// CAVSourceClip: the background job behind a clip handle (a local export or
// a remote download), a thread of its own that reports through the
// process-wide ClipCallback (NQNET_SetClipCallback) with the clip handle and
// the caller's user value. The clip handle is the object's address.
//
// Codes: 0 progress, 1 a source file finished (export) or the download is
// complete, -3 no connection to the recorder, -4 no usable index or data /
// the download failed, -5 the target cannot be made or written, -6 the
// source file cannot be opened.
//
// Lifecycle: made and started by its start export, Stop (stop flag, thread
// joined) and deleted by NQNET_ClientReplayStopClip. Mode 2 ends the thread
// at once without work.
//
// Threads: the callback runs on the clip's thread; the application only sets
// the stop flag (and a local clip's pause flag and next file).
#include <cstdint>
#include <string>

#include "common/thread/JThread.h"
#include "netclient/NQNetClient.h"

namespace netclient {

// The process-wide clip callback; returns the one now in force.
ClipCallback SetClipCallback(ClipCallback callback);

}  // namespace netclient

class CAVSourceClip : public JThread {
public:
    static constexpr int kThreadResult = 20;
    static constexpr size_t kPathSize = 260;

    CAVSourceClip(const char* target, uintptr_t userValue, int mode);
    ~CAVSourceClip() override;

    // Ends the job and waits for its thread (hides JThread::Stop).
    virtual void Stop() = 0;

    NQNET_HANDLE Handle() { return static_cast<CAVSourceClip*>(this); }
    static CAVSourceClip* FromHandle(NQNET_HANDLE handle) { return static_cast<CAVSourceClip*>(handle); }
    const std::string& Target() const { return target_; }

protected:
    // Calls the clip callback when one is set.
    void Report(int code, int value);

    std::string target_;
    uintptr_t userValue_;
    int mode_;
};
