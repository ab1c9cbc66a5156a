// Stream sessions through the exports, against a scripted source: the start
// record's address, the choice of source, the stream states and their
// notifications, the control calls, a view session drawing into a headless
// window, and the library's start-up and clean-up.
//
// Sections: scripted source / fixture / start and choice of source /
//           states and notifications / control calls / view session /
//           start-up and clean-up
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "common/thread/JThread.h"
#include "netclient/NQNetClient.h"
#include "netclient/api/SourceAdapter.h"
#include "netclient/api/StreamSession.h"
#include "netclient/audio/AVSound.h"
#include "netclient/core/Library.h"
#include "netclient/core/Notify.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/media/AVDisplay.h"
#include "netclient/media/Conduit.h"
#include "netclient/media/DisplayOverlay.h"
#include "netclient/media/DisplayRules.h"
#include "platform/base/kernel.h"
#include "platform/ui/tests/headless.h"
#include "server/app/tests/server_process.h"

using namespace netclient;
using namespace std::chrono_literals;

namespace {
// ---- scripted source ------------------------------------------------------------------------

// What the next scripted source does.
struct Script {
    // Open then returns 0, which the session start takes as not ready.
    bool openFails = false;
    // Open then makes a display with an H.264 decoder and publishes it in the session. Without it
    // the source only queues frames and session.display stays null.
    bool withDisplay = false;
    std::vector<std::vector<uint8_t>> frames;  // H.264 access units, queued 40 ms apart
    // Atomic because the source's thread polls it while the test sets it. Holding the thread here
    // lets a test check the state a session has before it connects.
    std::atomic<bool> go{false};               // the thread waits for this before connecting
};
Script g_script;
// Counts Close calls over all scripted sources; the fixture sets it back to 0 for each test.
std::atomic<int> g_closed{0};
// The classes whose makers ran, in call order, which shows what a session start chose.
std::vector<SourceClass> g_made;

// A source of the library's source-base shape whose thread connects, streams
// the script's frames into the video queue and reports the states a live
// source reports; sessions drive it through AdaptedSource.
class ScriptedSource : public JThread {
public:
    // Ends the thread while the members it uses, such as display_ and video_, still exist. The
    // base destructor runs only after they are gone.
    ~ScriptedSource() override { JThread::Stop(); }

    // AdaptedSource calls this from its constructor and the queue pointer is taken only once, so
    // the session's videoQueue must be set before the maker runs.
    void SetSession(ClientSession* s) {
        s_ = s;
        video_ = s->videoQueue;
    }
    // The codec is written before the display attaches and opens its decoder, and the session gets
    // the display pointer only after the decoder has opened. A failed open thus returns 0 with
    // session.display untouched, and leaves display_ for Close to release.
    int Open() {
        if (g_script.openFails) return 0;
        if (!g_script.withDisplay) return 1;
        s_->videoCodec = kCodecH264;
        display_ = std::make_unique<CAVDisplay>();
        display_->Attach(s_);
        if (!display_->OpenDecoder()) return 0;
        s_->display = display_.get();
        return 1;
    }
    // The thread ends first, so it can report no state after kStateLost. Recordings that still run
    // are ended next, each with its own notification, and the lost state comes last. A stop during
    // an alarm recording therefore reports 0x101/3 and then 0x100/3.
    int Stop() {
        JThread::Stop();
        if (recording_) StopRecord();
        if (alarm_) StopAlarmRecord();
        NotifySession(*s_, kNotifyStream, kStateLost);
        return 1;
    }
    // Also runs for a source whose Open failed, so it counts the call before it looks for a
    // display. The session's pointer is cleared before the display is freed, so the session never
    // points at a destroyed one.
    void Close() {
        ++g_closed;
        if (!display_) return;
        display_->Stop();
        display_->CloseDecoder();
        s_->display = nullptr;
        display_.reset();
    }
    int IsRecording() { return recording_; }
    // Keeps the path as it stood when this recording began. A second start that reached the source
    // would overwrite it, which is how a test can tell that it did not.
    int StartRecord() {
        recordedTo_ = s_->recordPath;
        return recording_ = 1;
    }
    // Detail 1 marks the end of a normal recording; StopAlarmRecord sends detail 3 under the same
    // class.
    int StopRecord() {
        recording_ = 0;
        NotifySession(*s_, kNotifyRecord, 1);
        return 1;
    }
    int IsAlarmRecording() { return alarm_; }
    int StartAlarmRecord() { return alarm_ = 1; }
    int StopAlarmRecord() {
        alarm_ = 0;
        NotifySession(*s_, kNotifyRecord, 3);
        return 1;
    }
    void SetRecordFlag(int flag) { flag_ = flag; }
    // A nonzero record flag shows the recording mark even when this source records nothing itself.
    bool OverlayRecording() const { return recording_ || flag_; }
    bool OverlayAlarmOut() const { return false; }

