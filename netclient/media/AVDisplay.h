#pragma once
// The video half of a stream session: a thread that takes coded frames from
// the session's video conduit, decodes them with FFmpeg (H.264, H.265, MJPEG),
// paces them to the stream's frame rate, draws them through a renderer into
// the session's window with the overlays, and writes snapshots.
//
// Lifecycle: Attach -> OpenDecoder (false: no video) -> Start (failure:
// CloseDecoder) -> runs until Stop -> destroyed by its source. The decoder is
// reopened in place when the session's reopen request is set.
//
// Threads: the display's own thread runs the decode loops and the overlay;
// the caller's thread calls SetWindow, Refresh and RequestSnapshot. The
// decoder mutex serialises OpenDecoder, CloseDecoder, SetWindow and Refresh;
// the snapshot lock guards the snapshot request; the process-wide codec lock
// guards FFmpeg's open and close.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/thread/JThread.h"
#include "netclient/media/FrameRateControl.h"
#include "platform/base/wintypes.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct ClientSession;
class CIConduit;
class Render;

// One decoded picture in I420 layout.
struct Picture {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int yStride = 0;
    int uvStride = 0;
    int width = 0;
    int height = 0;
};

class CAVDisplay : public JThread {
public:
    // Makes the renderer for a session; the default one tries Direct3D first
    // when the session asks for it, else (and on failure) DirectDraw.
    using RendererFactory = std::unique_ptr<Render> (*)(ClientSession& session);
    // Replaces the factory for every display made afterwards (null: the default).
    static void SetRendererFactory(RendererFactory factory);
    static std::unique_ptr<Render> DefaultRenderer(ClientSession& session);

    CAVDisplay();
    ~CAVDisplay() override;

    void Attach(ClientSession* session);
    bool OpenDecoder();
    void CloseDecoder();
    void SetWindow(HWND window);
    int Refresh();
    // Makes the folders of path and asks for the next picture as a JPEG file.
    int RequestSnapshot(const char* path);
    void Stop();

    // The renderer's overlay callback; data is the session.
    static int DrawOverlay(uintptr_t value, HDC dc, void* data);
    // Whether DrawOverlay would draw anything over the picture now.
    static bool OverlayShows(void* data);

    uint64_t PicturesDecoded() const { return decoded_.load(); }
    uint64_t PicturesDrawn() const { return drawn_.load(); }

protected:
    int Thread() override;

private:
    void DecodeLive();
    void DecodeReplay();
    void StartClock();
    // Sends one frame; calls onPicture for each picture it yields.
    template <typename F>
    void DecodeFrame(uint32_t length, F&& onPicture);
    bool ToPicture(Picture* out);
    void DrawPicture(const Picture& p);
    void WriteSnapshot(const Picture& p);
    void SnapshotIfPending(const Picture& p);
    void ReopenIfRequested();
    bool DecoderReady();

    CIConduit* conduit_ = nullptr;
    ClientSession* session_ = nullptr;
    std::unique_ptr<Render> renderer_;
    std::mutex decoderLock_;
    std::mutex snapshotLock_;
    std::atomic<int> snapshotPending_{0};

    // The frame being decoded: the largest frame a loop takes and FFmpeg's
    // padding behind it. Left uninitialised: only what frames reach is ever
    // touched (a sub stream's frames fill a few pages of it).
    std::unique_ptr<uint8_t[]> input_;
    uint8_t codec_ = 0;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::vector<uint8_t> converted_;  // 4:2:2 / 4:4:4 pictures turned into I420
    Picture last_;
    bool haveLast_ = false;

    CFRCtrl clock_;
    std::atomic<uint64_t> decoded_{0};
    std::atomic<uint64_t> drawn_{0};
};
