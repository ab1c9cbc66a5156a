// The clip download against a fake recorder speaking the backup protocol:
// the texts it receives, the AVI it makes (read back by ffprobe and decoded
// by ffmpeg), the progress it reports, and how it fails.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "netclient/NQNetClient.h"
#include "netclient/core/TextHelpers.h"
#include "netclient/record/clip/tests/ClipTestSupport.h"

using namespace cliptest;
using nctest::TcpPeer;
using Bytes = std::vector<uint8_t>;

namespace {

// Overwrites four existing bytes of s, lowest byte first, so s must already reach at + 4: nothing
// here grows the string. 0x01000800 is stored as 00 08 00 01.
void Put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
}

// One block behind its word: frames as entries, then the audio.
std::string Block(const std::vector<Bytes>& frames, const Bytes& audio, int progress) {
    // The head is a fixed 2048 bytes: the two sizes at 0 and 4, then 16-byte entries from offset
    // 16, which leaves room for (2048 - 16) / 16 = 127 frames. Entries that are not filled stay
    // zero.
    std::string head(2048, '\0'), video;
    for (size_t i = 0; i < frames.size(); ++i) {
        // The offset is taken before the frame is appended, so it points at the frame's first
        // byte. The length sits above four zero bits: after a first frame of 100 bytes the entries
        // hold offset 0 with 1600, then offset 100.
        Put32(head, 16 + 16 * i + 8, uint32_t(video.size()));
        Put32(head, 16 + 16 * i + 12, uint32_t(frames[i].size()) << 4);
        video.append(frames[i].begin(), frames[i].end());
    }
    Put32(head, 0, uint32_t(video.size()));
    Put32(head, 4, uint32_t(audio.size()));
    const std::string body = head + video + std::string(audio.begin(), audio.end());
    std::string word(4, '\0');
    // The low 24 bits carry the body's size and the top 8 the progress, so a body must stay below
    // 16 MiB. 5000 bytes at progress 9 give 0x09001388.
    Put32(word, 0, uint32_t(body.size()) | uint32_t(progress) << 24);
    return word + body;
}

// A word without a body: 0 ends the download, and any other value announces bytes that the test
// then cuts short or leaves out.
std::string Word(uint32_t w) {
    std::string s(4, '\0');
    Put32(s, 0, w);
    return s;
}

// Filled on the peer's thread without a lock, so a test reads it only after WaitServed. It is
// declared before its TcpPeer, since the serving function holds a reference to it.
struct Recorder {
    std::vector<std::string> got;  // login, INIT, START, STOP as received
};

class ClipDownload : public ::testing::Test {
protected:
    // Encoding is done once for all tests of the suite, which share the 50 frames read-only and
    // the folder; each test therefore writes to a target name of its own.
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        frames_ = new std::vector<Bytes>(H264Frames(dir_->str(), 320, 240, 50, 25));
    }
    static void TearDownTestSuite() {
        delete frames_;
        delete dir_;
    }
    std::string Target(const std::string& name) const { return dir_->str() + "/" + name; }

    // Serves a login, the set-up reply and then `blocks`.
    static TcpPeer::Serve Serve(Recorder& r, const std::string& setupReply, std::vector<std::string> blocks,
                                const std::string& loginReply = "ok", bool waitForStop = true) {
        // Only r is captured by reference; the replies and blocks are copied because the function
        // runs after Serve's parameters are gone.
        return [&r, setupReply, blocks, loginReply, waitForStop](int fd) {
            // The login ends in a lower-case "&end", the later requests in "&END". The order of
            // the reads fixes the indices the tests look up in got.
            r.got.push_back(TcpPeer::ReadUntil(fd, "&end"));
            TcpPeer::Send(fd, loginReply);
            r.got.push_back(TcpPeer::ReadUntil(fd, "&END"));
            TcpPeer::Send(fd, setupReply);
            r.got.push_back(TcpPeer::ReadUntil(fd, "START&END"));
            for (const std::string& b : blocks) TcpPeer::Send(fd, b);
            // Holding the connection open lets the client's STOP arrive; without the wait the
            // function returns right after the blocks, which the client sees as a closed
            // connection.
            if (waitForStop) r.got.push_back(TcpPeer::ReadUntil(fd, "STOP&END", 3000));
        };
    }

    static inline TempDir* dir_ = nullptr;
    static inline std::vector<Bytes>* frames_ = nullptr;
};

