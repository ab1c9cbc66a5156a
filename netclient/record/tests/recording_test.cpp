// The source's recordings fed the way the receivers feed them (FrameRecorder):
// a normal recording read back and decoded, the alarm recording as a record
// file and as AVI (ffprobe, ffmpeg), and the ends: no key frame, a file that
// cannot be made, a write that fails, the alarm length counted from the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "netclient/core/Notify.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/record/AVSource.h"
#include "netclient/record/RecordFile.h"
#include "netclient/source/SourceRules.h"
#include "platform/base/kernel.h"
#include "platform/base/tests/test_util.h"

using namespace netclient;
using namespace netclient::record;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// The transport calls are stubs that report fixed results, so frames reach the recording code
// solely through Feed, on the thread that calls it.
class TestSource : public CAVSource {
public:
    int Open() override { return 1; }
    void Close() override {}
    int Run() override { return 0; }
    int Stop() override { return 0; }
    int SetSpeed(int) override { return 1; }
};

// The record notifications (class 0x101) in order.
class RecordEvents {
public:
    // The callback is a plain function without a context pointer, so it finds its collector
    // through the static current_. That is set before the callback is registered, so the first
    // notification already has a target. A second instance takes the notifications over from the
    // first, so read the first one's Details before making another.
    RecordEvents() {
        ResetClientNotifyCallback();
        current_ = this;
        SetClientNotifyCallback(&Callback);
    }
    // Unregisters first, then clears the pointer, the reverse of the constructor.
    ~RecordEvents() {
        ResetClientNotifyCallback();
        current_ = nullptr;
    }
    // Returns a copy made under the lock, because notifications may arrive on a feeding thread
    // while the test reads.
    std::vector<uint32_t> Details() {
        std::lock_guard<std::mutex> lk(lock_);
        return details_;
    }

private:
    static void Callback(NQNET_HANDLE, uint32_t c, uint32_t d, uintptr_t) {
        if (c != kNotifyRecord || !current_) return;
        std::lock_guard<std::mutex> lk(current_->lock_);
        current_->details_.push_back(d);
    }
    static inline RecordEvents* current_ = nullptr;
    std::mutex lock_;
    std::vector<uint32_t> details_;
};