    std::string recordedTo_;
    std::atomic<int> flag_{0};

protected:
    // The thread waits for go, reports connecting, starts the display, reports streaming, queues
    // the frames and then idles. Each wait goes through WaitForStop, so a stop request ends the
    // thread from whichever wait it is in.
    int Thread() override {
        ThreadStarted();
        while (!g_script.go.load())
            if (WaitForStop(5)) return 0;
        NotifyStreamState(*s_, kStateConnecting);
        if (display_) display_->Start();
        NotifyStreamState(*s_, kStateStreaming);
        for (size_t i = 0; i < g_script.frames.size(); ++i) {
            const auto& f = g_script.frames[i];
            // A frame the queue does not take is offered again every 5 ms, so the decoder gets the
            // access units complete and in order. The timestamp is the index times 40: the frame
            // with index 3 is stamped 120.
            while (!video_->Put(f.data(), uint32_t(f.size()), 1, uint32_t(i * 40), 0))
                if (WaitForStop(5)) return 0;
            // Paces the stream at 1000 / 40 = 25 frames a second.
            if (WaitForStop(40)) return 0;
        }
        // Keeps the thread alive after the last frame, so the session stays in the streaming state
        // until it is stopped.
        WaitForStop(UINT32_MAX);
        return 0;
    }

private:
    ClientSession* s_ = nullptr;
    CIConduit* video_ = nullptr;
    std::unique_ptr<CAVDisplay> display_;
    std::atomic<int> recording_{0}, alarm_{0};
};

// The casts are unchecked: the session's source must come from MakeScripted, as it does for each
// class after RegisterAll.
ScriptedSource& SourceOf(NQNET_HANDLE h) {
    return static_cast<AdaptedSource<ScriptedSource>&>(*SessionOf(h)->sourceObject).Get();
}

// SourceMaker is a plain function pointer and carries no context, so the class is a template
// argument. Each instance notes its own class and then makes the same kind of source.
template <SourceClass kKind>
std::unique_ptr<ISessionSource> MakeScripted(ClientSession& s, CIConduit* video, CIConduit* audio) {
    g_made.push_back(kKind);
    return MakeAdaptedSource<ScriptedSource>(s, video, audio);
}

// Fills all seven slots and replaces what was registered before. Because the fixture runs it for
// each test, it also refills a slot that a test emptied with a null maker.
void RegisterAll() {
    RegisterSourceMaker(SourceClass::kLocalFile, MakeScripted<SourceClass::kLocalFile>);
    RegisterSourceMaker(SourceClass::kRtspUdp, MakeScripted<SourceClass::kRtspUdp>);
    RegisterSourceMaker(SourceClass::kRecorderTcp, MakeScripted<SourceClass::kRecorderTcp>);
    RegisterSourceMaker(SourceClass::kRtspTcp, MakeScripted<SourceClass::kRtspTcp>);
    RegisterSourceMaker(SourceClass::kUdp, MakeScripted<SourceClass::kUdp>);
    RegisterSourceMaker(SourceClass::kMulticast, MakeScripted<SourceClass::kMulticast>);
    RegisterSourceMaker(SourceClass::kFileServerTcp, MakeScripted<SourceClass::kFileServerTcp>);
}

// ---- fixture ----------------------------------------------------------------------------------

struct Note {
    NQNET_HANDLE handle;
    uint32_t cls, detail;
    uintptr_t user;
};
// Notifications come from the sources' threads as well as from the thread that stops a session, so
// the list needs a lock.
std::mutex g_noteLock;
std::vector<Note> g_notes;
void Record(NQNET_HANDLE h, uint32_t c, uint32_t d, uintptr_t u) {
    std::lock_guard<std::mutex> lk(g_noteLock);
    g_notes.push_back({h, c, d, u});
}
// Returns a copy, so a test can walk the list while a source's thread may still be adding to it.
std::vector<Note> Notes() {
    std::lock_guard<std::mutex> lk(g_noteLock);
    return g_notes;
}
using servertest::WaitFor;

// Sources, script and notifications live in globals, so the fixture resets them before each test.
// It also points the library's home at a temporary folder and installs Record as the callback.
class Sessions : public ::testing::Test {
protected:
    void SetUp() override {
        // The log that NQNET_Startup opens goes below this folder, so tests leave nothing in the
        // user's own.
        setenv("KDX_HOME", home_.str().c_str(), 1);
        RegisterAll();
        g_script.openFails = false;
        g_script.withDisplay = false;
        g_script.frames.clear();
        // Each source started from here on holds before connecting until the test sets go.
        g_script.go = false;
        g_made.clear();
        g_closed = 0;
        {
            std::lock_guard<std::mutex> lk(g_noteLock);
            g_notes.clear();
        }
        // NQNET_Startup keeps a callback that is already in place, so an earlier test's callback
        // is removed before this one is set.
        ResetClientNotifyCallback();
        SetClientNotifyCallback(Record);
        // Set for each test, so the result does not depend on whether an earlier test started the
        // library without Direct3D.
        SetDirect3DPresent(true);
    }
    void TearDown() override {
        ResetClientNotifyCallback();
        unsetenv("KDX_HOME");
    }
    // The defaults, with transport 1, choose kRtspTcp. The user value is wider than 32 bits, so a
    // cut on its way to the callback would show. The remaining fields are zero, so the view is off
    // and no window is set.
    static ClientParam Param(uint16_t transport, uint8_t kind = 4, const char* address = "127.0.0.1:554") {
        ClientParam p{};
        p.transport = transport;
        p.deviceKind = kind;
        p.userValue = 0xFEEDFACECAFEull;
        std::snprintf(p.address, sizeof p.address, "%s", address);
        return p;
    }
    TempDir home_;
};

// ---- start and choice of source -----------------------------------------------------------------

TEST(SessionAddress, HostPortPathAndServerKind) {
    // In the fourth case the host ends at the first colon and the port is read after the last
    // colon before the slash, which gives 2. The colon behind the slash belongs to the path, so
    // "/a:9" stays whole.
    const struct {
        const char* address;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"10.0.0.5", "10.0.0.5", 554, ""},
        {"10.0.0.5:8554/velmoracine/sub_stream", "10.0.0.5", 8554, "/velmoracine/sub_stream"},
        {"10.0.0.5:/x", "10.0.0.5", 0, "/x"},  // an empty port text is 0
        {"cam.local:1:2/a:9", "cam.local", 2, "/a:9"},
        {"", "", 554, ""},
    };
    for (const auto& c : cases) {
        StreamSession s;
        ClientParam p{};
        std::snprintf(p.address, sizeof p.address, "%s", c.address);
        InitSession(s, p);
        EXPECT_STREQ(s.host, c.host) << c.address;
        EXPECT_EQ(s.port, c.port) << c.address;
        EXPECT_STREQ(s.path, c.path) << c.address;
        EXPECT_EQ(s.serverKind.load(), *c.path ? -1 : 0) << c.address;
        EXPECT_EQ(s.state.load(), 1);
        EXPECT_EQ(s.zoomLevel.load(), -1);
    }
}