TEST_F(ClipDownload, WritesTheSpanAsAnAviAndReportsProgress) {
    // Ten blocks of five frames and 200 ms of u-law each; the last word is 0.
    std::vector<std::string> blocks;
    // Block b = 3 carries frames 15 to 19 and progress 39. The audio matches in time: 1600
    // one-byte samples at 8000 Hz last as long as five frames at 25 fps.
    for (int b = 0; b < 10; ++b) {
        const std::vector<Bytes> five(frames_->begin() + b * 5, frames_->begin() + b * 5 + 5);
        blocks.push_back(Block(five, Bytes(1600, 0xFF), (b + 1) * 10 - 1));
    }
    blocks.push_back(Word(0));
    Recorder r;
    // The reply gives the height before the width: 240&320 must come back from ffprobe as 320,240.
    // The 1 near its end goes with u-law blocks; the PCM test sends a 3 there.
    TcpPeer recorder(Serve(r, "OK&240&320&8000&25&0&1&0&END", blocks));
    ClipLog log;
    // Neither "down" nor "one" exists yet, so the download has to make the folders itself.
    const std::string target = Target("down/one/clip.avi");
    NQNET_HANDLE clip =
        NQNET_ClientRemoteReplayStartClip("127.0.0.1", recorder.Port(), 7, "admin", "pa55", 0, "2026-12-14 10:00:00",
                                          "2026-12-14 10:00:02", target.c_str(), 42, 0);
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(log.WaitResults(clip, 1));
    NQNET_ClientReplayStopClip(clip);

    const std::vector<Call> calls = log.Calls(clip);
    ASSERT_FALSE(calls.empty());
    // Code 0 carries a progress value and code 1 reports the finished download, which must be the
    // last call. The closing zero word adds no progress: eleven words give ten values.
    EXPECT_EQ(calls.back().code, 1);
    std::vector<int> progress;
    for (const Call& c : calls) {
        EXPECT_EQ(c.user, 42u);
        if (c.code == 0) progress.push_back(c.value);
    }
    EXPECT_EQ(progress, (std::vector<int>{9, 19, 29, 39, 49, 59, 69, 79, 89, 99}));

    // The recorder's side records the STOP on its own thread, after the stop has returned.
    ASSERT_TRUE(recorder.WaitServed(1, std::chrono::seconds(10)));
    // Asserted before the lines below index up to got[3].
    ASSERT_EQ(r.got.size(), 4u);
    // 10 is the length of "admin:pa55", passed along with the text.
    EXPECT_EQ(r.got[0], "nq_backup&" + netclient::EncodeCredentials("admin:pa55", 10) + "&end");
    EXPECT_EQ(r.got[1], "INIT&7&0&2026-12-14 10:00:00&2026-12-14 10:00:02&END");
    EXPECT_EQ(r.got[2], "START&END");
    EXPECT_EQ(r.got[3], "STOP&END");

    EXPECT_EQ(Probe(target, "v:0", "codec_name,width,height,nb_read_frames"), "h264,320,240,50");
    // The blocks held 8-bit u-law, yet the file must hold 16-bit PCM: the download decodes the
    // audio before writing it.
    EXPECT_EQ(Probe(target, "a:0", "codec_name,sample_rate,channels"), "pcm_s16le,8000,1");
    EXPECT_TRUE(DecodesCleanly(target));
}

