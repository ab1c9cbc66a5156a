#pragma once
// CAVSource: the base of every stream source of a session: a thread (Run)
// that fills the session's video and audio conduits, and the recording
// interface IRecord through which the receiving threads hand what they
// receive to the session's normal and alarm recordings.
//
// Recordings: the normal recording is armed by StartRecord and opens its
// media record file (RecordFile.h) at the first key frame; the alarm
// recording opens its file at StartAlarmRecord and writes its head at the
// first key frame: a media record file, or for door stations (device kind 4)
// an AVI file through the AVI writer (avio/Avio.h). Record events go out as
// notification class 0x101: 0 file begun, 1 stopped, 2 alarm file begun, 3
// alarm recording stopped, 10 the record file cannot be made (the recording
// is disarmed), 11 a write to the record file failed and 12 a write to the
// alarm file failed (the recording is stopped: what was written stays).
//
// Lifecycle: the session sets itself (SetSession: its conduits come with it),
// calls Open (> 0: ready), starts the thread (JThread::Start), and at the end
// calls Stop (the shared StopSource body: stop flag, running recordings
// ended, thread joined, notification 0x100/3) and Close.
//
// Threads: Run is the source's own thread; Open, Close, Stop and SetSpeed run
// on the caller's thread. The record and alarm locks are re-entrant and never
// held together.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "common/thread/JThread.h"
#include "netclient/core/ClientSession.h"
#include "netclient/record/RecordFile.h"
#include "netclient/record/avio/Avio.h"

class CAVDisplay;
class CAVSound;
class CIConduit;

class IRecord {
public:
    virtual ~IRecord() = default;
    virtual int IsRecording() = 0;
    virtual int IsAlarmRecording() = 0;
    virtual void LockRecord() = 0;
    virtual void UnlockRecord() = 0;
    virtual int WriteRecord(const void* data, uint32_t length) = 0;
    virtual int AddRecordIndex(uint32_t timeMs) = 0;
    virtual int AddAlarmRecordIndex(uint32_t timeMs) = 0;
    virtual void LockAlarmRecord() = 0;
    virtual void UnlockAlarmRecord() = 0;
    virtual int WriteAlarmRecord(const void* data, uint32_t length) = 0;
    virtual int StartRecord() = 0;
    virtual int StopRecord() = 0;
    virtual int StartAlarmRecord() = 0;
    virtual int StopAlarmRecord() = 0;
    virtual int IsRecordHeaderWritten() = 0;
    virtual void OpenRecordFile() = 0;
    virtual int IsAlarmHeaderWritten() = 0;
    virtual void OpenAlarmRecordFile(uint32_t startTick) = 0;
    // The AVI alarm recording of door stations (device kind 4), called
    // between LockAlarmRecord and UnlockAlarmRecord; -2 ends the recording.
    // tick is the frame's stamp in the file, streamMs its time in the stream.
    virtual int WriteAlarmVideo(const void* data, uint32_t length, uint32_t tick, uint32_t streamMs) = 0;
    virtual int WriteAlarmAudio(const void* pcm, uint32_t length, uint32_t timeMs) = 0;
};

// Holds a recording's lock across an index entry and the record it points
// at: a stop between the two would close the file with an entry pointing at
// its trailer.
class RecordLock {
public:
    RecordLock(IRecord& recorder, bool alarm) : r_(recorder), alarm_(alarm) {
        if (alarm_)
            r_.LockAlarmRecord();
        else
            r_.LockRecord();
    }
    ~RecordLock() {
        if (alarm_)
            r_.UnlockAlarmRecord();
        else
            r_.UnlockRecord();
    }
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

private:
    IRecord& r_;
    bool alarm_;
};

class CAVSource : public JThread, public IRecord, public ISourceStatus {
public:
    CAVSource();
    ~CAVSource() override;

    // The session whose ClientParam, conduits and fields the source uses.
    void SetSession(ClientSession* session);
    ClientSession* Session() const { return session_; }
    // Where the source's recording calls go (this source by default).
    void SetRecorder(IRecord* recorder) { recorder_ = recorder ? recorder : this; }