// 50 H.264 frames of 320 x 240 at 25 fps (key frames 0 and 25) and two
// seconds of A-law audio in 40 ms pieces.
struct Media {
    // Made once per process by ffmpeg and then shared read-only by the tests. Feed uses one index
    // for both lists, so they must have equal length: 50 frames of 40 ms match 2 s of audio cut
    // into 50 pieces.
    std::vector<Bytes> frames;
    std::vector<Bytes> audio;
    static const Media& Get() {
        static const Media m = [] {
            Media out;
            ::TempDir dir;
            const std::string v = (dir.path / "v").string(), a = (dir.path / "a").string();
            // Without B-frames the frames are stored in display order, so the rising timestamps
            // Feed gives them fit. The inserted access unit delimiters mark where each frame
            // begins.
            EXPECT_TRUE(nctest::Ffmpeg(
                "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 50 -pix_fmt yuv420p -c:v libx264 -bf 0 -g 25 "
                "-bsf:v h264_metadata=aud=insert -f h264 " +
                v));
            EXPECT_TRUE(
                nctest::Ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=8000:duration=2 -f alaw -ac 1 " + a));
            out.frames = nctest::AccessUnits(nctest::ReadBytes(v), false);
            const Bytes law = nctest::ReadBytes(a);
            // One A-law sample is one byte, so 320 bytes at 8000 Hz last 40 ms and 16000 bytes
            // give 50 pieces. A shorter rest at the end is dropped.
            for (size_t at = 0; at + 320 <= law.size(); at += 320)
                out.audio.emplace_back(law.begin() + long(at), law.begin() + long(at + 320));
            return out;
        }();
        return m;
    }
};

// Looks for a start code followed by a NAL unit of type 5 (IDR slice) or 7 (sequence parameter
// set). Four-byte start codes are found too, since they end in the three-byte one: in 00 00 00 01
// 67 the match is at index 1, and 0x67 & 0x1F is 7.
bool IsKey(const Bytes& f) {
    for (size_t i = 0; i + 3 < f.size(); ++i)
        if (f[i] == 0 && f[i + 1] == 0 && f[i + 2] == 1 && ((f[i + 3] & 0x1F) == 5 || (f[i + 3] & 0x1F) == 7))
            return true;
    return false;
}

// The session is declared before the source that works on it, so it is destroyed after it. The
// tests stop their recordings themselves before the fixture goes away.
struct Fixture {
    ClientSession s;
    TestSource src;
    RecordEvents events;
    ::TempDir dir;
    // Device kind 4 makes the alarm recording an AVI file; the default 0 makes it a record file.
    explicit Fixture(int deviceKind = 0) {
        s.handle = &s;
        s.param.deviceKind = uint8_t(deviceKind);
        s.videoCodec = 96;
        s.audioCodec = 1;  // A-law
        s.width = 320;
        s.height = 240;
        s.frameRate = 0;  // recorded as 30
        s.serverKind = 1;
        src.SetSession(&s);
    }
    void SetRecordPath(const std::string& p) { std::snprintf(s.recordPath, sizeof s.recordPath, "%s", p.c_str()); }
    // As the export arms it: now, without a length.
    void SetAlarmPath(const std::string& p) {
        // snprintf ends the text with a zero and cuts a path that is longer than the session's
        // array.
        std::snprintf(s.alarmRecordPath, sizeof s.alarmRecordPath, "%s", p.c_str());
        s.alarmStartTick = GetTickCount();
        s.alarmDurationMs = 0;
    }
    // The receivers' order: key frame opens, then the frame and its audio.
    void Feed(size_t from = 0, size_t to = 50, bool withKeys = true) {
        // Each call starts with a fresh FrameRecorder, while the recording itself lives in the
        // source and session, so several calls can add to one file. With withKeys false no frame
        // is announced or typed as a key frame, so nothing opens a file. The range must stay
        // within the 50 frames.
        FrameRecorder rec(src, s, true, false);
        const Media& m = Media::Get();
        for (size_t i = from; i < to; ++i) {
            const bool key = withKeys && IsKey(m.frames[i]);
            // The shared media is const, so the frame is copied into a writable buffer, with 12
            // bytes of room in front of the pointer handed to Video.
            Bytes buf(12 + m.frames[i].size());
            std::memcpy(buf.data() + 12, m.frames[i].data(), m.frames[i].size());
            // Must come before Video: it opens the file, so this same key frame becomes the first
            // record.
            if (key) rec.KeyFrame();
            // Timestamps start at 5000 ms and rise by 40, so key frame 25 carries 6000. The index
            // checks rely on these values.
            rec.Video(buf.data() + 12, uint32_t(m.frames[i].size()), key ? 7 : 1, uint32_t(5000 + i * 40),
                      GetTickCount());
            rec.Audio(m.audio[i].data(), uint32_t(m.audio[i].size()), uint32_t(5000 + i * 40));
        }
    }
};

// The video payloads of a record file, and its records by media.
struct ReadBack {
    // An audioType of -1 means that no audio record was read.
    RecordStreamBlock block;
    std::vector<RecordIndexEntry> index;
    bool trailer = false;
    Bytes video;
    int videoRecords = 0, audioRecords = 0, audioType = -1;
};

// Loads the index first and then walks the records from the first one until a header or payload
// can't be read. Whatever is not video is counted as audio.
ReadBack Read(const std::string& path) {
    ReadBack out;
    RecordFileReader r;
    EXPECT_TRUE(r.Open(path)) << path;
    out.block = r.Block();
    out.trailer = r.LoadIndex(&out.index);
    RecordFrameHeader h;
    Bytes buf(kMaxPayload);
    while (r.ReadHeader(&h) && r.ReadPayload(h, buf.data(), buf.size())) {
        if (h.media == kMediaVideo) {
            ++out.videoRecords;
            out.video.insert(out.video.end(), buf.begin(), buf.begin() + h.length);
        } else {
            ++out.audioRecords;
            out.audioType = h.type;
        }
    }
    return out;
}

// framemd5 prints one line for each decoded frame and header lines that start with '#', so
// counting the other lines counts frames. Error messages are merged into the same output and
// counted too, which throws the number off for a damaged stream.
int DecodedFrames(const fs::path& file, const std::string& format) {
    const std::string out = runCapture("ffmpeg -nostdin -v error -f " + format + " -i " + file.string() +
                                       " -f framemd5 - 2>&1 | grep -vc '^#'");
    return std::atoi(out.c_str());
}

}  // namespace