TEST_F(ClipDownload, PcmAudioIsWrittenAsItCameAndAClosedConnectionEndsTheDownload) {
    Recorder r;
    const std::vector<Bytes> five(frames_->begin(), frames_->begin() + 5);
    // 6400 bytes of 16-bit samples at 16000 Hz are 200 ms, the length of the five frames. A
    // connection closed between blocks counts as a normal end, code 1, while a word or block
    // broken off midway gives -4.
    TcpPeer recorder(Serve(r, "OK&240&320&16000&25&0&3&0&END", {Block(five, Bytes(6400, 0x10), 50)}, "ok", false));
    ClipLog log;
    const std::string target = Target("pcm.avi");
    NQNET_HANDLE clip =
        NQNET_ClientRemoteReplayStartClip("127.0.0.1", recorder.Port(), 1, "a", "b", 0, "s", "e", target.c_str(), 1, 0);
    ASSERT_NE(clip, nullptr);
    // The fake hangs up after its block, without a zero word.
    ASSERT_TRUE(log.WaitResults(clip, 1));
    NQNET_ClientReplayStopClip(clip);
    EXPECT_EQ(log.Results(clip), (std::vector<int>{1}));
    EXPECT_EQ(Probe(target, "v:0", "nb_read_frames"), "5");
    EXPECT_EQ(Probe(target, "a:0", "codec_name,sample_rate"), "pcm_s16le,16000");
}

