// CSocketThread: the reactor thread over the network events of one socket.
//
// Sections: construction / registration under the gate / thread control / loop
#include "socket/SocketThread.h"

#include <algorithm>

// ---- construction -------------------------------------------------------------------------
CSocketThread::CSocketThread()
    : m_socket(INVALID_SOCKET),
      m_socketEvent(WSA_INVALID_EVENT),
      m_context(nullptr),
      m_handler(nullptr),
      m_events(new WSAEVENT[WSA_MAXIMUM_WAIT_EVENTS]()),
      m_eventCount(0),
      m_stopEvent(WSACreateEvent()),
      m_wakeEvent(WSACreateEvent()),
      m_gateEvent(WSACreateEvent()),
      m_runningStop(nullptr),
      m_thread(nullptr),
      m_threadId(0) {
    // The gate starts open; otherwise the reactor would block on its first pass. These events stay
    // set until they are reset by hand.
    WSASetEvent(m_gateEvent);
    // Slots 0 and 1 are fixed, and the loop relies on their numbers: 0 ends the thread, 1 starts a
    // new pass. The socket's event follows from slot 2.
    m_events[0] = m_stopEvent;
    m_events[1] = m_wakeEvent;
    m_eventCount = 2;
}

CSocketThread::~CSocketThread() {
    ClearSoket();
    CheckCloseThread_i();  // a thread ended from inside a handler still needs joining
    ReleaseRetired();
    if (m_socketEvent) WSACloseEvent(m_socketEvent);
    WSACloseEvent(m_stopEvent);
    WSACloseEvent(m_wakeEvent);
    WSACloseEvent(m_gateEvent);
    delete[] m_events;
}

// ---- registration under the gate -------------------------------------------------------------
// The reactor waits for the gate before each wait, and a change wakes it, so the
// event array never changes under a running wait.
void CSocketThread::EnterGate() {
    // The lock stays held until LeaveGate(), so each path after EnterGate() must reach that call.
    // It is not recursive: ReleaseRetired() cannot be called in between. Resetting the gate stops
    // the reactor before its next wait, and the wake event ends the wait it is in.
    m_arrayLock.lock();
    WSAResetEvent(m_gateEvent);
    WSASetEvent(m_wakeEvent);
}

void CSocketThread::LeaveGate() {
    // Without this reset the wake event would stay set and end every later wait at once, leaving
    // the reactor spinning.
    WSAResetEvent(m_wakeEvent);
    WSASetEvent(m_gateEvent);
    m_arrayLock.unlock();
}

int CSocketThread::BeginThread(unsigned socket, void* context, ISockHandler* handler, long events) {
    EnterGate();
    WSAEVENT e = WSACreateEvent();
    // The new event is made and tied to the socket before the stored registration is touched, so a
    // failure returns -1 with the members unchanged.
    if (!e || WSAEventSelect(socket, e, events) != 0) {
        if (e) WSACloseEvent(e);
        LeaveGate();
        return -1;
    }
    if (m_socketEvent) {
        auto end = m_events + m_eventCount;
        auto it = std::find(m_events + 2, end, m_socketEvent);
        if (it != end) {
            // Closes the gap, so the entries in use stay contiguous from slot 0. The count drops
            // to 2 here and is 3 again once the new event is added.
            std::copy(it + 1, end, it);
            --m_eventCount;
        }
        // The reactor may still be inside a wait on it: closed once it stopped.
        m_retired.push_back(m_socketEvent);
    }
    m_socket = socket;
    m_socketEvent = e;
    m_context = context;
    m_handler = handler;
    if (m_eventCount < WSA_MAXIMUM_WAIT_EVENTS) m_events[m_eventCount++] = e;
    // The new thread may start at once, but its first step takes the array lock and so waits for
    // LeaveGate() below.
    CheckCreateThread_i();
    LeaveGate();
    return 0;
}

