/*
 * Lets a test drive the client through a FIFO named by an environment variable. A reader thread
 * cuts the input into lines and posts each as a heap string to the target window, whose thread
 * runs the handler and logs the answer. The other functions serve the verbs: finding shown
 * windows, clicking, and postponing a task until the current command has answered. Starting again
 * while the reader runs only changes the target window.
 */
#include "manager/shell/TestCommands.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <sstream>
#include <thread>

#include "log/log.h"
#include "platform/ui/input_injection.h"
#include "platform/ui/winuser.h"

namespace kdxtest {
namespace {

constexpr size_t kMaxLine = 1024;

// stop and target are atomic because both threads use them while the loop runs. fd needs no such
// care: it is set before the thread starts and closed after it is joined.
struct Reader {
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<HWND> target{nullptr};  // the window that runs the lines: the login's, then the frame
    int fd = -1;
};
Reader& TheReader() {
    static Reader r;
    return r;
}

// The FIFO must be the user's own and writable by nobody else: whoever
// writes to it drives the client as the logged-in operator.
bool PrivateFifo(int fd) {
    // Checks the open descriptor, not the path, so the file examined is the one that will be read.
    // Mode 0600 passes, 0620 does not.
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    return S_ISFIFO(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void ReadLoop(UINT message) {
    Reader& r = TheReader();
    // Lives across reads: a line may arrive in pieces, and one read may bring several lines.
    std::string pending;
    char buf[512];
    bool discarding = false;
    while (!r.stop) {
        pollfd p{r.fd, POLLIN, 0};
        // The 100 ms limit is what lets the loop notice stop while nobody writes.
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = read(r.fd, buf, sizeof buf);
        if (n <= 0) {
            // Every writer closed: wait for the next one without spinning.
            if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] != '\n') {
                // A line of exactly 1024 bytes is kept. The 1025th byte marks it for refusal, and
                // the rest is dropped up to the newline.
                if (pending.size() < kMaxLine)
                    pending.push_back(buf[i]);
                else
                    discarding = true;
                continue;
            }
            if (discarding) {
                WriteLog("Test command refused: line over %zu bytes", kMaxLine);
            } else if (!pending.empty()) {
                auto* line = new std::string(pending);
                // Once posted, the string belongs to the message and RunPostedTestCommand frees
                // it; if posting fails it is freed here.
                if (!::PostMessageW(r.target.load(), message, 0, reinterpret_cast<LPARAM>(line))) delete line;
            }
            pending.clear();
            discarding = false;
        }
    }
}

}  // namespace

std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

std::string RunTestCommand(const std::string& line) {
    std::vector<std::string> words = SplitWords(line);
    if (words.empty()) return "empty";
    const TestCommand handler = FindTestCommand(words[0]);
    if (!handler) return "unknown command";
    // The handler gets the arguments alone: from "verb a b" it sees {"a", "b"}.
    words.erase(words.begin());
    return handler(words);
}

void RunPostedTestCommand(LPARAM posted) {
    // Takes ownership at once, so the string is freed even if a handler throws.
    std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(posted));
    if (!line) return;
    const std::string answer = RunTestCommand(*line);
    WriteLog("Test command %s: %s", line->c_str(), answer.c_str());
}

bool StartTestCommands(HWND target, UINT message, const char* started) {
    const char* path = std::getenv("KDX_MANAGER_TEST_COMMANDS");
    if (!path || !*path) return false;
    Reader& r = TheReader();
    // The running thread keeps the message number from its first start and this call's number is
    // not used, so the new target must handle the same one.
    if (r.thread.joinable()) {
        r.target = target;
        WriteLog("%s", started);
        return true;
    }
    // Opened read-write so that the FIFO never reports end of file between writers.
    const int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || !PrivateFifo(fd)) {
        if (fd >= 0) close(fd);
        WriteLog("Test commands off: %s is not a private FIFO", path);
        return false;
    }
    r.fd = fd;
    r.stop = false;
    r.target = target;
    r.thread = std::thread(ReadLoop, message);
    WriteLog("%s", started);
    return true;
}

void StopTestCommands() {
    Reader& r = TheReader();
    if (!r.thread.joinable()) return;
    r.stop = true;
    // Joined before the close, so the loop cannot poll a descriptor that is closed or already
    // reused.
    r.thread.join();
    close(r.fd);
    r.fd = -1;
}

HWND FindShownControl(int id) {
    struct Search {
        int id;
        HWND found;
        static HWND Below(HWND parent, int id) {
            for (HWND c = ::GetWindow(parent, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
                // A hidden child is skipped with everything below it. Otherwise the search goes
                // depth first, testing a window before its children and those before its next
                // sibling.
                if (!::IsWindowVisible(c)) continue;
                if (::GetDlgCtrlID(c) == id) return c;
                if (HWND deeper = Below(c, id)) return deeper;
            }
            return nullptr;
        }
    } search{id, nullptr};
    ::EnumWindows(
        [](HWND wnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            if (::IsWindowVisible(wnd)) s->found = Search::Below(wnd, s->id);
            return s->found ? FALSE : TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void ClickAtScreen(POINT screen) {
    // Only the user-interface thread runs verbs, so one record of the last click does.
    static std::chrono::steady_clock::time_point last{};
    const auto gap = std::chrono::milliseconds(::GetDoubleClickTime() + 50);
    const auto since = std::chrono::steady_clock::now() - last;
    // With a double-click time of 500 ms the gap is 550 ms, so a click 200 ms after the last one
    // sleeps 350 ms. The calling thread is blocked meanwhile.
    if (since < gap) std::this_thread::sleep_for(gap - since);
    kdx::ui::InjectMouseMove(screen);
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, true, screen);
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, false, screen);
    last = std::chrono::steady_clock::now();
}

void ClickInWindow(HWND window, POINT client) {
    ::ClientToScreen(window, &client);
    ClickAtScreen(client);
}

HWND TopModalDialog() {
    HWND found = nullptr;
    ::EnumWindows(
        [](HWND wnd, LPARAM param) -> BOOL {
            wchar_t cls[32] = {};
            ::GetClassNameW(wnd, cls, 32);
            // A dialog that has opened a modal window of its own is disabled, so the search passes
            // it and finds the one that takes input.
            if (std::wcscmp(cls, L"#32770") != 0 || !::IsWindowVisible(wnd) || !::IsWindowEnabled(wnd)) return TRUE;
            *reinterpret_cast<HWND*>(param) = wnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

namespace {
constexpr UINT kRunTask = WM_APP + 0x5A1;

LRESULT CALLBACK LaterProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunTask) {
        // Frees the task after it has run, which for a modal window means after that window
        // closes.
        std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lParam));
        (*task)();
        return 0;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}
}  // namespace

std::string RunLater(std::function<void()> task) {
    // Made on the first call and kept. A window's messages go to the thread that created it, so
    // that first call must come from the user-interface thread. If creation fails, it is not tried
    // again.
    static HWND window = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = LaterProc;
        wc.lpszClassName = L"KdxTestLater";
        ::RegisterClassW(&wc);
        return ::CreateWindowExW(0, L"KdxTestLater", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    }();
    if (!window) return "no task window";
    auto* posted = new std::function<void()>(std::move(task));
    // On success LaterProc owns the task; on failure it is deleted here.
    if (!::PostMessageW(window, kRunTask, 0, reinterpret_cast<LPARAM>(posted))) {
        delete posted;
        return "no task window";
    }
    return "opening";
}

}  // namespace kdxtest