    virtual int GetRecordFlag() { return recordFlag_.load(); }
    virtual int IsAlarmOutOn() { return alarmOut_.load(); }
    virtual int SetAlarmOutOn() {
        alarmOut_ = 1;
        return 1;
    }
    virtual int SetAlarmOutOff() {
        alarmOut_ = 0;
        return 1;
    }
    // > 0 when the source is ready for its thread.
    virtual int Open() = 0;
    virtual void Close() = 0;
    virtual int Run() = 0;
    virtual int Stop() = 0;
    virtual int SetSpeed(int step) = 0;
    virtual bool IsReady() { return true; }
    void SetRecordFlag(int flag) { recordFlag_ = flag; }

    // ---- IRecord ----
    int IsRecording() override { return recording_.load(); }
    int IsAlarmRecording() override { return alarmRecording_.load(); }
    void LockRecord() override { recordLock_.lock(); }
    void UnlockRecord() override { recordLock_.unlock(); }
    int WriteRecord(const void* data, uint32_t length) override;
    int AddRecordIndex(uint32_t timeMs) override;
    int AddAlarmRecordIndex(uint32_t timeMs) override;
    void LockAlarmRecord() override { alarmLock_.lock(); }
    void UnlockAlarmRecord() override { alarmLock_.unlock(); }
    int WriteAlarmRecord(const void* data, uint32_t length) override;
    int StartRecord() override;
    int StopRecord() override;
    int StartAlarmRecord() override;
    int StopAlarmRecord() override;
    int IsRecordHeaderWritten() override { return recordHeader_.load(); }
    void OpenRecordFile() override;
    int IsAlarmHeaderWritten() override { return alarmHeader_.load(); }
    void OpenAlarmRecordFile(uint32_t startTick) override;
    int WriteAlarmVideo(const void* data, uint32_t length, uint32_t tick, uint32_t streamMs) override;
    int WriteAlarmAudio(const void* pcm, uint32_t length, uint32_t timeMs) override;

    // ---- ISourceStatus (the display's overlay) ----
    bool OverlayRecording() const override;
    bool OverlayAlarmOut() const override { return alarmOut_.load() != 0; }

protected:
    int Thread() override;
    // The shared stop: stop flag, running recordings ended, thread joined,
    // 0x100/3 raised (not stored). Returns 0.
    int StopSource();
    bool Stopping() const { return StopRequested(); }
    // Waits steps x 100 ms, checking for the stop before each step; false
    // when the stop came first.
    bool WaitSteps(int steps);
    // The source's display: made and attached to the session by Open, opened
    // and started for each connection, stopped at each loss and at the end,
    // released by Close.
    void MakeDisplay();
    bool StartDisplay();
    void StopDisplay();
    void ReleaseDisplay();
    // The sound player of a replay session (local or remote): made by Open,
    // started with each connection, stopped at each loss and at the end.
    bool IsReplay() const;
    void MakeReplaySound();
    bool StartReplaySound();
    void StopReplaySound();
    void ReleaseReplaySound();

    ClientSession* session_ = nullptr;
    CIConduit* videoQueue_ = nullptr;
    CIConduit* audioQueue_ = nullptr;
    IRecord* recorder_ = this;
    std::unique_ptr<CAVDisplay> display_;
    bool displayStarted_ = false;
    std::unique_ptr<CAVSound> sound_;
    std::unique_ptr<uint8_t[]> frameBuffer_;
    size_t frameCapacity_ = 0;

private:
    netclient::record::RecordStreamBlock StreamBlock() const;
    // A write failed: the recording ends and the failure is told (11 / 12).
    void RecordWriteFailed();
    void AlarmWriteFailed();

    std::atomic<int> recordFlag_{0};
    std::atomic<int> alarmOut_{0};
    std::recursive_mutex recordLock_;
    std::recursive_mutex alarmLock_;
    // Normal recording (under recordLock_).
    std::atomic<int> recording_{0};
    std::atomic<int> recordHeader_{0};
    netclient::record::RecordFileWriter recordFile_;
    // Alarm recording (under alarmLock_): a record file, or an AVI file.
    std::atomic<int> alarmRecording_{0};
    std::atomic<int> alarmHeader_{0};
    netclient::record::RecordFileWriter alarmFile_;
    bool alarmIsAvi_ = false;
    std::FILE* aviFile_ = nullptr;
    avi_tag avi_;
    // A stream that named no frame rate: its frames' stream times give the
    // AVI's rate when the file is closed (offsets from the first frame).
    bool aviRateFromStream_ = false;
    uint32_t aviFrames_ = 0, aviFirstMs_ = 0;
    int64_t aviLowMs_ = 0, aviHighMs_ = 0;
};