int CSocketThread::ClearSoket() {
    // A handler may call this from the reactor thread itself, which cannot join itself. That case
    // is settled with the stop flag further down.
    const bool onReactor = m_thread && std::this_thread::get_id() == m_thread->get_id();
    EnterGate();
    m_eventCount = 2;
    for (auto* l : {&m_readList, &m_writeList, &m_acceptList, &m_closeList})
        for (auto& entry : *l) entry.active = false;
    for (auto& entry : m_connectList) entry.active = false;
    if (m_socketEvent) {
        if (m_socket != INVALID_SOCKET) WSAEventSelect(m_socket, nullptr, 0);
        m_retired.push_back(m_socketEvent);
        m_socketEvent = WSA_INVALID_EVENT;
    }
    m_socket = INVALID_SOCKET;
    m_handler = nullptr;
    if (onReactor) {
        // The loop ends once the running handler returns. The retired events stay open until a
        // later ReleaseRetired(), since the thread is still alive.
        if (m_runningStop) *m_runningStop = true;
        LeaveGate();
        return 0;
    }
    // The gate must be left before the join: the reactor takes the same lock on its way out, and
    // holding it here would leave both threads waiting for each other.
    LeaveGate();
    CheckCloseThread_i();
    ReleaseRetired();
    return 0;
}

// Call this after the reactor has been joined; closing an event that it still waits on is not
// allowed.
void CSocketThread::ReleaseRetired() {
    std::lock_guard<std::mutex> g(m_arrayLock);
    for (WSAEVENT e : m_retired) WSACloseEvent(e);
    m_retired.clear();
}

// Switches off what is already queued for this socket, and of the connect results the first active
// one. The event stays registered, so later network events are still delivered.
int CSocketThread::RemoveSoket(unsigned socket) {
    EnterGate();
    if (socket == m_socket) {
        for (auto* l : {&m_readList, &m_writeList, &m_acceptList, &m_closeList})
            for (auto& entry : *l) entry.active = false;
        for (auto& entry : m_connectList)
            if (entry.active) {
                entry.active = false;
                break;
            }
    }
    LeaveGate();
    return 0;
}

// ---- thread control ----------------------------------------------------------------------------
void CSocketThread::CheckCreateThread_i() {
    if (m_thread) {
        // A thread that left its loop by itself still has to be joined and deleted before its
        // pointer can be replaced.
        if (!m_threadDone) return;  // one runs already
        if (std::this_thread::get_id() == m_thread->get_id()) return;
        m_thread->join();
        delete m_thread;
        m_thread = nullptr;
    }
    // Still set from the last CheckCloseThread_i(); a new thread would otherwise end on its first
    // wait.
    WSAResetEvent(m_stopEvent);
    // Cleared before the thread starts, so that a quick end of the thread is not overwritten.
    m_threadDone = false;
    m_thread = new std::thread([this] { __ThreadProc(this); });
    // A hash of the C++ thread id, not the number the system uses for the thread.
    m_threadId = static_cast<unsigned long>(std::hash<std::thread::id>{}(m_thread->get_id()));
}

void CSocketThread::CheckCloseThread_i() {
    if (!m_thread) return;
    if (std::this_thread::get_id() == m_thread->get_id()) {
        if (m_runningStop) *m_runningStop = true;
        return;
    }
    // The reactor may be held at the gate, where it does not look at the stop event. Opening the
    // gate first lets it get as far as the wait that does.
    WSASetEvent(m_gateEvent);
    WSASetEvent(m_stopEvent);
    m_thread->join();
    delete m_thread;
    m_thread = nullptr;
    m_threadId = 0;
}

unsigned CSocketThread::__ThreadProc(void* self) {
    auto* t = static_cast<CSocketThread*>(self);
    t->HandleThreadProc();
    // Set after any end of the loop, failed waits included, so that the next BeginThread() starts
    // a fresh thread.
    t->m_threadDone = true;
    return 0;
}