TEST(SessionChoice, SourceClassByReplayTransportAndKind) {
    using C = SourceClass;
    // Local replay goes before the transport: the first row has transport 3 and still gives
    // kLocalFile. Over transport 1 the device kind decides: kind 2 live takes the recorder's
    // protocol, kind 5 in a remote replay takes the file server, and the other rows take RTSP.
    // Multicast serves live sessions only, so a remote replay with transport 3 is refused. Both
    // kinds of replay get their own audio queue.
    const struct {
        int local, remote, transport, kind;
        bool ok;
        C cls;
        bool ownAudio;
    } cases[] = {
        {1, 0, 3, 0, true, C::kLocalFile, true},     {0, 0, 0, 4, true, C::kRtspUdp, false},
        {0, 0, 1, 2, true, C::kRecorderTcp, false},  {0, 0, 1, 4, true, C::kRtspTcp, false},
        {0, 0, 1, 5, true, C::kRtspTcp, false},      {0, 0, 2, 4, true, C::kUdp, false},
        {0, 0, 3, 4, true, C::kMulticast, false},    {0, 1, 0, 4, true, C::kRtspUdp, true},
        {0, 1, 1, 5, true, C::kFileServerTcp, true}, {0, 1, 1, 2, true, C::kRtspTcp, true},
        {0, 1, 2, 4, true, C::kUdp, true},           {0, 1, 3, 4, false, C::kUdp, true},
        {0, 0, 4, 4, false, C::kUdp, false},
    };
    for (const auto& c : cases) {
        ClientSession s;
        s.localReplay = c.local;
        s.remoteReplay = c.remote;
        s.param.transport = uint16_t(c.transport);
        s.param.deviceKind = uint8_t(c.kind);
        SourceClass got{};
        bool own = false;
        ASSERT_EQ(ChooseSource(s, &got, &own), c.ok) << c.transport << "/" << c.kind;
        // For a refused transport only the return value counts; the class and audio columns of
        // those rows are placeholders.
        if (!c.ok) continue;
        EXPECT_EQ(got, c.cls) << c.transport << "/" << c.kind;
        EXPECT_EQ(own, c.ownAudio);
    }
}

TEST_F(Sessions, StartFailuresLeaveNothingBehind) {
    ClientParam p = Param(4);
    EXPECT_EQ(NQNET_ClientStart(&p), nullptr);  // no source for transport 4
    EXPECT_EQ(NQNET_ClientStart(nullptr), nullptr);
    p = Param(1);
    // Here the maker runs and Open reports not ready, unlike the starts above, which end before a
    // source is made.
    g_script.openFails = true;
    EXPECT_EQ(NQNET_ClientStart(&p), nullptr);
    EXPECT_EQ(g_closed.load(), 1);  // what Open made is released
    g_script.openFails = false;
    RegisterSourceMaker(SourceClass::kRtspTcp, nullptr);  // a class this build does not hold
    EXPECT_EQ(NQNET_ClientStart(&p), nullptr);
    // ScriptedSource::Stop reports kStateLost, so an empty list also shows that a source whose
    // Open failed is closed without being stopped.
    EXPECT_TRUE(Notes().empty());
}

