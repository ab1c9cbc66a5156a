#pragma once
// The abstract interfaces of the event-driven socket framework: ISocket (a
// socket that listens, accepts, connects, sends and receives), ISockHandler
// (what a reactor calls), ITCPHandler (what the user of a CListenSocket
// implements) and IMsgBlockStrategy (a message framing strategy).
#include "platform/net/winsock.h"
#include "socket/SockwireExport.h"

class ITCPHandler;
class IMsgBlockStrategy;

class SOCKWIRE_API ISocket {
public:
    virtual ~ISocket() {}
    virtual int Create() { return 0; }
    virtual int Close() { return 0; }
    virtual int GetHostAddr(char* ip, unsigned short& port) {
        (void)ip;
        (void)port;
        return 0;
    }
    virtual int GetPeerAddr(char* ip, unsigned short& port) {
        (void)ip;
        (void)port;
        return 0;
    }
    virtual int SetSockOpt(int level, int name, const char* value, int len) {
        (void)level;
        (void)name;
        (void)value;
        (void)len;
        return 0;
    }
    virtual int SetSocket(unsigned socket) {
        (void)socket;
        return 0;
    }
    virtual int Listen(ITCPHandler* handler, void* context, int backlog, unsigned short port, char* address) {
        (void)handler;
        (void)context;
        (void)backlog;
        (void)port;
        (void)address;
        return 0;
    }
    virtual int Accept(ITCPHandler* handler, void* context, IMsgBlockStrategy* strategy) {
        (void)handler;
        (void)context;
        (void)strategy;
        return 0;
    }
    virtual int Connect(char* host, unsigned short port, unsigned long timeoutMs) {
        (void)host;
        (void)port;
        (void)timeoutMs;
        return 0;
    }
    virtual int Send(const char* data, int len, unsigned long timeoutMs, int flags) {
        (void)data;
        (void)len;
        (void)timeoutMs;
        (void)flags;
        return 0;
    }
    virtual int BlockSend(const char* data, int len, int flags) {
        (void)data;
        (void)len;
        (void)flags;
        return 0;
    }
    virtual int Recv(char* buf, unsigned long size, unsigned long timeoutMs) {
        (void)buf;
        (void)size;
        (void)timeoutMs;
        return 0;
    }
    virtual int BlockRecv(char* buf, unsigned long size, unsigned long timeoutMs, void* extraEvent) {
        (void)buf;
        (void)size;
        (void)timeoutMs;
        (void)extraEvent;
        return 0;
    }
};

class SOCKWIRE_API ISockHandler {
public:
    virtual ~ISockHandler() {}
    virtual void HandleAccept(unsigned socket, void* context) {
        (void)socket;
        (void)context;
    }
    virtual void HandleConnect(void* context, int ok) {
        (void)context;
        (void)ok;
    }
    virtual void HandleInput(void* context) { (void)context; }
    virtual void HandleOutput(void* context) { (void)context; }
    virtual void HandleClose(void* context) { (void)context; }
};

class SOCKWIRE_API ITCPHandler {
public:
    virtual ~ITCPHandler() {}
    virtual void OnAccept(unsigned socket, sockaddr_in* peer) = 0;
    virtual void OnConnect(void* context, int ok) = 0;
    virtual void OnInput(void* context) = 0;
    virtual void OnOutput(void* context) = 0;
    virtual void OnClose(void* context) = 0;
};

class SOCKWIRE_API IMsgBlockStrategy {
public:
    virtual ~IMsgBlockStrategy() {}
    // Given the bytes received so far, the size of the first whole message in
    // them, 0 when it is not complete, negative when they cannot be framed.
    virtual int GetBlockSize(const char* data, int len) = 0;
};
