// Sections: the thread handle / starting / the message loop / exceptions
#include "platform/mfc/CWinThread.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/mfc/CDC.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CWnd.h"

// Wraps a system thread in an object and gives it a message loop. CreateThread starts a detached
// thread that waits at a gate until ResumeThread opens it; ThreadMain then runs either a plain
// procedure or InitInstance and Run. Run alternates between idle work and pumping messages until
// the queue delivers the quit message. When the thread ends, a thread-local notifier signals the
// handle and deletes the object if it is set to auto-delete. The application object uses the same
// loop but is never started through CreateThread.
IMPLEMENT_DYNCREATE(CWinThread, CCmdTarget)

// ---- the thread handle -----------------------------------------------------------------------------
namespace {
// Signalled once the thread has ended (after the thread's own clean-up).
class ThreadObject : public kdx::KernelObject {
public:
    // Waits on the thread handle read this; it turns true once and stays so.
    bool isSignaled() const override { return ended; }
    bool ended = false;
};

// Set by ThreadMain for threads started here. It stays null on the program's first thread, which
// AfxGetThread recognises by its id instead.
thread_local CWinThread* t_thread = nullptr;

// Lives until the thread's last clean-up: the window layer takes the
// thread's windows with it first, then the handle is signalled and an
// auto-delete object goes.
struct ExitNotifier {
    CWinThread* thread = nullptr;
    HANDLE handle = nullptr;
    ~ExitNotifier() {
        // Still null when ThreadMain did not get to its last lines; then there is nothing to
        // signal or delete.
        if (!thread) return;
        // Read before the signal: a waiter may delete an object it owns as soon as it sees it.
        const bool autoDelete = thread->m_bAutoDelete;
        if (auto* obj = dynamic_cast<ThreadObject*>(kdx::LookupKernelObject(handle)))
            kdx::UpdateSignalState([obj] { obj->ended = true; });
        // Comes after the signal because deleting the object closes the handle that the lookup
        // above needs.
        if (autoDelete) thread->Delete();
    }
};
}  // namespace

// Holds a new thread back until it may run. The flag is read and written under the mutex once the
// thread exists.
struct CWinThread::Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool go = false;
};

CWinThread::CWinThread() = default;
CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param) : m_pfnThreadProc(proc), m_pThreadParams(param) {}

CWinThread::~CWinThread() {
    // The handle lives as long as the object. Code that waits on m_hThread has to clear
    // m_bAutoDelete while the thread is still suspended, or the handle may be closed under it.
    if (m_hThread) ::CloseHandle(m_hThread);
    delete gate_;
}

void CWinThread::Delete() {
    // Does nothing for an object with auto-delete off, such as the application or one its creator
    // keeps.
    if (m_bAutoDelete) delete this;
}

CWinThread* AfxGetThread() {
    if (t_thread) return t_thread;
    CWinApp* app = AfxGetApp();
    return app && app->m_nThreadID == ::GetCurrentThreadId() ? app : nullptr;
}

CWnd* CWinThread::GetMainWnd() {
    // The active window comes before the thread's own main window, and a worker thread without
    // either borrows the application's. The test against this keeps the application from asking
    // itself.
    if (m_pActiveWnd) return m_pActiveWnd;
    if (m_pMainWnd) return m_pMainWnd;
    CWinApp* app = AfxGetApp();
    return app && app != this ? app->m_pMainWnd : nullptr;
}

// ---- starting ------------------------------------------------------------------------------------------
BOOL CWinThread::CreateThread(DWORD flags, UINT, void*) {
    // One object stands for one thread: a second call fails, even after the first thread has
    // ended.
    if (m_hThread) return FALSE;
    m_hThread = kdx::RegisterKernelObject(new ThreadObject);
    if (!m_hThread) return FALSE;
    gate_ = new Gate;
    // Set before the thread exists, so this write needs no lock.
    gate_->go = !(flags & CREATE_SUSPENDED);
    // Detached, so nobody joins it; its end is seen through the handle. The object must outlive
    // the thread, since ThreadMain works on this.
    std::thread([this] { ThreadMain(); }).detach();
    return TRUE;
}

