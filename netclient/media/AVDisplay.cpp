// The display thread: decoding, pacing, drawing and snapshots.
//
// Sections: renderer choice / decoder / window and snapshots / thread /
//           live loop / replay loop
#include "netclient/media/AVDisplay.h"

#include <libyuv.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "netclient/core/ClientSession.h"
#include "netclient/core/Ffmpeg.h"
#include "netclient/core/Library.h"
#include "netclient/core/TextHelpers.h"
#include "netclient/media/Conduit.h"
#include "netclient/media/DisplayRules.h"
#include "netclient/media/SnapshotJpeg.h"
#include "netclient/render/Render.h"
#include "platform/ui/winuser.h"

using namespace netclient;

namespace {
// The loops pass this limit whatever the codec is, so InputBufferSize must not be smaller for a
// codec that OpenDecoder accepts.
constexpr uint32_t kFrameBuffer = 1048576;  // what the loops take from the conduit at most
constexpr uint32_t kGetTimeoutMs = 60;
constexpr uint32_t kIdleSleepMs = 10;
// Pause between redraws of a held picture, between checks for a finished seek, and after a failed
// reopen.
constexpr uint32_t kHoldSleepMs = 100;
constexpr uint32_t kMeasureSpanMs = 2000;
// Measured rates from this value upwards are ignored and the clock keeps its rate.
constexpr int kMaxMeasuredRate = 60;

// Shared by all displays and read whenever a decoder opens, so a new factory takes effect at the
// next open. Null selects the default renderer.
std::atomic<CAVDisplay::RendererFactory> g_rendererFactory{nullptr};
}  // namespace

// ---- renderer choice ----------------------------------------------------------------------

void CAVDisplay::SetRendererFactory(RendererFactory factory) { g_rendererFactory.store(factory); }

CAVDisplay::CAVDisplay() = default;

// The thread must have ended before the decoder goes, because it uses the context, the buffers and
// the renderer without holding decoderLock_ throughout.
CAVDisplay::~CAVDisplay() {
    Stop();
    CloseDecoder();
}

// To be called before the thread starts: Thread() returns at once without a session or a conduit,
// and the conduit pointer is taken here once.
void CAVDisplay::Attach(ClientSession* session) {
    session_ = session;
    conduit_ = session ? session->videoQueue : nullptr;
}

// ---- decoder -----------------------------------------------------------------------------------

bool CAVDisplay::OpenDecoder() {
    // Comes before the lock below because CloseDecoder takes the same non-recursive mutex. It also
    // frees what an earlier attempt left in the members when it failed part-way.
    CloseDecoder();
    if (!session_) return false;
    {
        std::lock_guard<std::mutex> lk(decoderLock_);
        // A copy, so that the key frame tests match the codec this decoder was opened for, even if
        // the session's value changes before the next reopen.
        codec_ = session_->videoCodec.load();
        const uint32_t size = InputBufferSize(codec_);
        AVCodecID id = codec_ == kCodecH264    ? AV_CODEC_ID_H264
                       : codec_ == kCodecH265  ? AV_CODEC_ID_HEVC
                       : codec_ == kCodecMJPEG ? AV_CODEC_ID_MJPEG
                                               : AV_CODEC_ID_NONE;
        if (size == 0 || id == AV_CODEC_ID_NONE) return false;
        // The padding is extra room behind the largest packet, which DecodeFrame clears before
        // decoding. A failed allocation gives false instead of an exception.
        input_.reset(new (std::nothrow) uint8_t[size + AV_INPUT_BUFFER_PADDING_SIZE]);
        if (!input_) return false;
        const FfmpegCalls* ff = Ffmpeg();
        if (!ff) return false;
        const AVCodec* decoder = ff->avcodec_find_decoder(id);
        if (!decoder) return false;
        context_ = ff->avcodec_alloc_context3(decoder);
        if (!context_) return false;
        // One decoding thread per session: many tiles share the machine.
        context_->thread_count = 1;
        {
            // Opening and freeing codecs is serialized across displays. CloseDecoder takes the two
            // locks in the same order, decoderLock_ first; the reverse order somewhere else could
            // deadlock.
            std::lock_guard<std::mutex> codecLock(CodecLock());
            if (ff->avcodec_open2(context_, decoder, nullptr) < 0) return false;
        }
        frame_ = ff->av_frame_alloc();
        packet_ = ff->av_packet_alloc();
        if (!frame_ || !packet_) return false;
        haveLast_ = false;
    }
    // The factory runs with decoderLock_ released, so Refresh and SetWindow are not held up while
    // a renderer is being made.
    std::unique_ptr<Render> renderer;
    if (RendererFactory factory = g_rendererFactory.load())
        renderer = factory(*session_);
    else
        renderer = DefaultRenderer(*session_);
    std::lock_guard<std::mutex> lk(decoderLock_);
    renderer_ = std::move(renderer);
    // Having no renderer is not a failure: decoding and snapshots still work, and DrawPicture
    // draws nothing.
    if (renderer_) {
        renderer_->SetSession(session_);
        renderer_->SetOverlay(&CAVDisplay::DrawOverlay, session_, &CAVDisplay::OverlayShows);
    }
    return true;
}