// ---- loop -----------------------------------------------------------------------------------------
unsigned CSocketThread::HandleThreadProc() {
    volatile bool stop = false;
    {
        std::lock_guard<std::mutex> g(m_arrayLock);
        m_readList.clear();
        m_writeList.clear();
        m_acceptList.clear();
        m_closeList.clear();
        m_connectList.clear();
        // Publishes the address of a local variable, which lets a handler stop this loop through
        // ClearSoket(). Unpublish withdraws it on every return, before the variable is gone.
        m_runningStop = &stop;
    }
    struct Unpublish {
        CSocketThread* t;
        ~Unpublish() {
            std::lock_guard<std::mutex> g(t->m_arrayLock);
            t->m_runningStop = nullptr;
        }
    } unpublish{this};

    WSAEVENT waitSet[WSA_MAXIMUM_WAIT_EVENTS];
    for (;;) {
        if (WSAWaitForMultipleEvents(1, &m_gateEvent, FALSE, WSA_INFINITE, FALSE) == WSA_WAIT_FAILED) return -1u;
        DWORD count;
        {
            std::lock_guard<std::mutex> g(m_arrayLock);
            count = m_eventCount;
            // The wait runs on a private copy, so m_events can be changed while the reactor
            // sleeps. A change takes effect on the next pass, after the wake event.
            std::copy(m_events, m_events + count, waitSet);
        }
        const DWORD r = WSAWaitForMultipleEvents(count, waitSet, FALSE, WSA_INFINITE, FALSE);
        if (r == WSA_WAIT_FAILED) return -1u;
        if (r == WSA_WAIT_EVENT_0) return 0;
        if (r == WSA_WAIT_EVENT_0 + 1) continue;
        // Stop and wake are tested again because either may have been set after the wait returned
        // for the socket's event.
        if (WSAWaitForMultipleEvents(1, &m_stopEvent, FALSE, 0, FALSE) == WSA_WAIT_EVENT_0) return 0;
        if (WSAWaitForMultipleEvents(1, &m_wakeEvent, FALSE, 0, FALSE) == WSA_WAIT_EVENT_0) continue;

        ISockHandler* handler;
        void* context;
        unsigned socket;
        {
            std::lock_guard<std::mutex> g(m_arrayLock);
            handler = m_handler;
            context = m_context;
            socket = m_socket;
            for (DWORD i = 2; i < count; ++i) {
                const DWORD w = WSAWaitForMultipleEvents(1, &waitSet[i], FALSE, 0, FALSE);
                if (w == WSA_WAIT_FAILED) return -1u;
                if (w != WSA_WAIT_EVENT_0) continue;
                WSANETWORKEVENTS net{};
                // Besides reading what happened, this call resets the event; without that the next
                // wait would return at once for the same news.
                if (WSAEnumNetworkEvents(socket, waitSet[i], &net) != 0) return -1u;
                if ((net.lNetworkEvents & FD_READ) && !net.iErrorCode[FD_READ_BIT]) m_readList.push_back({true, this});
                if ((net.lNetworkEvents & FD_WRITE) && !net.iErrorCode[FD_WRITE_BIT])
                    m_writeList.push_back({true, this});
                if ((net.lNetworkEvents & FD_CLOSE) && !net.iErrorCode[FD_CLOSE_BIT])
                    m_closeList.push_back({true, this});
                if ((net.lNetworkEvents & FD_ACCEPT) && !net.iErrorCode[FD_ACCEPT_BIT])
                    m_acceptList.push_back({true, this});
                // Queued on failure too, unlike the others: the handler gets ok as 1 when the
                // error code is 0, and as 0 otherwise.
                if (net.lNetworkEvents & FD_CONNECT)
                    m_connectList.push_back({true, this, net.iErrorCode[FD_CONNECT_BIT] == 0 ? 1 : 0});
            }
        }
        // ClearSoket() has emptied the registration in the meantime, so there is nobody to call.
        if (!handler) continue;

        // Deliver list by list; a handler may clear the registration (entries turn
        // inactive) or stop this loop.
        auto deliver = [&](auto& list, auto call) -> bool {
            while (true) {
                bool active;
                typename std::remove_reference_t<decltype(list)>::value_type entry;
                {
                    // The lock covers just the removal of one entry. The handler runs without it,
                    // because calls such as ClearSoket() take the same lock and would block
                    // forever.
                    std::lock_guard<std::mutex> g(m_arrayLock);
                    if (list.empty()) return true;
                    entry = list.front();
                    list.pop_front();
                    active = entry.active;
                }
                if (!active) continue;
                // An exception that left the thread function would end the process, so it is
                // dropped here and the next entry follows.
                try {
                    call(entry);
                } catch (...) {}
                // Checked after each call, so a handler that cleared the registration gets no
                // further calls from this pass.
                if (stop) return false;
            }
        };
        // Input goes before close: when FD_READ and FD_CLOSE arrive together, HandleInput runs
        // first and can take the last data before HandleClose.
        if (!deliver(m_readList, [&](auto&) { handler->HandleInput(context); })) return 0;
        if (!deliver(m_writeList, [&](auto&) { handler->HandleOutput(context); })) return 0;
        if (!deliver(m_acceptList, [&](auto&) { handler->HandleAccept(socket, context); })) return 0;
        if (!deliver(m_closeList, [&](auto&) { handler->HandleClose(context); })) return 0;
        if (!deliver(m_connectList, [&](auto& e) { handler->HandleConnect(context, e.ok); })) return 0;
    }
}