// ---- states and notifications ------------------------------------------------------------------------

TEST_F(Sessions, StatesAreReportedThroughTheCallbackUntilTheStop) {
    ClientParam p = Param(1, 4, "127.0.0.1:8554/velmoracine/main_stream");
    NQNET_HANDLE h = NQNET_ClientStart_Trans(&p, 12, 1);
    ASSERT_NE(h, nullptr);
    // The source's thread still holds at go, so this is the state 1 that InitSession gave the
    // session.
    EXPECT_EQ(NQNET_GetClientState(h), 1);
    EXPECT_EQ(g_made, std::vector<SourceClass>{SourceClass::kRtspTcp});
    EXPECT_EQ(SessionOf(h)->relayChannel.load(), 12u);
    EXPECT_EQ(SessionOf(h)->relayFlag.load(), 1u);
    EXPECT_EQ(SessionOf(h)->overlayMode.load(), kOverlayGridAlarms);
    g_script.go = true;
    ASSERT_TRUE(WaitFor([&] { return NQNET_GetClientState(h) == 0; }));
    EXPECT_EQ(NQNET_ClientStop(h), 1);
    // Read after the stop has returned: the source's thread has ended by then and the list is
    // complete. Connecting and streaming came from that thread, lost from the source's Stop.
    const std::vector<Note> notes = Notes();
    ASSERT_EQ(notes.size(), 3u);
    const uint32_t details[] = {1, 0, 3};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(notes[i].handle, h);
        EXPECT_EQ(notes[i].cls, 0x100u);
        EXPECT_EQ(notes[i].detail, details[i]);
        EXPECT_EQ(notes[i].user, 0xFEEDFACECAFEull);  // the whole 64-bit value
    }
}

TEST_F(Sessions, NullHandlesAnswerAsTheConventionSays) {
    // 0 is the streaming state, so a null handle needs an answer of its own here. The other calls
    // answer with 0, 1 or -1 as each one defines, and those without a result only have to return.
    EXPECT_EQ(NQNET_GetClientState(nullptr), 65535);
    EXPECT_EQ(NQNET_ClientStop(nullptr), 0);
    EXPECT_EQ(NQNET_ClientSetWnd(nullptr, nullptr), 1);
    EXPECT_EQ(NQNET_GetLiveViewPerformance(nullptr, 0), -1);
    EXPECT_EQ(NQNET_ClientRefreshWnd(nullptr), 0);
    EXPECT_EQ(NQNET_ClientStartView(nullptr), 0);
    EXPECT_EQ(NQNET_ClientStartRecord(nullptr, "/tmp/x", 1), 0);
    EXPECT_EQ(NQNET_ClientSetRecordFlag(nullptr, 5), 0u);
    EXPECT_EQ(NQNET_EptzZoom(nullptr, 3), 0);
    EXPECT_EQ(NQNET_ClientIsTalking(nullptr), 0);
    NQNET_ClientStopTalk(nullptr);
    NQNET_SetLocalRect(nullptr, 1, 2, 3, 4);
    EXPECT_EQ(NQNET_ClientShowcallback(nullptr, 1, 2), 1);
}

// ---- control calls ------------------------------------------------------------------------------

