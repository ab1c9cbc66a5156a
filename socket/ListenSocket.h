/*
 * Wraps one TCP descriptor together with a state, a receive event and a reactor. Listen, Connect
 * or SetSocket moves the object out of STATE_NONE, which the send and receive calls require, and
 * Close takes it back there. While listening, the reactor reports through the ISockHandler
 * methods, which pass events on to the ITCPHandler stored by Listen.
 */
#pragma once
// CListenSocket: a TCP socket that listens (accepting through its own reactor
// thread and an ITCPHandler) or connects, with time-limited sends and receives.
#include "platform/net/winsock.h"
#include "socket/SocketInterfaces.h"
#include "socket/SocketThread.h"
#include "socket/SockwireExport.h"

class SOCKWIRE_API CListenSocket : public ISockHandler, public ISocket {
public:
    CListenSocket();
    ~CListenSocket() override;

    // ISocket
    int Create() override;
    int Close() override;
    int GetHostAddr(char* ip, unsigned short& port) override;
    int GetPeerAddr(char* ip, unsigned short& port) override;
    int SetSockOpt(int level, int name, const char* value, int len) override;
    int SetSocket(unsigned socket) override;
    int Listen(ITCPHandler* handler, void* context, int backlog, unsigned short port, char* address) override;
    int Accept(ITCPHandler* handler, void* context, IMsgBlockStrategy* strategy) override;
    int Connect(char* host, unsigned short port, unsigned long timeoutMs) override;
    int Send(const char* data, int len, unsigned long timeoutMs, int flags) override;
    int BlockSend(const char* data, int len, int flags) override;
    int Recv(char* buf, unsigned long size, unsigned long timeoutMs) override;
    int BlockRecv(char* buf, unsigned long size, unsigned long timeoutMs, void* extraEvent) override;

    // ISockHandler
    void HandleAccept(unsigned socket, void* context) override;
    void HandleConnect(void* context, int ok) override;
    void HandleOutput(void* context) override;
    void HandleClose(void* context) override;

    // STATE_ADOPTED marks a socket handed in through SetSocket, which does not check whether it is
    // connected.
    enum State { STATE_NONE = 0, STATE_LISTENING = 1, STATE_CONNECTED = 2, STATE_ADOPTED = 3 };
    int GetState() const { return m_state; }

private:
    // Waits for the receive event (and extraEvent) and reports which fired.
    int WaitRecv(unsigned long timeoutMs, WSAEVENT extraEvent, WSANETWORKEVENTS& net, bool& extra);

    SOCKET m_socket;
    int m_state;
    ITCPHandler* m_handler;
    sockaddr_in m_localAddr;
    sockaddr_in m_peerAddr;
    CSocketThread m_reactor;
    // Created with the object, not with the socket; failed receives close and invalidate it.
    WSAEVENT m_recvEvent;
    bool m_peerKnown;
    // Set by Listen just before the thread starts, so Close stops the reactor only when there is
    // one.
    bool m_reactorStarted;
};
