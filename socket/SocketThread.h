#pragma once
// CSocketThread: a reactor thread that waits on the network events of one
// registered socket (and its stop and wake events) and calls an ISockHandler.
#include "platform/net/winsock.h"
#include "socket/SocketInterfaces.h"
#include "socket/SockwireExport.h"

#include <atomic>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

class SOCKWIRE_API CSocketThread {
public:
    CSocketThread();
    virtual ~CSocketThread();
    CSocketThread(const CSocketThread&) = delete;
    CSocketThread& operator=(const CSocketThread&) = delete;

    int BeginThread(unsigned socket, void* context, ISockHandler* handler, long events);
    int ClearSoket();
    int RemoveSoket(unsigned socket);
    unsigned long GetThreadID() const { return m_threadId; }

protected:
    void CheckCreateThread_i();
    void CheckCloseThread_i();
    unsigned HandleThreadProc();
    static unsigned __ThreadProc(void* self);

private:
    struct PendingEntry {
        bool active;
        CSocketThread* owner;
    };
    struct ConnectEntry {
        bool active;
        CSocketThread* owner;
        int ok;
    };
    void EnterGate();
    void LeaveGate();
    void ReleaseRetired();

    SOCKET m_socket;
    WSAEVENT m_socketEvent;
    void* m_context;
    ISockHandler* m_handler;
    std::list<PendingEntry> m_readList;
    std::list<PendingEntry> m_writeList;
    std::list<PendingEntry> m_acceptList;
    std::list<PendingEntry> m_closeList;
    std::list<ConnectEntry> m_connectList;
    WSAEVENT* m_events;  // capacity WSA_MAXIMUM_WAIT_EVENTS
    DWORD m_eventCount;
    WSAEVENT m_stopEvent;
    WSAEVENT m_wakeEvent;
    WSAEVENT m_gateEvent;
    volatile bool* m_runningStop;
    std::thread* m_thread;
    unsigned long m_threadId;
    // Added to the original layout: guards the array and lists against the
    // reactor's reads; set when the loop has ended by itself.
    std::mutex m_arrayLock;
    std::atomic<bool> m_threadDone{true};
    std::vector<WSAEVENT> m_retired;  // replaced events, closed once the reactor stopped
};