TEST_F(Sessions, RecordingsGoToTheSourceWithTheirPathsAndLimits) {
    ClientParam p = Param(0);
    NQNET_HANDLE h = NQNET_ClientStart(&p);
    ASSERT_NE(h, nullptr);
    StreamSession& s = *SessionOf(h);
    ScriptedSource& src = SourceOf(h);
    EXPECT_EQ(NQNET_ClientStopRecord(h), 1);  // nothing runs
    EXPECT_EQ(NQNET_ClientStartRecord(h, "", 10), 0);
    EXPECT_EQ(NQNET_ClientStartRecord(h, std::string(256, 'p').c_str(), 10), 0);  // does not fit the field
    EXPECT_EQ(NQNET_ClientStartRecord(h, "/rec/first", 10), 1);
    // The limit is given in seconds and kept in milliseconds.
    EXPECT_EQ(s.recordDurationMs.load(), 10000u);
    EXPECT_EQ(NQNET_ClientStartRecord(h, "/rec/second", 99), 1);  // the running one stays
    EXPECT_EQ(src.recordedTo_, "/rec/first");
    EXPECT_STREQ(s.recordPath, "/rec/first");
    EXPECT_EQ(s.recordDurationMs.load(), 10000u);
    EXPECT_EQ(NQNET_ClientStopRecord(h), 1);

    // the alarm recording is extended, never past 30 minutes from its start
    EXPECT_EQ(NQNET_ClientStartAlarmRecord(h, "/rec/alarm", 1800), 1);
    // 1800 seconds is exactly the 30-minute cap, so this recording already starts at the longest
    // limit.
    EXPECT_EQ(s.alarmDurationMs.load(), 1800000u);
    s.alarmStartTick = GetTickCount() - 20000;  // 20 s later
    // 20 s have run and 1800 more are asked for, which would make 1820 s from the start; the cap
    // holds the limit at 1800000 ms.
    EXPECT_EQ(NQNET_ClientStartAlarmRecord(h, nullptr, 1800), 1);
    EXPECT_EQ(s.alarmDurationMs.load(), 1800000u);
    // The limit counts from the recording's start: 20 s run plus 10 s asked for is about 30000 ms.
    // An extension can thus also shorten an earlier limit. The margin covers the time that passes
    // between the tick readings.
    EXPECT_EQ(NQNET_ClientStartAlarmRecord(h, nullptr, 10), 1);
    EXPECT_NEAR(double(s.alarmDurationMs.load()), 30000.0, 2000.0);
    // The extensions passed a null path, and the path of the first start stays.
    EXPECT_STREQ(s.alarmRecordPath, "/rec/alarm");

    EXPECT_EQ(NQNET_ClientSetRecordFlag(h, 7), 7u);
    EXPECT_EQ(src.flag_.load(), 7);
    // the stop ends the alarm recording with its notification, then the stream
    ASSERT_EQ(NQNET_ClientStop(h), 1);
    const std::vector<Note> notes = Notes();
    // The normal recording's end, 0x101/1, comes earlier in the list, so the checks below look
    // only at the last two entries. No stream states precede them, since go was never set.
    ASSERT_GE(notes.size(), 3u);
    EXPECT_EQ(notes[notes.size() - 2].cls, 0x101u);
    EXPECT_EQ(notes[notes.size() - 2].detail, 3u);
    EXPECT_EQ(notes.back().detail, 3u);
}