TEST(Recording, NormalRecordingFromTheFirstKeyFrame) {
    Fixture f;
    f.SetRecordPath((f.dir.path / "made/by/start/cam").string());
    // Starting only arms the recording and makes the missing folders; the file waits for a key
    // frame.
    ASSERT_EQ(f.src.StartRecord(), 1);
    EXPECT_TRUE(fs::is_directory(f.dir.path / "made/by/start"));
    EXPECT_EQ(f.src.IsRecording(), 1);
    f.Feed(1, 5, false);  // before a key frame: nothing recorded, no file
    EXPECT_FALSE(fs::exists(f.dir.path / "made/by/start/cam.h264"));
    f.Feed();
    EXPECT_EQ(f.src.StopRecord(), 1);
    // Detail 0 comes with the opened file and 1 with the stop. The next test stops without a file
    // and sees 1 alone.
    EXPECT_EQ(f.events.Details(), (std::vector<uint32_t>{0, 1}));

    const fs::path file = f.dir.path / "made/by/start/cam.h264";
    const ReadBack rb = Read(file.string());
    EXPECT_EQ(rb.block.videoCodec, 96);
    EXPECT_EQ(rb.block.audioCodec, 1);
    EXPECT_EQ(rb.block.width, 320);
    EXPECT_EQ(rb.block.frameRate, 30);
    EXPECT_EQ(rb.block.serverType, 1);
    ASSERT_TRUE(rb.trailer);
    // The index has an entry for each key frame, not for each frame: 0 and 25, the second at 5000
    // + 25 * 40 = 6000 ms.
    ASSERT_EQ(rb.index.size(), 2u);
    EXPECT_EQ(rb.index[0].offset, kFirstRecord);
    EXPECT_EQ(rb.index[0].timeMs, 5000u);
    EXPECT_EQ(rb.index[1].timeMs, 5000u + 25 * 40);
    // The four frames fed before the key frame are not among the 50.
    EXPECT_EQ(rb.videoRecords, 50);
    EXPECT_EQ(rb.audioRecords, 50);
    EXPECT_EQ(rb.audioType, 1);
    const fs::path es = f.dir.path / "video.h264";
    // The video payloads joined end to end must form a plain H.264 stream, which shows that the
    // recorder neither lost nor altered frame bytes.
    ASSERT_TRUE(nctest::WriteBytes(es, rb.video.data(), rb.video.size()));
    EXPECT_EQ(DecodedFrames(es, "h264"), 50);
}