// Returns the former suspend count as the system call does: 1 if the thread was held, 0 if it was
// running already, -1 if it was never created. Suspensions do not nest.
DWORD CWinThread::ResumeThread() {
    if (!gate_) return static_cast<DWORD>(-1);
    std::lock_guard lk(gate_->mu);
    const DWORD before = gate_->go ? 0 : 1;
    gate_->go = true;
    gate_->cv.notify_all();
    return before;
}

void CWinThread::ThreadMain() {
    {
        std::unique_lock lk(gate_->mu);
        // The flag is tested before waiting, so a ResumeThread that came first is not lost, and a
        // stray wake-up does not let the thread through.
        gate_->cv.wait(lk, [this] { return gate_->go; });
    }
    // Set before any of the thread's own code, so that AfxGetThread works from InitInstance on.
    t_thread = this;
    m_nThreadID = ::GetCurrentThreadId();
    // Thread-locals are destroyed in reverse order of construction. Made here, before the thread's
    // own code, the notifier outlives those first used by that code.
    thread_local ExitNotifier notifier;
    // A thread procedure gets neither InitInstance nor ExitInstance. Otherwise Run calls
    // ExitInstance itself when its loop ends, and only a failed InitInstance needs the call here.
    if (m_pfnThreadProc) {
        m_pfnThreadProc(m_pThreadParams);
    } else if (InitInstance()) {
        Run();
    } else {
        ExitInstance();
    }
    // The notifier is armed as the last step, and its destructor does the rest once the thread's
    // function has returned.
    notifier.handle = m_hThread;
    notifier.thread = this;
}

namespace {

// Starts a new thread object suspended, so that its priority is set before
// it runs; deleted when the system thread cannot be made.
CWinThread* StartThread(CWinThread* thread, int priority, UINT stackSize, DWORD flags, void* security) {
    if (!thread->CreateThread(flags | CREATE_SUSPENDED, stackSize, security)) {
        delete thread;
        return nullptr;
    }
    thread->SetThreadPriority(priority);
    // The thread was created suspended whatever the caller asked; it stays so only if the caller
    // passed CREATE_SUSPENDED and will resume it. Once running, an auto-delete object may be gone
    // at any moment.
    if (!(flags & CREATE_SUSPENDED)) thread->ResumeThread();
    return thread;
}

}  // namespace

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority, UINT stackSize, DWORD flags,
                           void* security) {
    if (!proc) return nullptr;
    return StartThread(new CWinThread(proc, param), priority, stackSize, flags, security);
}

CWinThread* AfxBeginThread(CRuntimeClass* threadClass, int priority, UINT stackSize, DWORD flags, void* security) {
    // The class is checked before the object is made, because the cast below is unchecked.
    if (!threadClass || !threadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread))) return nullptr;
    auto* thread = static_cast<CWinThread*>(threadClass->CreateObject());
    if (!thread) return nullptr;
    return StartThread(thread, priority, stackSize, flags, security);
}

// ---- the message loop ---------------------------------------------------------------------------------
int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

int CWinThread::Run() {
    // Read when the main window is destroyed: only a running loop gets a quit message.
    running_ = true;
    bool idle = true;
    LONG idleCount = 0;
    MSG peek;
    for (;;) {
        // Idle work goes on while the queue is empty and OnIdle asks for more, with a rising
        // count. The peek leaves the message in the queue for PumpMessage.
        while (idle && !::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE))
            if (!OnIdle(idleCount++)) idle = false;
        // With idle work used up, PumpMessage blocks until something arrives. The inner loop
        // empties the queue before idle work gets another turn.
        do {
            if (!PumpMessage()) {
                running_ = false;
                return ExitInstance();
            }
            // A message that may have changed something starts idle work over from count 0.
            if (IsIdleMessage(&m_msgCur)) {
                idle = true;
                idleCount = 0;
            }
        } while (::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE));
    }
}

