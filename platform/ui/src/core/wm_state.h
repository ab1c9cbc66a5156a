#pragma once
// Private state of the window manager: classes, windows, thread queues, and the
// few internal calls the source files share.
//
// Locking: WindowManager::mu guards the window tree, the classes and the queue
// table; ThreadQueue::mu guards one queue. A thread never takes a queue lock
// while it holds the tree lock, and no window procedure runs under either.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <cairo.h>

#include "platform/ui/winuser.h"

namespace kdx::ui {

using Clock = std::chrono::steady_clock;

// Handles of windows in other processes carry this bit (see remote_windows.h).
constexpr uintptr_t kRemoteBit = uintptr_t(1) << 63;
inline uintptr_t HandleValue(HWND h) { return reinterpret_cast<uintptr_t>(h); }
inline HWND MakeHandle(uintptr_t v) { return reinterpret_cast<HWND>(v); }
inline bool IsRemoteHandle(HWND h) { return (HandleValue(h) & kRemoteBit) != 0; }
constexpr uintptr_t kDesktopHandle = 0x10010;

constexpr DWORD kErrorNotSupported = 50;

struct WndClass {
    std::wstring name;
    std::wstring folded;  // the key classes are found by (names compare case-insensitively)
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int clsExtra = 0;
    int wndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSmall = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    LPCWSTR menuName = nullptr;
    int windows = 0;
};

struct ThreadQueue;
struct ScrollBarsState;  // paint/scroll_bars.cpp

// A message sent from another thread, or an internal task that must run on the
// queue's own thread (a peer process asking a window to show itself).
struct SentCall {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::function<void()> task;
    std::shared_ptr<ThreadQueue> sender;  // null for tasks
    std::atomic<bool> abandoned{false};   // the sender timed out
    // Guarded by sender->mu.
    LRESULT result = 0;
    bool done = false;
    bool delivered = false;
};

// Owned cairo objects: one reference each, released with the holder.
struct RegionDeleter {
    void operator()(cairo_region_t* r) const { cairo_region_destroy(r); }
};
using RegionPtr = std::unique_ptr<cairo_region_t, RegionDeleter>;
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Hardware input waiting for its thread: the thread turns it into messages
// when it looks at its queue (hit tests and activation need its windows).
struct RawInput {
    // Placed: the desktop moved `window` (a window manager's move) to `pt`.
    enum class Kind { Move, Button, Wheel, Key, Char, Placed } kind = Kind::Move;
    POINT pt{};             // screen coordinates (mouse; Placed: the window's corner)
    HWND window = nullptr;  // Placed
    int button = 0;         // 0 left, 1 right, 2 middle
    bool down = false;
    int delta = 0;         // wheel
    UINT vk = 0;           // key
    wchar_t ch = 0;        // Char; for Key: the character TranslateMessage makes
    bool autoChar = true;  // Key: derive the character from the key and shift state
    DWORD time = 0;
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    Clock::duration interval{};
    TIMERPROC proc = nullptr;
    Clock::time_point due{};
    bool signaled = false;
};

// What a thread waits on once it has windows other processes post to: its
// process's socket beside its own wake-up, so that a datagram for it wakes it
// directly instead of the receiving thread, which would queue it and wake
// this one. Set up by the thread itself on its first such wait.
struct QueueWaitFds {
    int epoll = -1;
    int wake = -1;             // eventfd
    bool unavailable = false;  // the set-up failed: the thread waits on its condition
    QueueWaitFds() = default;
    QueueWaitFds(const QueueWaitFds&) = delete;
    QueueWaitFds& operator=(const QueueWaitFds&) = delete;
    ~QueueWaitFds();
    void Wake() const;
};

struct ThreadQueue {
    DWORD tid = 0;
    std::mutex mu;
    std::condition_variable cv;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentCall>> sent;
    std::vector<Timer> timers;
    bool quit = false;
    int quitCode = 0;
    bool alive = true;
    uint64_t seq = 0;  // bumped on every change a waiting thread must see
    DWORD lastMessageTime = 0;
    std::deque<RawInput> raw;    // hardware input not yet turned into messages
    std::deque<MSG> input;       // input messages made from it, in order
    HWND hoverWindow = nullptr;  // TrackMouseEvent(TME_HOVER): due time below
    Clock::time_point hoverDue = Clock::time_point::max();
    std::atomic<bool> publishes{false};  // has had a window listed for other processes
    bool socketWait = false;             // waiting on waitFds rather than cv
    QueueWaitFds waitFds;
    void WakeLocked() {
        ++seq;
        if (socketWait)
            waitFds.Wake();
        else
            cv.notify_all();
    }
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WndClass> cls;
    std::shared_ptr<ThreadQueue> queue;
    DWORD tid = 0;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;       // child windows only
    HWND owner = nullptr;        // top-level windows only
    std::vector<HWND> children;  // z-order, topmost first
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    std::wstring text;
    RECT rect{};    // window rectangle in the parent's client coordinates (screen for top-level)
    RECT client{};  // client rectangle in the same coordinates
    RECT normal{};  // restored rectangle while minimised or maximised
    std::vector<uint8_t> extra;
    HICON iconSmall = nullptr;
    HICON iconBig = nullptr;
    bool published = false;         // listed for other processes
    bool restoreMaximized = false;  // minimised from the maximised state
    enum class Stage { Creating, Alive, Destroying, Dead } stage = Stage::Creating;
    // Painting (paint/): the update region in client coordinates, the pending
    // erase and frame paints, the pixels of a top-level window, the window
    // region (window coordinates) and the layered attributes.
    RegionPtr update;
    bool erase = false;
    bool ncDirty = false;
    bool ncActive = false;
    SurfacePtr surface;
    RegionPtr shape;
    HRGN shapeHandle = nullptr;
    BYTE layeredAlpha = 255;
    COLORREF layeredKey = 0;
    DWORD layeredFlags = 0;
    // The system scroll bars (paint/scroll_bars.cpp), made by the first
    // SetScrollInfo-style call; without it WS_H/VSCROLL change nothing here.
    std::shared_ptr<ScrollBarsState> scrollBars;
    bool IsTopLevel() const { return parent == nullptr; }
};
using WindowPtr = std::shared_ptr<Window>;

class WindowManager {
public:
    static WindowManager& Get();