TEST_F(Sessions, ZoomDelayOverlayAndStreamCalls) {
    ClientParam p = Param(1);
    NQNET_HANDLE h = NQNET_ClientStart(&p);
    ASSERT_NE(h, nullptr);
    StreamSession& s = *SessionOf(h);
    // electronic zoom: past the top leaves the switch as it was
    EXPECT_EQ(NQNET_EptzZoom(h, 100), 38);
    EXPECT_EQ(s.zoomOn.load(), 0);
    // Below the bottom the level becomes 0 and the switch stays off. Only the 5 below, which lies
    // inside the range 0 to 38, turns it on.
    EXPECT_EQ(NQNET_EptzZoom(h, -50), 0);
    EXPECT_EQ(s.zoomOn.load(), 0);
    EXPECT_EQ(NQNET_EptzZoom(h, 5), 5);
    EXPECT_EQ(s.zoomOn.load(), 1);
    NQNET_ClientSetZoomStep(h, 12);
    EXPECT_EQ(NQNET_ClientGetZoomStep(h), 12);

    // live-view delay
    const struct {
        // With ms at -1 the delay follows from the bit rate: 1048576 still gives 300, one more
        // gives 500. The frame count is delay times rate over 1000, rounded down: 300 * 25 / 1000
        // = 7.5 gives 7. The last row has 2000 frames a second, so 100 ms hold 200 frames. A frame
        // rate of 0 gives no delay even when 200 ms are asked for.
        int fps, bitRate, ms, delay, frames;
    } delays[] = {
        {25, 1048576, -1, 300, 7}, {25, 1048577, -1, 500, 12}, {25, 9000000, -1, 1500, 37}, {25, 512, 200, 200, 5},
        {25, 512, 0, 0, 0},        {0, 512, 200, 0, 0},        {2000, 512, 100, 100, 200},  // a frame shorter than a
                                                                                            // millisecond
    };
    for (const auto& d : delays) {
        s.frameRate = d.fps;
        s.bitRate = d.bitRate;
        NQNET_SetLiveViewPerformance(h, d.ms);
        EXPECT_EQ(s.displayDelayMs.load(), d.delay) << d.fps << " " << d.bitRate << " " << d.ms;
        EXPECT_EQ(s.delayFrames.load(), d.frames) << d.fps << " " << d.bitRate << " " << d.ms;
    }
    s.frameRate = 25;
    s.bitRate = 3000000;
    // Selector 0 still gives the 100 ms set by the last row of the table, although the bit rate
    // has changed since. Selector 1 answers for the current stream values: 750 at a bit rate of
    // 3000000, and -1 once the frame rate is 0.
    EXPECT_EQ(NQNET_GetLiveViewPerformance(h, 0), 100);
    EXPECT_EQ(NQNET_GetLiveViewPerformance(h, 1), 750);
    s.frameRate = 0;
    EXPECT_EQ(NQNET_GetLiveViewPerformance(h, 1), -1);
    NQNET_SetRestoreFrame(h, 4);
    // The frame rate is 0 at this point, so the 4 cannot have been worked out from a delay: the
    // call sets the frame count directly.
    EXPECT_EQ(s.delayFrames.load(), 4);

    // overlays, transforms and the local rectangle
    EXPECT_EQ(NQNET_ClientShowMDRegion(h, 1), 1);
    EXPECT_EQ(s.overlayMode.load(), 1u);
    NQNET_ClientShowMDGrid(h, 1, 18, 22);
    // The grid replaces the region overlay: the mode goes from 1 to 4 and not to a combined 5.
    EXPECT_EQ(s.overlayMode.load(), 4u);
    EXPECT_EQ(s.gridRows.load(), 18);
    EXPECT_EQ(s.gridColumns.load(), 22);
    NQNET_ClientShowMDGrid(h, 0, 1, 1);
    EXPECT_EQ(s.overlayMode.load(), 0u);
    uint8_t regions[64];
    for (int i = 0; i < 64; ++i) regions[i] = uint8_t(i);
    NQNET_ClientSetEditMDInfo(h, regions);
    EXPECT_EQ(std::memcmp(s.gridAreas, regions, 64), 0);
    NQNET_ClientRotate180(h, 1);
    NQNET_ClientVerticalFlip(h, 1);
    // Both switches are 1 when on, so the sum is 2 only with both set.
    EXPECT_EQ(s.rotate180.load() + s.verticalFlip.load(), 2);
    NQNET_SetLocalRect(h, 10, 20, 300, 200);
    NQNET_ShowLocalRect(h, 1);
    // 10 + 20 + 300 + 200 = 530.
    EXPECT_EQ(s.zoomRect.x + s.zoomRect.y + s.zoomRect.width + s.zoomRect.height, 530);
    EXPECT_EQ(s.zoomRectShow.load(), 1);

    // The source holds at go and no frame is decoded, so the stream's values are written by hand
    // and the export only has to hand them out.
    s.width = 1920;
    s.height = 1080;
    s.frameRate = 30;
    s.videoCodec = 98;
    s.audioCodec = 8;
    s.bitRate = 4096;
    s.receiveRate = 2048;
    ClientStreamInfo info{};
    EXPECT_EQ(NQNET_GetClientParam(h, &info), 1);
    EXPECT_EQ(info.width, 1920);
    EXPECT_EQ(info.height, 1080);
    EXPECT_EQ(info.fps, 30);
    EXPECT_EQ(info.videoCodec, 98);
    EXPECT_EQ(info.audioCodec, 8);
    EXPECT_EQ(info.bitRate, 4096u);
    // Starts at 9, so the 0 expected below must have been written by the call.
    uint32_t rate = 0, other = 9;
    EXPECT_EQ(NQNET_GetBitStreamInfo(h, &rate, &other), 1);
    EXPECT_EQ(rate, 2048u);
    EXPECT_EQ(other, 0u);
    // no display: nothing to refresh, no snapshot to promise
    EXPECT_EQ(NQNET_ClientRefreshWnd(h), 1);
    EXPECT_EQ(NQNET_ClientCapturePicture(h, (home_.str() + "/snap/a.jpg").c_str()), 0);
    // a talk runs (asking its device) until the session's stop ends it
    EXPECT_EQ(NQNET_ClientStartTalk(h), 1);
    EXPECT_EQ(NQNET_ClientIsTalking(h), 1);
    EXPECT_EQ(NQNET_ClientStop(h), 1);
}

TEST_F(Sessions, AudioSwitchesTheSharedLivePlayer) {
    ClientParam p = Param(1);
    NQNET_HANDLE a = NQNET_ClientStart(&p);
    NQNET_HANDLE b = NQNET_ClientStart(&p);
    ASSERT_TRUE(a && b);
    // A live session uses the shared player's queue; only a replay session owns an audio queue.
    EXPECT_EQ(SessionOf(a)->audioQueue, CSound_Static::Instance().LiveConduit());
    EXPECT_EQ(NQNET_ClientPlayAudio(a), 1);
    EXPECT_EQ(NQNET_ClientIsAudioOpen(a), 1);
    EXPECT_EQ(NQNET_ClientPlayAudio(b), 1);
    EXPECT_EQ(NQNET_ClientStopAudio(a), 1);  // silences the player whichever session it plays
    EXPECT_EQ(NQNET_ClientIsAudioOpen(a), 0);
    // Whether audio is open is kept for each session: stopping a's audio leaves b's answer at 1
    // although the player is silent.
    EXPECT_EQ(NQNET_ClientIsAudioOpen(b), 1);
    EXPECT_EQ(NQNET_ClientStop(a), 1);
    EXPECT_EQ(NQNET_ClientStop(b), 1);
}

