// The clip export of record files: spans by the index, AVI (read back by
// ffprobe, decoded by ffmpeg) and raw H.264, several files and streams,
// progress, pause, and the failures each code stands for.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "netclient/NQNetClient.h"
#include "netclient/record/RecordFile.h"
#include "netclient/record/avio/Avio.h"
#include "netclient/record/clip/tests/ClipTestSupport.h"

using namespace cliptest;
using namespace netclient::record;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

namespace {

// Not 0, so that the spans come out right only if the export counts its seconds from the first
// index stamp: second 10 is stamp 60000.
constexpr uint32_t kFirstStamp = 50000;

// A record file of the frames at 25 fps (key frames every 25, indexed), with
// 40 ms of u-law after each video frame; without its trailer when cut.
// count: the frames over and over up to that many (0: each once); audio
// codec 255: no audio records.
void WriteRecordFile(const std::string& path, const std::vector<Bytes>& frames, int width, int height,
                     uint8_t audioCodec = 2, bool cut = false, size_t count = 0) {
    RecordStreamBlock block;
    block.videoCodec = 96;
    block.audioCodec = audioCodec;
    block.width = uint16_t(width);
    block.height = uint16_t(height);
    block.frameRate = 25;
    RecordFileWriter w;
    ASSERT_TRUE(w.Open(path));
    ASSERT_TRUE(w.WriteHead(block));
    // A 4-byte prefix, which the export skips, and 320 bytes that decode to 640 bytes of PCM, one
    // 16-bit sample per u-law byte.
    const Bytes audio = [] {
        Bytes a(4 + 320, 0xFF);
        a[0] = 0, a[1] = 1, a[2] = 160, a[3] = 0;
        return a;
    }();
    if (count == 0) count = frames.size();
    for (size_t i = 0; i < count; ++i) {
        const Bytes& frame = frames[i % frames.size()];
        // 40 ms a frame matches the 25 fps of the block; frame 749 gets 79960.
        const uint32_t stamp = kFirstStamp + uint32_t(i) * 40;
        RecordFrameHeader h;
        // Has to agree with the group length of the frames given: H264Frames is called with 25, so
        // frames 0, 25, 50 and so on really start a group.
        h.type = i % 25 == 0 ? kKeyFrame : 1;
        h.length = uint32_t(frame.size());
        h.width = uint16_t(width);
        h.height = uint16_t(height);
        h.timeMs = stamp;
        uint8_t raw[kFrameHeaderSize];
        h.Pack(raw);
        // Comes before the header goes out, so that the entry points at the key frame's header,
        // where ExportFile seeks and reads on.
        if (h.type == kKeyFrame) w.AddIndex(stamp);
        ASSERT_TRUE(w.Write(raw, sizeof raw));
        ASSERT_TRUE(w.Write(frame.data(), frame.size()));
        if (audioCodec == 255) continue;
        RecordFrameHeader a;
        a.media = kMediaAudio;
        a.type = audioCodec & 15;
        a.length = uint32_t(audio.size());
        a.timeMs = stamp;
        a.Pack(raw);
        ASSERT_TRUE(w.Write(raw, sizeof raw));
        ASSERT_TRUE(w.Write(audio.data(), audio.size()));
    }
    const size_t keys = w.IndexCount();
    ASSERT_EQ(w.Finish(), RecordFileWriter::End::kKept);
    // Takes off just the trailer, its fixed part and one entry per key frame, so the records stay
    // whole. 50 frames have 2 entries.
    if (cut) fs::resize_file(path, fs::file_size(path) - (kTrailerFixed + kIndexEntrySize * keys));
}

// The sources are made once for the suite and shared, as is the directory, so a test that writes
// an output needs a name of its own or has to remove the old file. The log is set up anew for each
// test.
class ClipExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Comes first because Path builds on dir_.
        dir_ = new TempDir();
        // 30 s at 25 fps, a key frame each second; and 2 s at another size.
        long_ = new std::vector<Bytes>(H264Frames(dir_->str(), 160, 120, 750, 25));
        other_ = new std::vector<Bytes>(H264Frames(dir_->str(), 176, 144, 50, 25));
        WriteRecordFile(Path("long.h264"), *long_, 160, 120);
        WriteRecordFile(Path("other.h264"), *other_, 176, 144);
        WriteRecordFile(Path("cut.h264"), *other_, 176, 144, 2, true);
    }
    static void TearDownTestSuite() {
        delete long_;
        delete other_;
        delete dir_;
    }
    static std::string Path(const std::string& name) { return dir_->str() + "/" + name; }

    // Runs one export to its first result and stops it.
    std::vector<Call> Export(const std::string& source, const std::string& target, int start, int end, int format) {
        NQNET_HANDLE clip = NQNET_ClientReplayStartClip(source.c_str(), target.c_str(), start, end, 9, format);
        EXPECT_NE(clip, nullptr);
        if (!clip) return {};
        EXPECT_TRUE(log_.WaitResults(clip, 1));
        // Code 1 comes while the output is still open. The stop joins the worker, which completes
        // the AVI on its way out, so the target can be read only after this returns.
        NQNET_ClientReplayStopClip(clip);
        // The handle is dead by now and serves just as the key into the log.
        return log_.Calls(clip);
    }

    ClipLog log_;
    static inline TempDir* dir_ = nullptr;
    static inline std::vector<Bytes>* long_ = nullptr;
    static inline std::vector<Bytes>* other_ = nullptr;
};