    std::mutex mu;
    std::unordered_map<uintptr_t, WindowPtr> windows;
    std::vector<HWND> topLevel;  // z-order, topmost first
    std::unordered_map<std::wstring, std::shared_ptr<WndClass>> classes;
    std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>> queues;
    uintptr_t nextHandle = 0x10020;
    ATOM nextAtom = 0xC000;
    HWND foreground = nullptr;
    std::unordered_set<uintptr_t> needPaint;  // windows with an update region or a frame to paint

    // Both return null for unknown, dead, remote and desktop handles.
    WindowPtr Find(HWND h);
    WindowPtr FindLocked(HWND h);
    // The same, setting ERROR_INVALID_WINDOW_HANDLE when there is no such window.
    WindowPtr FindOrFail(HWND h);
    WindowPtr FindLockedOrFail(HWND h);
    std::vector<HWND>& SiblingsLocked(const Window& w);
};

// ---- shared internals ---------------------------------------------------------------
std::wstring FoldName(LPCWSTR name);
std::shared_ptr<ThreadQueue> CurrentQueue();
// The queue of a live thread that has one (the caller's own is made on demand).
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId);
// The procedure call of a window owned by the calling thread.
LRESULT CallProc(const WindowPtr& w, UINT msg, WPARAM wParam, LPARAM lParam);
// SendMessageW without its error reporting: the window's own thread or another.
LRESULT Deliver(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// With owner (the queue's own pointer), a post under this thread's
// HoldPostWakes leaves the wake to the hold's end.
bool PostToQueue(ThreadQueue& q, const MSG& msg, const std::shared_ptr<ThreadQueue>* owner = nullptr);
// Runs a task on the queue's thread the next time it looks at its queue.
bool QueueTask(ThreadQueue& q, std::function<void()> task);
void DropWindowTimersAndMessages(ThreadQueue& q, HWND h);
// Messages whose parameters are pointers: they can only be sent.
bool IsSyncOnlyMessage(UINT msg);
// Called by the peer receiver for a message or request from another process.
void DeliverFromPeer(uint32_t window, uint16_t kind, UINT msg, WPARAM wParam, LPARAM lParam);

// Text set through WM_SETTEXT / WM_NCCREATE; keeps the registration of a
// top-level window and the display in step.
void StoreWindowText(HWND h, LPCWSTR text);
std::wstring StoredWindowText(HWND h);
// The client rectangle the default frame leaves inside a window rectangle.
RECT DefaultClientRect(DWORD style, DWORD exStyle, const RECT& window);
// Top-level state changes that other processes and the display must see.
void TopLevelChanged(const WindowPtr& w);

}  // namespace kdx::ui