// May be called repeatedly and after a half-finished open, since FFmpeg's free functions set the
// pointers they are given to null.
void CAVDisplay::CloseDecoder() {
    std::lock_guard<std::mutex> lk(decoderLock_);
    renderer_.reset();
    input_.reset();
    // Only what was made is freed: nothing made, nothing loaded.
    if (frame_) Ffmpeg()->av_frame_free(&frame_);
    if (packet_) Ffmpeg()->av_packet_free(&packet_);
    if (context_) {
        std::lock_guard<std::mutex> codecLock(CodecLock());
        Ffmpeg()->avcodec_free_context(&context_);
    }
    // last_ holds pointers into the frame just freed, so it no longer counts as a picture.
    haveLast_ = false;
}

// Decodes the length bytes already placed in input_ and calls onPicture on this thread for each
// usable picture. The picture's planes are good only during that call, as the next receive reuses
// frame_.
template <typename F>
void CAVDisplay::DecodeFrame(uint32_t length, F&& onPicture) {
    if (!context_ || !packet_ || !frame_) return;
    const FfmpegCalls& ff = *Ffmpeg();
    // FFmpeg's readers may look past the end: what lies there reads as zero.
    std::memset(input_.get() + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    packet_->data = input_.get();
    packet_->size = int(length);
    // A packet the decoder rejects is dropped, and the loop goes on with the next one.
    if (ff.avcodec_send_packet(context_, packet_) < 0) return;
    // Every picture the packet completes (a decoder with reordering delay can
    // hand out more than one once it has caught up).
    while (ff.avcodec_receive_frame(context_, frame_) == 0) {
        Picture p;
        if (ToPicture(&p)) {
            ++decoded_;
            last_ = p;
            haveLast_ = true;
            onPicture(p);
        }
    }
}

// For 4:2:0 the result points straight into frame_ with nothing copied. The other formats are
// converted into converted_, which the next conversion overwrites.
bool CAVDisplay::ToPicture(Picture* out) {
    const int w = frame_->width, h = frame_->height;
    if (w <= 0 || h <= 0) return false;
    out->width = w;
    out->height = h;
    switch (frame_->format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
        out->y = frame_->data[0];
        out->u = frame_->data[1];
        out->v = frame_->data[2];
        out->yStride = frame_->linesize[0];
        out->uvStride = frame_->linesize[1];
        // A Picture has one stride for both chroma planes, so a frame whose U and V strides differ
        // is skipped.
        return frame_->linesize[1] == frame_->linesize[2];
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P: {
        // Cameras' MJPEG is often 4:2:2; the renderers take I420.
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        // One full-size plane and two chroma planes whose halves were rounded up: 5 x 3 gives 15 +
        // 2 * (3 * 2) = 27 bytes. Rounding down would lose the last column and row of odd sizes.
        converted_.resize(size_t(w) * h + 2 * size_t(cw) * ch);
        uint8_t* y = converted_.data();
        uint8_t* u = y + size_t(w) * h;
        uint8_t* v = u + size_t(cw) * ch;
        const bool is422 = frame_->format == AV_PIX_FMT_YUV422P || frame_->format == AV_PIX_FMT_YUVJ422P;
        int r = is422 ? libyuv::I422ToI420(frame_->data[0], frame_->linesize[0], frame_->data[1], frame_->linesize[1],
                                           frame_->data[2], frame_->linesize[2], y, w, u, cw, v, cw, w, h)
                      : libyuv::I444ToI420(frame_->data[0], frame_->linesize[0], frame_->data[1], frame_->linesize[1],
                                           frame_->data[2], frame_->linesize[2], y, w, u, cw, v, cw, w, h);
        if (r != 0) return false;
        *out = Picture{y, u, v, w, cw, w, h};
        return true;
    }
    default: {
        // One line for the whole process; otherwise a stream in such a format would log on every
        // picture.
        static std::atomic<int> logged{0};
        if (logged.exchange(1) == 0)
            NetLog("picture format %s is not shown", Ffmpeg()->av_get_pix_fmt_name(AVPixelFormat(frame_->format)));
        return false;
    }
    }
}

// Both loops ask this first on every turn. When it is false they start over, which also checks for
// a stop request.
bool CAVDisplay::DecoderReady() {
    if (context_ && input_) return true;
    // A reopen that failed: try again now and then rather than spin.
    session_->reopenDecoder = 1;
    ReopenIfRequested();
    if (!context_) Sleep(kHoldSleepMs);
    return context_ != nullptr;
}

void CAVDisplay::ReopenIfRequested() {
    if (!session_->reopenDecoder.load()) return;
    // Runs between packets, never inside a picture callback, because the callback's planes belong
    // to the frame freed here. If opening fails the flag stays up, and the next turn tries again.
    CloseDecoder();
    if (OpenDecoder()) session_->reopenDecoder = 0;
}

// ---- window and snapshots ------------------------------------------------------------------------

void CAVDisplay::SetWindow(HWND window) {
    if (!session_) return;
    if (window) {
        RECT rc{};
        if (GetWindowRect(window, &rc)) {
            session_->windowWidth = rc.right - rc.left;
            session_->windowHeight = rc.bottom - rc.top;
        }
    }
    // The size was updated above even for an unchanged window, so calling again with the same
    // window is a way to report a resize.
    if (window == SessionVideoWindow(*session_)) return;
    // Null is stored but not passed to the renderer: DrawPicture reads the session's window and
    // then draws nothing.
    SetSessionVideoWindow(*session_, window);
    std::lock_guard<std::mutex> lk(decoderLock_);
    if (window && renderer_) renderer_->SetWindow(window);
}

// The lock keeps CloseDecoder from destroying the renderer during the call. The result is 0 when
// there is no view or no renderer.
int CAVDisplay::Refresh() {
    std::lock_guard<std::mutex> lk(decoderLock_);
    if (!session_ || SessionView(*session_) == 0 || !renderer_) return 0;
    return renderer_->Refresh();
}

// Only notes the request; the display thread writes the file with the next picture it shows. So 1
// means accepted, not written, and a second request before that picture replaces the first path.
int CAVDisplay::RequestSnapshot(const char* path) {
    if (!session_ || !path || !*path) return 0;
    // A path that does not fit the session's field would be cut into another one.
    if (std::strlen(path) >= sizeof session_->snapshotPath) return 0;
    if (!MakeDirectoryPath(path)) return 0;
    std::lock_guard<std::mutex> lk(snapshotLock_);
    std::snprintf(session_->snapshotPath, sizeof session_->snapshotPath, "%s", path);
    // Raised after the path is complete and under the same lock, so WriteSnapshot does not read
    // half a path.
    snapshotPending_ = 1;
    return 1;
}

void CAVDisplay::SnapshotIfPending(const Picture& p) {
    if (snapshotPending_.load()) WriteSnapshot(p);
}

void CAVDisplay::WriteSnapshot(const Picture& p) {
    std::lock_guard<std::mutex> lk(snapshotLock_);
    // Cleared before the attempt, so a file that cannot be opened is logged once and not tried
    // again on every picture.
    snapshotPending_ = 0;
    FILE* f = std::fopen(FileSystemPath(session_->snapshotPath).c_str(), "wb");
    if (!f) {
        NetLog("capture error : %d", errno);
        return;
    }
    std::vector<uint8_t> jpeg;
    if (EncodeJpeg(p.y, p.u, p.v, p.width, p.height, p.uvStride, p.yStride, &jpeg))
        std::fwrite(jpeg.data(), 1, jpeg.size(), f);
    else
        NetLog("capture error : the picture could not be encoded");
    std::fclose(f);
}

void CAVDisplay::DrawPicture(const Picture& p) {
    session_->inRender = 1;
    // The view is read again once the flag is up: NQNET_ClientStopView clears
    // the view and then waits for the flag, so no picture is drawn after it
    // returned.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (HWND window = SessionVideoWindow(*session_); window && renderer_ && SessionView(*session_) == 1) {
        renderer_->Draw(window, p.y, p.u, p.v, p.yStride, p.uvStride, p.width, p.height);
        ++drawn_;
    }
    // Lowered only after Draw has returned, since NQNET_ClientStopView takes it as the sign that
    // drawing is over.
    session_->inRender = 0;
}

