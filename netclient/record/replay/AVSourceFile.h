#pragma once
// CAVSource_File: the stream source of a local replay session. It reads a
// recorded file (the library's media record file, the older record format,
// an AVI file of the library's layout, or a PCM WAVE file) and feeds the
// session's video and audio conduits at the pace the display and the sound
// player take them, so that they show the file as if it were live.
//
// Session words it uses (ClientSession): replayLength (total seconds),
// replayPosition (set at a seek; the display moves it as it draws),
// replayStartStamp, seekTargetSeconds and seekPending (the seek request,
// cleared once the seek is done), speed (audio only at 0), replayEnd (1 while
// it waits at the end or after it stopped), and the stream description it
// fills at Open.
//
// Seeks land on the key frame at or before the target. At each end of the
// file the process callback gets class 7, detail 0, user value 0.
//
// Threads: Run is the source's thread; Open, Close, Stop run on the caller's.
// The caller's threads only write the seek words and the speed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "netclient/media/LinearFrameBuffer.h"
#include "netclient/record/AVSource.h"
#include "netclient/record/RecordFile.h"
#include "netclient/record/replay/AviReader.h"
#include "netclient/record/replay/ReplayInput.h"
#include "netclient/record/replay/WaveReader.h"

// Where the WAVE loop's samples go: the DirectSound player, or a test's sink.
class IPcmSink {
public:
    virtual ~IPcmSink() = default;
    // Prepares and starts playing; false when it cannot.
    virtual bool Start(HWND window, int channels, int sampleRate, int bitsPerSample) = 0;
    // Queues bytes; false when the queue has no room now.
    virtual bool Write(const void* data, uint32_t length) = 0;
};

class CAVSource_File : public CAVSource {
public:
    enum FileKind : int {
        kOlderRecord = 0,  // also "detect the format"
        kAvi = 1,
        kRecord = 2,
        kRecordMjpeg = 3,
        kForeignAvi = 4,  // refused
        kWave = 5,
    };

    // The path and kind come from the session (its localFilePath) unless given.
    CAVSource_File() = default;
    CAVSource_File(const char* path, int kind);
    ~CAVSource_File() override;

    int Open() override;
    void Close() override;
    int Run() override;
    int Stop() override;
    int SetSpeed(int) override { return 1; }

    int Kind() const { return kind_; }
    uint64_t IndexEntries() const { return index_.size(); }

    // Tests: no display and no sound; the caller takes the frames from the
    // session's conduits.
    void SetOwnConsumers(bool on) { ownConsumers_ = on; }
    using PcmSinkFactory = std::unique_ptr<IPcmSink> (*)();
    // Replaces the WAVE player for every source made afterwards (null: DirectSound).
    static void SetPcmSinkFactory(PcmSinkFactory factory);

private:
    // Frames read ahead, in the order they were read.
    class ReadAhead {
    public:
        bool Alloc(uint32_t videoBytes, uint32_t audioBytes);
        bool AddVideo(const uint8_t* data, uint32_t length, uint32_t stamp);
        bool AddAudio(const uint8_t* data, uint32_t length, uint32_t stamp);
        bool Next(bool* video, FrameDesc* desc);
        uint32_t VideoSpan() const { return video_.Duration(); }
        int FrameRate() const { return video_.FrameRate(); }
        bool Empty() const { return order_.empty(); }
        void Reset();
        void Free();

    private:
        LinearFrameBuffer video_;
        LinearFrameBuffer audio_;
        std::vector<bool> order_;
        size_t next_ = 0;
    };

    bool OpenWave();
    bool OpenRecord();
    bool StartPlayers();

    // The read-ahead loop of record and AVI files: readNext takes the next
    // frame (false at the end of the file), seek moves to the pending seek's
    // key frame (false: stays).
    int ReaderLoop(uint32_t videoAheadBytes, const std::function<bool()>& readNext, const std::function<bool()>& seek);
    int RecordLoop();
    int AviLoop();
    int WaveLoop();

    // Hands the read-ahead on; false when a seek or the stop cut it short.
    bool Drain();
    // Adds a video frame; one the read-ahead cannot take goes after a drain.
    void AddVideo(const uint8_t* data, uint32_t length, uint32_t stamp);
    bool Interrupted() const;
    void ResetQueues();
    void ReachedEnd();
    // Total seconds and start stamp: from the stamp table, else frames / rate.
    void SetAviLength();
    uint32_t AviStamp(size_t frame) const;
    // The AVI frame to go on from for the pending seek, or -1.
    int64_t AviSeekFrame(const std::vector<size_t>& frames);

    std::string path_;
    bool pathGiven_ = false;
    int kind_ = kOlderRecord;
    bool ownConsumers_ = false;
    bool feedAudio_ = false;
    uint32_t videoWaitMs_ = 10;  // retry waits of the video and audio queues
    uint32_t audioWaitMs_ = 5;
    netclient::replay::FileInput file_;
    netclient::record::RecordFileReader record_;
    std::vector<netclient::record::RecordIndexEntry> index_;
    netclient::replay::AviLayout avi_;
    netclient::replay::WaveFormat wave_;
    ReadAhead ahead_;
};