std::vector<int> ResultsOf(const std::vector<Call>& calls) {
    std::vector<int> out;
    for (const Call& c : calls)
        if (c.code != 0) out.push_back(c.code);
    return out;
}

TEST_F(ClipExport, SpansAsAviAndAsRawH264) {
    struct Case {
        const char* name;
        int start, end, format;
        int frames;
    };
    // A start takes the first key frame after the given second, an end the first at or after it:
    // 11 s to 20 s is 9 * 25 = 225 frames. With start 28 copying begins at 29 s, frame 725, which
    // leaves 25 of 750.
    const Case cases[] = {
        {"whole file as AVI", 0, -1, 0, 750},
        // From the first key frame after 10 s to the one at 20 s.
        {"10 to 20 s as AVI", 10, 20, 0, 225},
        {"10 to 20 s as H.264", 10, 20, 1, 225},
        {"from 28 s to the end as H.264", 28, -1, 1, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = Path(std::string("out/") + (c.format == 0 ? "span.avi" : "span.h264"));
        // Two cases share each name, so a leftover could pass for the output of a case that wrote
        // nothing.
        fs::remove(target);
        const std::vector<Call> calls = Export(Path("long.h264"), target, c.start, c.end, c.format);
        EXPECT_EQ(ResultsOf(calls), (std::vector<int>{1}));
        // Progress in steps of at least 5, below 100, all with the user value.
        int last = 0;
        for (const Call& call : calls) {
            EXPECT_EQ(call.user, 9u);
            if (call.code != 0) continue;
            EXPECT_GE(call.value, last + 5);
            EXPECT_LT(call.value, 100);
            last = call.value;
        }
        // Steps of 5 below 100 allow 19 progress calls, from 5 to 95; with the result that makes
        // 20.
        EXPECT_LE(calls.size(), 21u);
        if (c.format == 0) {
            EXPECT_EQ(Probe(target, "v:0", "codec_name,width,height,nb_read_frames"),
                      "h264,160,120," + std::to_string(c.frames));
            EXPECT_EQ(Probe(target, "a:0", "codec_name,sample_rate,channels"), "pcm_s16le,8000,1");
        } else {
            EXPECT_EQ(Probe(target, "v:0", "codec_name,width,height,nb_read_frames"),
                      "h264,160,120," + std::to_string(c.frames));
        }
        // Holds for the spans because they begin at a key frame, so no frame refers to one left
        // out.
        EXPECT_TRUE(DecodesCleanly(target));
    }
}

TEST_F(ClipExport, AnotherStreamGoesOnInANumberedFile) {
    const std::string target = Path("two/clip.avi");
    NQNET_HANDLE clip = NQNET_ClientReplayStartClip(Path("other.h264").c_str(), target.c_str(), 0, -1, 5, 0);
    ASSERT_NE(clip, nullptr);
    // Results are counted over the clip's life, so the waits go 1, 2, 3 and each file is handed
    // over after the one before has ended.
    ASSERT_TRUE(log_.WaitResults(clip, 1));
    // The same stream goes on in the same file, another one in the next.
    NQNET_ClientReplayContinueClip(clip, Path("other.h264").c_str(), 0, -1);
    ASSERT_TRUE(log_.WaitResults(clip, 2));
    NQNET_ClientReplayContinueClip(clip, Path("long.h264").c_str(), 28, -1);
    ASSERT_TRUE(log_.WaitResults(clip, 3));
    NQNET_ClientReplayStopClip(clip);
    EXPECT_EQ(log_.Results(clip), (std::vector<int>{1, 1, 1}));
    // Both runs of 50 frames are in the first file, since SameStream found no difference.
    EXPECT_EQ(Probe(target, "v:0", "width,height,nb_read_frames"), "176,144,100");
    EXPECT_EQ(Probe(Path("two/clip_1.avi"), "v:0", "width,height,nb_read_frames"), "160,120,25");
    // Three sources, two outputs: the number goes up per output opened, not per source.
    EXPECT_FALSE(fs::exists(Path("two/clip_2.avi")));

    // The raw stream's numbered file takes the place of the target's own
    // extension, whatever its length.
    const std::string raw = Path("two/clip.h264");
    clip = NQNET_ClientReplayStartClip(Path("other.h264").c_str(), raw.c_str(), 0, -1, 5, 1);
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(log_.WaitResults(clip, 1));
    NQNET_ClientReplayContinueClip(clip, Path("long.h264").c_str(), 28, -1);
    ASSERT_TRUE(log_.WaitResults(clip, 2));
    NQNET_ClientReplayStopClip(clip);
    EXPECT_EQ(log_.Results(clip), (std::vector<int>{1, 1}));
    EXPECT_EQ(Probe(raw, "v:0", "width,height,nb_read_frames"), "176,144,50");
    EXPECT_EQ(Probe(Path("two/clip_1.h264"), "v:0", "width,height,nb_read_frames"), "160,120,25");
}

TEST_F(ClipExport, AnAviThatHoldsTheWritersMostFramesGoesOnInTheNextFile) {
    const size_t frames = size_t(kAviMaxVideoFrames) + 50;
    // The first 25 frames are one complete group starting at a key frame, so they can be repeated
    // end to end and still decode.
    WriteRecordFile(Path("very-long.h264"), std::vector<Bytes>(other_->begin(), other_->begin() + 25), 176, 144, 255,
                    false, frames);
    const std::string target = Path("full/clip.avi");
    // Changing files is not reported: one source gives one result, however many outputs it fills.
    EXPECT_EQ(ResultsOf(Export(Path("very-long.h264"), target, 0, -1, 0)), (std::vector<int>{1}));
    EXPECT_EQ(Probe(target, "v:0", "nb_frames"), std::to_string(kAviMaxVideoFrames));
    EXPECT_EQ(Probe(Path("full/clip_1.avi"), "v:0", "nb_read_frames"), "50");
    fs::remove(Path("very-long.h264"));
}

TEST_F(ClipExport, AFileWithoutTrailerIsScannedForAviAndRefusedForH264) {
    EXPECT_EQ(ResultsOf(Export(Path("cut.h264"), Path("cut/a.avi"), 0, -1, 0)), (std::vector<int>{1}));
    EXPECT_EQ(Probe(Path("cut/a.avi"), "v:0", "nb_read_frames"), "50");
    EXPECT_EQ(ResultsOf(Export(Path("cut.h264"), Path("cut/a.h264"), 0, -1, 1)), (std::vector<int>{-4}));
}

TEST_F(ClipExport, Failures) {
    ASSERT_TRUE(nctest::WriteBytes(Path("not-a-record"), "RIFF....AVI LIST", 16));
    WriteRecordFile(Path("aac.h264"), std::vector<Bytes>(other_->begin(), other_->begin() + 25), 176, 144, 8);
    // A regular file in the place of a folder, so that MakeDirectoryPath cannot create
    // "plain/sub".
    ASSERT_TRUE(nctest::WriteBytes(Path("plain"), "x", 1));
    struct Case {
        const char* name;
        std::string source, target;
        int format;
        int code;
    };
    // /dev/full can be opened, but writing to it fails with ENOSPC. The long source fills stdio's
    // buffer, so the error shows up during the export and not first at fclose.
    const Case cases[] = {
        {"no such source", Path("missing.h264"), Path("f/a.avi"), 0, -6},
        {"not a record file", Path("not-a-record"), Path("f/b.avi"), 0, -4},
        {"AAC into AVI", Path("aac.h264"), Path("f/c.avi"), 0, -4},
        {"target folder under a file", Path("other.h264"), Path("plain/sub/d.avi"), 0, -5},
        // Write errors end the export and are reported.
        {"a device that takes nothing (AVI)", Path("long.h264"), "/dev/full", 0, -5},
        {"a device that takes nothing (H.264)", Path("long.h264"), "/dev/full", 1, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole list, so a failure followed by code 1 would not pass.
        EXPECT_EQ(ResultsOf(Export(c.source, c.target, 0, -1, c.format)), (std::vector<int>{c.code}));
    }
    // AAC material still goes out as raw H.264.
    EXPECT_EQ(ResultsOf(Export(Path("aac.h264"), Path("f/c.h264"), 0, -1, 1)), (std::vector<int>{1}));

    // Mode 2 does nothing at all.
    NQNET_HANDLE clip = NQNET_ClientReplayStartClip(Path("other.h264").c_str(), Path("f/e.avi").c_str(), 0, -1, 1, 2);
    // Starting succeeds in mode 2 as well; the worker just ends at once. The stop below joins it,
    // so no call can arrive after the log is read.
    ASSERT_NE(clip, nullptr);
    NQNET_ClientReplayStopClip(clip);
    EXPECT_TRUE(log_.Calls(clip).empty());
    EXPECT_FALSE(fs::exists(Path("f/e.avi")));
}

TEST_F(ClipExport, PauseHoldsTheExportUntilItIsResumed) {
    const std::string target = Path("pause/p.h264");
    NQNET_HANDLE clip = NQNET_ClientReplayStartClip(Path("long.h264").c_str(), target.c_str(), 0, -1, 3, 1);
    ASSERT_NE(clip, nullptr);
    NQNET_ClientReplayPauseClip(clip);
    std::this_thread::sleep_for(300ms);
    // The worker looks at the pause after each record, so by now it has either stopped moving or
    // finished.
    const size_t held = log_.Calls(clip).size();
    std::this_thread::sleep_for(300ms);
    // Paused (unless it had finished before the pause took hold).
    if (log_.Results(clip).empty()) {
        EXPECT_EQ(log_.Calls(clip).size(), held);
    }
    // An end of 0 only resumes: the file argument is not taken.
    NQNET_ClientReplayContinueClip(clip, Path("missing.h264").c_str(), 3, 0);
    ASSERT_TRUE(log_.WaitResults(clip, 1));
    NQNET_ClientReplayStopClip(clip);
    // Had missing.h264 been taken as the next source, its result would be -6.
    EXPECT_EQ(log_.Results(clip), (std::vector<int>{1}));
    // The pause falls between records, so none of the 750 frames is lost.
    EXPECT_EQ(Probe(target, "v:0", "nb_read_frames"), "750");
}

}  // namespace