// Waits for the thread to end, so it must not be called from the display thread itself.
void CAVDisplay::Stop() {
    RequestStop();
    Join();
}

// ---- thread --------------------------------------------------------------------------------------------

int CAVDisplay::Thread() {
    ThreadStarted();
    if (!session_ || !conduit_) return 0;
    // Chosen once per thread: changing the replay flags later does not move a running thread to
    // the other loop.
    if (session_->localReplay.load() == 0 && session_->remoteReplay.load() == 0)
        DecodeLive();
    else
        DecodeReplay();
    return 0;
}

void CAVDisplay::StartClock() {
    const int rate = ClampFrameRate(session_->frameRate.load(), session_->remoteReplay.load() != 0);
    // The clamped rate is written back, so the session shows the rate the clock starts with.
    session_->frameRate = rate;
    clock_.SetFrameRate(float(rate));
}

// ---- live loop -----------------------------------------------------------------------------------------------

void CAVDisplay::DecodeLive() {
    StartClock();
    LiveDelay delay;
    bool waitingForKey = false;
    uint32_t measured = 0, firstStamp = 0;
    while (!StopRequested()) {
        if (!DecoderReady()) continue;
        const int delayFrames = session_->delayFrames.load();
        // With a delay set, frames stay in the conduit until LiveDelay lets one go. Otherwise it
        // is only told of the setting, and its answer is not needed.
        if (delayFrames >= 1) {
            const uint32_t queued = conduit_->GetFrameCount();
            session_->queuedFrames = int32_t(queued);
            if (!delay.MayTake(delayFrames, queued)) {
                Sleep(kIdleSleepMs);
                continue;
            }
        } else {
            delay.MayTake(delayFrames, 0);
        }
        FrameDesc desc;
        uint32_t left = 0;
        const uint32_t n = conduit_->GetFrame(input_.get(), kFrameBuffer, &left, &desc, kGetTimeoutMs);
        if (n == 0) {
            Sleep(kIdleSleepMs);
            delay.OnEmptyPoll();
            continue;
        }
        delay.SetLeft(left);
        session_->delayFrames = delay.OnFrame(session_->delayFrames.load(), clock_.FrameRate());

        if (waitingForKey) {
            // Pictures after a gap refer to ones that were never decoded, so packets are dropped
            // up to the next key frame. The flush then removes the old reference pictures from the
            // decoder.
            if (!IsKeyFrame(codec_, input_.get(), n)) continue;
            if (context_) Ffmpeg()->avcodec_flush_buffers(context_);
        }
        // Packets are still taken while the view is off, so the conduit does not fill up with old
        // video; they are just not decoded.
        if (SessionView(*session_) != 1) {
            waitingForKey = true;
            session_->inRender = 0;
            continue;
        }
        // Reached with the first key frame after the view is back. catchUp makes its picture reset
        // the clock instead of being paced against the time before the gap.
        if (waitingForKey) {
            waitingForKey = false;
            delay.catchUp = true;
        }
        DecodeFrame(n, [&](const Picture& p) {
            // The rate the stream really has, from its own time stamps.
            if (measured++ == 0) firstStamp = desc.attr1;
            // Unsigned subtraction stays right when the stamp wraps: from 4294967000 to 1704 is
            // 296 + 1704 = 2000.
            const uint32_t span = desc.attr1 - firstStamp;
            if (span >= kMeasureSpanMs) {
                // With stamps 40 ms apart the 51st picture completes the span: 51 * 1000 / 2000 =
                // 25 after truncation.
                const int rate = int(uint64_t(measured) * 1000 / span);
                if (rate != int(clock_.FrameRate()) && rate < kMaxMeasuredRate && rate > 0)
                    clock_.SetFrameRate(float(rate));
                // The picture that ends one span is the first of the next, so the count starts at
                // 1.
                measured = 1;
                firstStamp = desc.attr1;
            }
            session_->width = p.width;
            session_->height = p.height;
            session_->hasPicture = 1;
            if (delay.catchUp) {
                delay.catchUp = false;
                clock_.ResetClock();
            } else if (clock_.FrameRate() != 0) {
                clock_.Pace(0);
            }
            DrawPicture(p);
            SnapshotIfPending(p);
        });
        ReopenIfRequested();
    }
}