TEST(Recording, EndsWithoutKeyFrameFailedOpenAndWriteError) {
    {
        SCOPED_TRACE("no key frame: no file, still stopped");
        Fixture f;
        f.SetRecordPath((f.dir.path / "cam").string());
        ASSERT_EQ(f.src.StartRecord(), 1);
        f.Feed(1, 10, false);
        EXPECT_EQ(f.src.StopRecord(), 1);
        EXPECT_TRUE(fs::is_empty(f.dir.path));
        EXPECT_EQ(f.events.Details(), (std::vector<uint32_t>{1}));
    }
    {
        SCOPED_TRACE("the file cannot be made: disarmed");
        Fixture f;
        fs::create_directory(f.dir.path / "cam.h264");  // a folder where the file would go
        f.SetRecordPath((f.dir.path / "cam").string());
        ASSERT_EQ(f.src.StartRecord(), 1);
        f.Feed(0, 3);
        EXPECT_EQ(f.src.IsRecording(), 0);
        // Detail 10 replaces 0 when the open fails, and the stop follows without a StopRecord
        // call.
        EXPECT_EQ(f.events.Details(), (std::vector<uint32_t>{10, 1}));
    }
    {
        SCOPED_TRACE("a folder that cannot be made, a bare name");
        Fixture f;
        // /proc takes no new folders, even from root, so this fails under any user.
        f.SetRecordPath("/proc/no/such/cam");
        EXPECT_EQ(f.src.StartRecord(), 0);
        f.SetRecordPath("cam");
        EXPECT_EQ(f.src.StartRecord(), 0);
        EXPECT_EQ(f.src.IsRecording(), 0);
    }
    {
        SCOPED_TRACE("the disk is full: stopped and told");
        Fixture f;
        // /dev/full can be opened, but each write to it fails with "no space left", so the open
        // succeeds and the error appears later.
        fs::create_symlink("/dev/full", f.dir.path / "cam.h264");
        f.SetRecordPath((f.dir.path / "cam").string());
        ASSERT_EQ(f.src.StartRecord(), 1);
        // Records are buffered, so one pass of the media may not reach the disk. The limit of 20
        // passes ends the loop if the error is never noticed.
        for (int i = 0; i < 20 && f.src.IsRecording(); ++i) f.Feed();  // until a 512 KiB block is written
        EXPECT_EQ(f.src.IsRecording(), 0);
        // The file opened (0), a write failed (11) and the recording stopped by itself (1).
        EXPECT_EQ(f.events.Details(), (std::vector<uint32_t>{0, 11, 1}));
        EXPECT_EQ(f.src.WriteRecord("x", 1), 0);
    }
}

TEST(Recording, AlarmRecordingAsRecordFile) {
    Fixture f;
    f.SetAlarmPath((f.dir.path / "alarm/a").string());
    // Unlike a normal recording, this one creates its file at the start, without waiting for a key
    // frame.
    ASSERT_EQ(f.src.StartAlarmRecord(), 1);
    EXPECT_TRUE(fs::exists(f.dir.path / "alarm/a.h264"));  // open from the start
    f.Feed();
    EXPECT_EQ(f.src.StopAlarmRecord(), 1);
    EXPECT_EQ(f.events.Details(), (std::vector<uint32_t>{2, 3}));
    const ReadBack rb = Read((f.dir.path / "alarm/a.h264").string());
    ASSERT_TRUE(rb.trailer);
    EXPECT_EQ(rb.index.size(), 2u);
    EXPECT_EQ(rb.videoRecords, 50);
    EXPECT_EQ(rb.audioRecords, 50);
}

TEST(Recording, AlarmRecordingAsAviForDoorStations) {
    Fixture f(4);
    // For this device kind the path already carries its extension; for a record file ".h264" is
    // added to it.
    const fs::path file = f.dir.path / "alarm/a.avi";
    f.SetAlarmPath(file.string());
    ASSERT_EQ(f.src.StartAlarmRecord(), 1);
    f.Feed();
    EXPECT_EQ(f.src.StopAlarmRecord(), 1);
    EXPECT_EQ(f.events.Details(), (std::vector<uint32_t>{2, 3}));
    const std::string probe = runCapture(
        "ffprobe -v error -count_packets -show_entries stream=codec_name,width,height,nb_read_packets,sample_rate "
        "-of csv=p=0 " +
        file.string());
    // The last column counts packets: 50 video frames and 50 audio pieces. The A-law input is
    // stored as 16-bit PCM.
    EXPECT_EQ(probe, "h264,320,240,50\npcm_s16le,8000,50\n");
    // At this log level ffmpeg prints errors alone, so empty output means that the whole file
    // decoded without complaint.
    EXPECT_EQ(runCapture("ffmpeg -nostdin -v error -i " + file.string() + " -f null - 2>&1"), "");
    // two seconds of A-law decoded to 16-bit PCM
    EXPECT_EQ(runCapture("ffmpeg -nostdin -v error -i " + file.string() + " -map 0:a -f s16le -").size(), 32000u);

    // a stop before any key frame keeps the AVI file
    Fixture g(4);
    g.SetAlarmPath((g.dir.path / "b.avi").string());
    ASSERT_EQ(g.src.StartAlarmRecord(), 1);
    g.Feed(1, 5, false);
    g.src.StopAlarmRecord();
    EXPECT_TRUE(fs::exists(g.dir.path / "b.avi"));
}