// The live player's thread reads the session it plays after every frame: a
// stop while it plays must take the session from the player before freeing
// it, and only that session.
TEST_F(Sessions, StoppingASessionTakesItFromTheLivePlayerMidPlay) {
    // SDL's disk driver writes the sound to a file, so the player can run on a machine without
    // sound hardware. Both variables must be set before the library starts its player.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (home_.str() + "/live.raw").c_str(), 1);
    ASSERT_EQ(NQNET_Startup(0, 0, Record, 0), 1);
    CSound_Static& player = CSound_Static::Instance();
    std::atomic<bool> feeding{true};
    std::atomic<int> fed{0};
    // Feeds the shared queue for the whole test. Only frames the queue took are counted, so once
    // it refuses them, a growing count means that the player is taking frames out.
    std::thread feeder([&] {
        const std::vector<uint8_t> frame(160, 0xD5);  // A-law silence
        while (feeding.load()) {
            if (player.LiveConduit()->Put(frame.data(), uint32_t(frame.size()), 1, 0, 0))
                ++fed;
            else
                std::this_thread::sleep_for(1ms);
        }
    });
    const ClientParam p = Param(1);
    // The stop meets the player's thread at a different point each time, so many rounds make it
    // likelier that a use of the freed session shows up.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        NQNET_HANDLE current = NQNET_ClientStart(&p);
        NQNET_HANDLE other = NQNET_ClientStart(&p);
        ASSERT_TRUE(current && other);
        // No source describes an audio stream here, so the codec that matches the feeder's frames
        // is set by hand before the play starts.
        SessionOf(current)->audioCodec = CAudioDec::kG711ALaw;
        ASSERT_EQ(NQNET_ClientPlayAudio(current), 1);
        ASSERT_TRUE(WaitFor([&] { return player.Playing(); }));
        // frames taken: the thread is in its decode loop
        const int before = fed.load();
        ASSERT_TRUE(WaitFor([&] { return fed.load() > before + 2; }));
        EXPECT_EQ(NQNET_ClientStop(other), 1);
        EXPECT_TRUE(player.Playing()) << "another session's stop left the play on";
        EXPECT_EQ(NQNET_ClientStop(current), 1);
        // Checked without waiting: the stop must have ended the play of its session before it
        // returns, because the session is freed by then.
        EXPECT_FALSE(player.Playing());
        // a player still holding the freed session reads it with the next frames
        const int after = fed.load();
        // Passes at once when the player is idle. Otherwise it gives the player time to go through
        // more than three further frames.
        ASSERT_TRUE(WaitFor([&] { return !player.Playing() || fed.load() > after + 3; }));
    }
    // The feeder puts frames into the player's queue, which NQNET_Cleanup takes away, so the
    // thread must be joined first.
    feeding = false;
    feeder.join();
    NQNET_Cleanup();
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_AUDIODRIVER");
}

// ---- view session -----------------------------------------------------------------------------------

TEST_F(Sessions, AViewSessionDrawsIntoAHeadlessWindowAndTakesSnapshots) {
    const std::string clip = home_.str() + "/clip.h264";
    // Without B-frames the decoding order is the display order. A key frame comes at least every
    // 10 frames, with its parameter sets repeated, and a delimiter marks the start of each access
    // unit.
    ASSERT_TRUE(
        nctest::Ffmpeg("-f lavfi -i testsrc=size=352x288:rate=25 -frames:v 30 -pix_fmt yuv420p -c:v libx264 "
                       "-bf 0 -g 10 -x264-params repeat-headers=1 -bsf:v h264_metadata=aud=insert " +
                       clip));
    g_script.frames = nctest::AccessUnits(nctest::ReadBytes(clip), false);
    // One access unit for each of the 30 encoded pictures.
    ASSERT_EQ(g_script.frames.size(), 30u);
    // Open reads this flag, so it must be set before the session starts.
    g_script.withDisplay = true;
    constexpr COLORREF kBlue = RGB(0, 0, 255);
    HWND w = uitest::Painted::Create(WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, kBlue);
    uitest::Pump();

    ClientParam p = Param(1, 4, "127.0.0.1:8554/velmoracine/main_stream");
    p.view = 1;
    p.tryRGBfirst = 1;
    NQNET_HANDLE h = NQNET_ClientStart(&p);
    ASSERT_NE(h, nullptr);
    StreamSession& s = *SessionOf(h);
    ASSERT_NE(s.display, nullptr);
    // The start record named no window. It is given here while the source still holds at go, and
    // the session takes over its size at once.
    EXPECT_EQ(NQNET_ClientSetWnd(h, w), 1);
    EXPECT_EQ(s.windowWidth.load(), 320);
    // No picture has been decoded yet, so the 1 only promises a snapshot. The file is written once
    // pictures arrive, which is why its existence is waited for further down.
    EXPECT_EQ(NQNET_ClientCapturePicture(h, (home_.str() + "/snap/one.jpg").c_str()), 1);
    g_script.go = true;
    ASSERT_TRUE(WaitFor([&] { return s.display->PicturesDrawn() >= 10; }));
    // the picture replaced the window's own blue
    int blue = 0;
    // Samples 6 rows of 8 points, 48 in all. Up to two may be blue, since the test picture has
    // colours of its own.
    for (int y = 20; y < 240; y += 40)
        for (int x = 20; x < 320; x += 40) blue += uitest::ColorOf(uitest::PixelAt(w, x, y)) == kBlue;
    EXPECT_LT(blue, 3);
    EXPECT_NE(NQNET_ClientRefreshWnd(h), 0);
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(home_.path / "snap" / "one.jpg"); }));
    const std::string jpeg = readAll(home_.path / "snap" / "one.jpg");
    ASSERT_GT(jpeg.size(), 4u);
    // A JPEG file begins with the start-of-image marker, the bytes FF D8.
    EXPECT_EQ(uint8_t(jpeg[0]), 0xFF);
    EXPECT_EQ(uint8_t(jpeg[1]), 0xD8);

    // with the view off nothing more is drawn
    EXPECT_EQ(NQNET_ClientStopView(h), 1);
    const uint64_t drawn = s.display->PicturesDrawn();
    // At 40 ms a frame, about seven more frames can reach the queue in this time, so a view that
    // was still on would raise the count.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(s.display->PicturesDrawn(), drawn);
    EXPECT_EQ(NQNET_ClientRefreshWnd(h), 0);
    EXPECT_EQ(NQNET_ClientStartView(h), 1);
    EXPECT_EQ(NQNET_ClientStop(h), 1);
    DestroyWindow(w);
    ReleaseOverlayObjects();
}

