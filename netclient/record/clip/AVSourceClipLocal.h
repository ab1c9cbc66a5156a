#pragma once
// CAVSourceClip_Local: exports a time span of media record files into an AVI
// file (mode 0) or a raw H.264 elementary stream (any other mode but 2).
//
// Per source file: open (-6 when it cannot be, -4 when it is no record file
// of this system or has no usable index or data), find the span by the
// file's index (the trailer; AVI mode rebuilds a missing one by scanning,
// H.264 mode needs it), copy the records (AVI: every video frame, audio
// decoded to 16-bit PCM; H.264: the H.264 payloads as they are), report
// progress in steps of at least 5 %, then code 1, and wait for the next file
// (NQNET_ClientReplayContinueClip) or the stop.
//
// Outputs: the first is the target itself; a file whose stream differs from
// the previous one (codecs, size, frame rate), or an AVI that can take no
// more frames, goes on in "<target without extension>_<n>.<ext>", n = 1, 2,
// ... in this job.
//
// Threads: Pause, Continue and Stop on the caller's thread (one caller at a
// time); the next file and the go-ahead are handed over under a lock.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "netclient/record/RecordFile.h"
#include "netclient/record/clip/AVSourceClip.h"

struct avi_tag;
class CAudioDec;

class CAVSourceClip_Local : public CAVSourceClip {
public:
    static constexpr uint32_t kFrameBuffer = 1048576;
    static constexpr uint32_t kMaxAudioPayload = 2048;
    static constexpr size_t kAudioFlush = 1280;
    static constexpr int kProgressStep = 5;

    CAVSourceClip_Local(const char* source, const char* target, int startSecond, int endSecond, uintptr_t userValue,
                        int mode);
    ~CAVSourceClip_Local() override;

    void Stop() override;
    void Pause() { paused_ = 1; }
    // endSecond 0: resume. Else the next source file and its span, woken.
    void Continue(const char* file, int startSecond, int endSecond);

    // The outputs opened so far, in order.
    std::vector<std::string> Outputs();

protected:
    int Thread() override;

private:
    struct Output;
    struct Job {
        std::string source;
        int startSecond = 0;
        int endSecond = -1;
    };
    // Waits for the go-ahead (false at the stop) and takes the job.
    bool WaitForJob(Job* job);
    // Exports one source file into out; the callback code that ends the
    // clip (0: the file finished).
    int ExportFile(const Job& job, Output& out);
    // Finishes the current output and opens the next for the block.
    int OpenOutput(Output& out, const netclient::record::RecordStreamBlock& block);
    // Completes and closes the current output; false when a write failed.
    bool FinishOutput(Output& out);
    std::string NextOutputName();
    void WaitWhilePaused();

    std::mutex lock_;
    std::condition_variable wake_;
    bool go_ = true;  // the first file starts without waiting
    Job next_;
    std::atomic<int> paused_{0};
    int outputCount_ = 0;
    std::vector<std::string> outputs_;
    std::unique_ptr<uint8_t[]> frame_;
};