BOOL CWinThread::PumpMessage() {
    // Zero is the quit message and a negative value an error; both end the loop.
    if (::GetMessageW(&m_msgCur, nullptr, 0, 0) <= 0) return FALSE;
    BOOL taken = FALSE;
    try {
        taken = PreTranslateMessage(&m_msgCur);
    } catch (CException* e) {
        ProcessWndProcException(e, &m_msgCur);
        e->Delete();
        // A message whose translation threw counts as taken and is not dispatched as well.
        taken = TRUE;
    }
    if (!taken) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessageW(&m_msgCur);
    }
    return TRUE;
}

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
    if (!msg->hwnd) {
        // A message for the thread itself: its map (ON_THREAD_MESSAGE).
        kdx::mfc::EntryCursor cursor{GetMessageMap(), nullptr};
        if (const AFX_MSGMAP_ENTRY* e = kdx::mfc::FindEntry(cursor, msg->message, 0, 0)) {
            LRESULT result = 0;
            kdx::mfc::MsgCall call{msg->message, msg->wParam, msg->lParam, 0, nullptr, &result};
            // A thread message has no window to go to, so the first matching entry is final and
            // whatever it returns is ignored.
            e->pfn(this, call);
            return TRUE;
        }
        return FALSE;
    }
    // The target window and its parents look first. The main window is asked afterwards only for
    // messages of other top-level windows, so it does not see its own twice.
    if (CWnd::WalkPreTranslateTree(msg)) return TRUE;
    // The main window sees what its other top-level windows get (its keys).
    CWnd* main = GetMainWnd();
    if (main && main->m_hWnd && ::GetAncestor(msg->hwnd, GA_ROOT) != main->m_hWnd &&
        CWnd::FromHandlePermanent(main->m_hWnd) == main)
        return main->PreTranslateMessage(msg);
    return FALSE;
}

BOOL CWinThread::IsIdleMessage(MSG* msg) {
    if (msg->message == WM_PAINT || msg->message == 0x0118 /* the caret's blink timer */) return FALSE;
    if (msg->message == WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE) {
        // The coordinates are signed 16-bit halves: 0xFFFF is -1, not 65535, for a point left of
        // or above the origin.
        const POINT p{static_cast<short>(LOWORD(msg->lParam)), static_cast<short>(HIWORD(msg->lParam))};
        // A mouse message repeated at the same point is no movement and must not start the idle
        // work again.
        if (msg->message == lastMouseMessage_ && p.x == lastMouse_.x && p.y == lastMouse_.y) return FALSE;
        lastMouse_ = p;
        lastMouseMessage_ = msg->message;
    }
    return TRUE;
}

BOOL CWinThread::OnIdle(LONG count) {
    // Count 0 refreshes the command states and returns TRUE to be called again. Count 1 frees the
    // temporary wrappers and returns FALSE, which lets the loop block.
    if (count <= 0) {
        // Command-UI of the main window's bars and of every frame of the thread.
        CWnd* main = m_pMainWnd;
        if (main && main->m_hWnd && main->IsWindowVisible()) {
            main->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
            main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
        }
        CFrameWnd::IdleUpdateFrames(main);
        return TRUE;
    }
    if (count == 1) {
        CDC::DeleteTempMap();
        CGdiObject::DeleteTempMap();
        CMenu::DeleteTempMap();
    }
    return FALSE;
}

// ---- exceptions ---------------------------------------------------------------------------------------
LRESULT CWinThread::ProcessWndProcException(CException* e, const MSG* msg) {
    LRESULT result = 0;
    if (msg && msg->message == WM_CREATE) result = -1;  // the window is not made
    // An unpainted area would bring WM_PAINT straight back and the error report with it, so the
    // whole window is marked as painted.
    if (msg && msg->message == WM_PAINT) ::ValidateRect(msg->hwnd, nullptr);
    // Reports only; the callers delete the exception.
    e->ReportError();
    return result;
}