// ---- start-up and clean-up ----------------------------------------------------------------------

void OtherCallback(NQNET_HANDLE, uint32_t, uint32_t, uintptr_t) {}

TEST_F(Sessions, StartupKeepsTheFirstCallbackAndCleanupEndsThePlayer) {
    // SetUp has already installed Record. It is removed so that the start-up has to set the
    // callback itself.
    ResetClientNotifyCallback();
    ASSERT_EQ(NQNET_Startup(0, 0, Record, 0), 1);
    EXPECT_TRUE(std::filesystem::exists(home_.path / "log" / "net_client.log"));
    EXPECT_FALSE(HostName().empty());
    EXPECT_TRUE(CSound_Static::Instance().IsRunning());
    CIConduit* live = CSound_Static::Instance().LiveConduit();
    ASSERT_NE(live, nullptr);
    // again: the first callback stays, the player and its queue stay
    ASSERT_EQ(NQNET_Startup(0, 0, OtherCallback, 0), 1);
    EXPECT_EQ(GetClientNotifyCallback(), Record);
    EXPECT_EQ(CSound_Static::Instance().LiveConduit(), live);
    // The call still answers 1 for zero and negative values, and the reconnect count then reads 1.
    EXPECT_EQ(NQNET_SetWaitTime(0, -5, -1), 1);
    EXPECT_EQ(GetWaitTimes().reconnectCount, 1);
    NQNET_SetWaitTime(5, -1, 10);
    NQNET_Cleanup();
    EXPECT_FALSE(CSound_Static::Instance().IsRunning());
    // The clean-up drops the queue together with the player, so a pointer taken earlier, such as
    // live, must not be used from here on.
    EXPECT_EQ(CSound_Static::Instance().LiveConduit(), nullptr);

    // without Direct3D a session that asks for it starts without it
    setenv("KDX_D3D9", "0", 1);
    // The variable is read during the start-up, so it can be removed directly afterwards and still
    // hold for the session below.
    ASSERT_EQ(NQNET_Startup(0, 0, nullptr, 0), 1);
    unsetenv("KDX_D3D9");
    ClientParam p = Param(1);
    p.tryRGBfirst = 1;
    NQNET_HANDLE h = NQNET_ClientStart(&p);
    ASSERT_NE(h, nullptr);
    // The flag is cleared in the session's copy of the start record, not in the caller's p.
    EXPECT_EQ(SessionOf(h)->param.tryRGBfirst, 0);
    NQNET_ClientStop(h);
    NQNET_Cleanup();

    // a log that cannot be opened, neither beside the program nor in the
    // user's state folder: no start, and the callback is not kept
    ResetClientNotifyCallback();
    const std::string file = home_.str() + "/not-a-folder";
    // With a plain file where a folder is expected, nothing can be created below it, whatever
    // rights the test's user has.
    std::ofstream(file) << "x";
    setenv("KDX_HOME", file.c_str(), 1);
    const char* state = std::getenv("XDG_STATE_HOME");
    // setenv may invalidate the pointer that getenv returned, so the text is copied first.
    // Afterwards the pointer only tells whether the variable was set at all.
    const std::string oldState = state ? state : "";
    setenv("XDG_STATE_HOME", file.c_str(), 1);
    EXPECT_EQ(NQNET_Startup(0, 0, Record, 0), 0);
    EXPECT_EQ(GetClientNotifyCallback(), nullptr);
    NQNET_Cleanup();  // tolerates what is absent
    // TearDown restores only KDX_HOME, so this variable is put back here, or removed if it was not
    // set before.
    if (state)
        setenv("XDG_STATE_HOME", oldState.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

}  // namespace