TEST(Recording, AlarmLengthCountsFromTheFile) {
    // "late" is the time in ms between arming the recording and opening its file. 10500 is cut to
    // 10000 and 3000 is added, giving 13000; 1799000 + 5000 would be 1804000 and is held at
    // 1800000.
    struct Case {
        uint32_t requested, late, expected;
    } cases[] = {
        {10500, 3000, 13000},   // whole seconds, plus the wait for the key frame
        {1900000, 0, 1800000},  // never more than 30 minutes
        {1799000, 5000, 1800000},
        {0, 3000, 0},  // no length: stays without one
    };
    for (const Case& c : cases) {
        Fixture f;
        f.SetAlarmPath((f.dir.path / "a").string());
        ASSERT_EQ(f.src.StartAlarmRecord(), 1);
        const uint32_t now = 1000000;
        // Set after StartAlarmRecord, so these values are the ones OpenAlarmRecordFile sees. The
        // made-up clock gives an exact delay without sleeping.
        f.s.alarmStartTick = now - c.late;
        f.s.alarmDurationMs = c.requested;
        f.src.OpenAlarmRecordFile(now);
        EXPECT_EQ(f.s.alarmDurationMs.load(), c.expected) << c.requested;
        f.src.StopAlarmRecord();
    }
}

TEST(Recording, StopsFromAnotherThreadWhileFramesArrive) {
    Fixture f;
    // Builds the media before the thread starts, so the time ffmpeg takes doesn't use up the
    // cycles below.
    Media::Get();
    std::atomic<bool> done{false};
    std::atomic<int> rounds{0};
    std::thread feeder([&] {
        while (!done) {
            f.Feed(0, 50);
            ++rounds;
        }
    });
    // Cycles until a few stops have met frames in flight (a slow machine
    // feeds slowly).
    for (int i = 0; i < 300 && (i < 30 || rounds.load() < 5); ++i) {
        // A name of its own for each cycle keeps a later recording from replacing an earlier file.
        f.SetRecordPath((f.dir.path / ("cam" + std::to_string(i))).string());
        ASSERT_EQ(f.src.StartRecord(), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        f.src.StopRecord();
    }
    done = true;
    feeder.join();
    // every file kept has a sound trailer whose entries are key frames
    int kept = 0;
    // A cycle stopped before a key frame arrived leaves no file, so there may be fewer files than
    // cycles.
    for (const auto& e : fs::directory_iterator(f.dir.path)) {
        RecordFileReader r;
        ASSERT_TRUE(r.Open(e.path().string()));
        std::vector<RecordIndexEntry> index;
        ASSERT_TRUE(r.LoadIndex(&index)) << e.path();
        for (const RecordIndexEntry& x : index) {
            RecordFrameHeader h;
            // An index offset must lead straight to a record header, or seeking in the file would
            // land inside a payload.
            ASSERT_TRUE(r.Seek(x.offset));
            ASSERT_TRUE(r.ReadHeader(&h));
            EXPECT_EQ(h.type, kKeyFrame);
        }
        ++kept;
    }
    // Without this the loop above would pass on an empty folder.
    EXPECT_GT(kept, 0);
}