// ---- replay loop ------------------------------------------------------------------------------------------------

void CAVDisplay::DecodeReplay() {
    StartClock();
    uint32_t announced = 0;
    FastForward fastForward;
    while (!StopRequested()) {
        if (!DecoderReady()) continue;
        FrameDesc desc;
        uint32_t left = 0;
        uint32_t n = 0;
        // In mode 2 a remote replay may find no counted frame in the conduit. DumpRead is then
        // used to get data, into the same buffer and description as GetFrame.
        if (session_->remoteReplay.load() && session_->playMode.load() == 2 && conduit_->GetFrameCount() == 0)
            n = conduit_->DumpRead(input_.get(), kFrameBuffer, &left, &desc, kGetTimeoutMs);
        else
            n = conduit_->GetFrame(input_.get(), kFrameBuffer, &left, &desc, kGetTimeoutMs);
        if (n == 0) {
            Sleep(kIdleSleepMs);
            continue;
        }
        // Zero means the frame names no rate. A rate is applied only when it changes, so the clock
        // is not set again for every frame.
        if (desc.attr2 != 0 && desc.attr2 != announced) {
            clock_.SetFrameRate(float(desc.attr2));
            announced = desc.attr2;
        }
        const int speed = session_->speed.load();
        // Above normal speed FastForward decides which packets to keep, and the rest are dropped
        // before decoding. Each key frame restarts the clock, so pacing begins anew from there.
        if (speed > 1) {
            const bool key = IsKeyFrame(codec_, input_.get(), n);
            if (key) clock_.Restart();
            if (!fastForward.Keep(key, speed)) continue;
        }
        if (SessionView(*session_) != 1) {
            session_->inRender = 0;
            continue;
        }
        DecodeFrame(n, [&](const Picture& p) {
            session_->width = p.width;
            session_->height = p.height;
            // A picture over the session's limits has its size published but is not shown. The
            // return leaves only this callback, so decoding continues.
            if (p.width > session_->maxWidth.load() || p.height > session_->maxHeight.load()) return;
            session_->hasPicture = 1;
            clock_.Pace(session_->speed.load());
            DrawPicture(p);
            SnapshotIfPending(p);
            // Whole seconds since the start of the replay: a stamp of 12500 with a start of 10000
            // gives 2.
            session_->replayPosition = int32_t((desc.attr1 - session_->replayStartStamp.load()) / 1000);

            // Hold and pause keep showing this picture until they end.
            for (;;) {
                // Read anew each round, because other threads change it. Waiting inside the
                // callback keeps the planes of p valid, as nothing else is decoded meanwhile.
                const int mode = session_->playMode.load();
                if (StopRequested() || mode == 0) break;
                if (mode == 1) {
                    // A seek during hold lets one new picture through: wait up to 10 * 100 ms for
                    // the seek to finish, then leave. The mode is still 1, so the next picture is
                    // held in turn.
                    if (session_->seekRequest.load()) {
                        session_->seekRequest = 0;
                        for (int i = 0; i < 10 && session_->seekPending.load() && !StopRequested(); ++i)
                            Sleep(kHoldSleepMs);
                        break;
                    }
                } else if (mode == 2) {
                    // The exchange consumes the request, so one step request releases one picture,
                    // even if the mode stays 2.
                    if (session_->stepRequest.exchange(0)) {
                        clock_.Restart();
                        break;
                    }
                }
                // Snapshots asked for during a hold are served here, and the repeated drawing
                // restores the picture after the window was covered or resized.
                SnapshotIfPending(p);
                DrawPicture(p);
                Sleep(kHoldSleepMs);
                // Leaving mode 2 restarts the clock, so the time spent standing still does not
                // count in the pacing of the next pictures.
                if (session_->playMode.load() != mode && mode == 2) clock_.Restart();
            }
        });
        ReopenIfRequested();
    }
}