TEST_F(ClipDownload, Failures) {
    const std::vector<Bytes> one(frames_->begin(), frames_->begin() + 1);
    std::string pastHead = Block(one, {}, 1);
    // 4 skips the word, 16 the sizes, and 12 reaches the length in the first entry. With that
    // length set to 1 and the other entries zero, the sum stays at 1 through the whole head.
    Put32(pastHead, 4 + 16 + 12, 1u << 4);  // the entries never add up to the video bytes
    struct Case {
        const char* name;
        std::string loginReply, setupReply;
        std::vector<std::string> blocks;
        int code;
    };
    // Each case spoils one step of an otherwise valid exchange, and all must end in -4. The short
    // set-up reply has six numbers instead of seven, and the oversized block is one byte over the
    // limit, with no body sent.
    const Case cases[] = {
        {"login refused", "no", "", {}, -4},
        {"set-up refused", "ok", "ERROR&END", {}, -4},
        {"set-up short of a number", "ok", "OK&240&320&8000&25&0&1&END", {}, -4},
        {"set-up that fills the buffer", "ok", "OK&240&320&8000&25&0&1&0&END" + std::string(1000, ' '), {}, -4},
        {"block above 3 MiB", "ok", "OK&240&320&8000&25&0&1&0&END", {Word(3 * 1024 * 1024 + 1)}, -4},
        {"block cut short", "ok", "OK&240&320&8000&25&0&1&0&END", {Word(4096) + std::string(100, '\0')}, -4},
        {"entries past the head", "ok", "OK&240&320&8000&25&0&1&0&END", {pastHead}, -4},
        {"word cut short", "ok", "OK&240&320&8000&25&0&1&0&END", {std::string(2, '\1')}, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        TcpPeer recorder(Serve(r, c.setupReply, c.blocks, c.loginReply));
        ClipLog log;
        NQNET_HANDLE clip = NQNET_ClientRemoteReplayStartClip("127.0.0.1", recorder.Port(), 1, "a", "b", 0, "s", "e",
                                                              Target("fail.avi").c_str(), 1, 0);
        ASSERT_NE(clip, nullptr);
        ASSERT_TRUE(log.WaitResults(clip, 1));
        NQNET_ClientReplayStopClip(clip);
        EXPECT_EQ(log.Results(clip), (std::vector<int>{c.code}));
    }
}

TEST_F(ClipDownload, NoRecorderNoTargetAndRefusedArguments) {
    ClipLog log;
    int closedPort = 0;
    {
        // The peer lives only long enough to yield a port number; once it is gone nothing listens
        // there, and the connection fails with -3.
        TcpPeer gone([](int) {});
        closedPort = gone.Port();
    }
    NQNET_HANDLE clip = NQNET_ClientRemoteReplayStartClip("127.0.0.1", closedPort, 1, "a", "b", 0, "s", "e",
                                                          Target("none.avi").c_str(), 1, 0);
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(log.WaitResults(clip, 1));
    NQNET_ClientReplayStopClip(clip);
    EXPECT_EQ(log.Results(clip), (std::vector<int>{-3}));

    // The target's folder cannot be made under a file.
    ASSERT_TRUE(nctest::WriteBytes(Target("plain"), "x", 1));
    Recorder r;
    TcpPeer recorder(Serve(r, "OK&240&320&8000&25&0&1&0&END", {}));
    clip = NQNET_ClientRemoteReplayStartClip("127.0.0.1", recorder.Port(), 1, "a", "b", 0, "s", "e",
                                             Target("plain/sub/x.avi").c_str(), 1, 0);
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(log.WaitResults(clip, 1));
    NQNET_ClientReplayStopClip(clip);
    EXPECT_EQ(log.Results(clip), (std::vector<int>{-5}));

    // A target that takes no byte: the AVI cannot even begin.
    {
        // A complete, valid download is served, so the -5 can only come from the target. /dev/full
        // opens normally but fails each write for lack of space.
        std::vector<std::string> blocks;
        for (int b = 0; b < 10; ++b)
            blocks.push_back(Block({frames_->begin() + b * 5, frames_->begin() + b * 5 + 5}, Bytes(1600, 0xFF), b));
        blocks.push_back(Word(0));
        Recorder full;
        TcpPeer fullRecorder(Serve(full, "OK&240&320&8000&25&0&1&0&END", blocks));
        clip = NQNET_ClientRemoteReplayStartClip("127.0.0.1", fullRecorder.Port(), 1, "a", "b", 0, "s", "e",
                                                 "/dev/full", 1, 0);
        ASSERT_NE(clip, nullptr);
        ASSERT_TRUE(log.WaitResults(clip, 1));
        NQNET_ClientReplayStopClip(clip);
        EXPECT_EQ(log.Results(clip), (std::vector<int>{-5}));
    }

    // Mode 2 does nothing at all.
    clip = NQNET_ClientRemoteReplayStartClip("127.0.0.1", closedPort, 1, "a", "b", 0, "s", "e",
                                             Target("mode2.avi").c_str(), 1, 2);
    // A handle is still returned. The port is the closed one, so an attempt to connect would show
    // up as a call in the log.
    ASSERT_NE(clip, nullptr);
    NQNET_ClientReplayStopClip(clip);
    EXPECT_TRUE(log.Calls(clip).empty());
    EXPECT_FALSE(std::filesystem::exists(Target("mode2.avi")));

    // Texts of 32, 64 and 20 characters are each too long for their argument. The refusal is the
    // null handle itself, so there is no result to wait for and no clip to stop.
    const std::string user32(32, 'u'), password64(64, 'p'), time20(20, '1');
    const char* t = "/tmp/x.avi";
    EXPECT_EQ(NQNET_ClientRemoteReplayStartClip("h", 1, 1, user32.c_str(), "p", 0, "s", "e", t, 1, 0), nullptr);
    EXPECT_EQ(NQNET_ClientRemoteReplayStartClip("h", 1, 1, "u", password64.c_str(), 0, "s", "e", t, 1, 0), nullptr);
    EXPECT_EQ(NQNET_ClientRemoteReplayStartClip("h", 1, 1, "u", "p", 0, time20.c_str(), "e", t, 1, 0), nullptr);
    // A time may not add fields to the request.
    EXPECT_EQ(NQNET_ClientRemoteReplayStartClip("h", 1, 1, "u", "p", 0, "s&9", "e", t, 1, 0), nullptr);
}

}  // namespace
