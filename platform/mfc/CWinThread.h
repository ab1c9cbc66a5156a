#pragma once
// CWinThread: a thread of the framework. AfxBeginThread starts a worker
// (a function and its argument) or a user-interface thread (a class made
// from its CRuntimeClass, with InitInstance, the message loop of Run and
// ExitInstance). CWinApp is the program's first thread.
//
// m_hThread is a waitable handle (platform/base/kernel.h) that is signalled
// when the thread has ended. With m_bAutoDelete (the default) the object
// and its handle go away when the thread ends: set it FALSE before the
// thread runs (CREATE_SUSPENDED, then ResumeThread) to wait on m_hThread,
// and delete the object afterwards.
//
// Run: the message loop with idle processing. When the queue is empty,
// OnIdle(0) sends WM_IDLEUPDATECMDUI to the main window and its children
// (control bars update their buttons and panes) and OnIdle(1) frees the
// temporary objects of FromHandle. A message for no window goes to the
// thread's message map (ON_THREAD_MESSAGE). The loop ends at WM_QUIT, which
// the framework posts when the main window is destroyed while it runs.
#include "platform/base/kernel.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/ui/winuser.h"

class CWnd;
class CException;

using AFX_THREADPROC = UINT (*)(LPVOID);

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr int THREAD_PRIORITY_LOWEST = -2, THREAD_PRIORITY_BELOW_NORMAL = -1, THREAD_PRIORITY_NORMAL = 0,
              THREAD_PRIORITY_ABOVE_NORMAL = 1, THREAD_PRIORITY_HIGHEST = 2, THREAD_PRIORITY_TIME_CRITICAL = 15,
              THREAD_PRIORITY_IDLE = -15;

class CWinThread : public CCmdTarget {
    DECLARE_DYNCREATE(CWinThread)
public:
    CWinThread();
    CWinThread(AFX_THREADPROC proc, LPVOID param);
    ~CWinThread() override;

    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = TRUE;
    CWnd* m_pMainWnd = nullptr;
    CWnd* m_pActiveWnd = nullptr;
    MSG m_msgCur{};
    operator HANDLE() const { return this ? m_hThread : nullptr; }

    // Starts the thread (held until ResumeThread with CREATE_SUSPENDED).
    BOOL CreateThread(DWORD flags = 0, UINT stackSize = 0, void* security = nullptr);
    // Lets a suspended thread run; the previous suspend count.
    DWORD ResumeThread();
    int GetThreadPriority() const { return priority_; }
    // Kept as the thread's wish; the system scheduler is left alone.
    BOOL SetThreadPriority(int priority) {
        priority_ = priority;
        return TRUE;
    }
    // The main window (a user-interface thread's own, else the application's).
    virtual CWnd* GetMainWnd();

    // ---- user-interface threads ----
    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance();
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* msg);
    // One message from the queue through PreTranslateMessage and dispatch;
    // FALSE at WM_QUIT.
    virtual BOOL PumpMessage();
    // Idle work; TRUE to be called again (count counts up) before waiting.
    virtual BOOL OnIdle(LONG count);
    // FALSE for messages that should not start idle work again (paint,
    // a mouse move that did not move).
    virtual BOOL IsIdleMessage(MSG* msg);
    // A CException* a message handler let escape: WM_CREATE fails (-1),
    // WM_PAINT validates, the error is reported (ReportError). The answer
    // is the message's result.
    virtual LRESULT ProcessWndProcException(CException* e, const MSG* msg);
    // Deletes the object when m_bAutoDelete.
    virtual void Delete();

    // True while Run's loop runs on this object.
    bool IsRunning() const { return running_; }

    AFX_THREADPROC m_pfnThreadProc = nullptr;
    LPVOID m_pThreadParams = nullptr;

protected:
    bool running_ = false;

private:
    friend struct ThreadStart;
    void ThreadMain();
    struct Gate;
    Gate* gate_ = nullptr;
    int priority_ = THREAD_PRIORITY_NORMAL;
    POINT lastMouse_{-1, -1};
    UINT lastMouseMessage_ = 0;
};

// A worker running proc(param).
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                           DWORD flags = 0, void* security = nullptr);
// A user-interface thread of a DYNCREATE class derived from CWinThread.
CWinThread* AfxBeginThread(CRuntimeClass* threadClass, int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                           DWORD flags = 0, void* security = nullptr);
// The calling thread's object: the application on the program's first
// thread, null on threads the framework did not start.
CWinThread* AfxGetThread();
