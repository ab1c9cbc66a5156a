#pragma once
// The few Winsock names the system's code keeps, over POSIX sockets.
//
// Sections: handle type and constants / error codes / start-up and handles /
// options with Winsock semantics / event selection (WSAEventSelect family) /
// own addresses
//
// A SOCKET is the POSIX descriptor held in an unsigned int, so that ~0 stays
// the "no socket" value the code compares against.
#include "platform/base/wintypes.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

// ---- handle type and constants ---------------------------------------------------
using SOCKET = unsigned int;
constexpr SOCKET INVALID_SOCKET = ~0u;
constexpr int SOCKET_ERROR = -1;
constexpr int SD_RECEIVE = SHUT_RD;
constexpr int SD_SEND = SHUT_WR;
constexpr int SD_BOTH = SHUT_RDWR;

// ---- error codes ------------------------------------------------------------------
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSANO_DATA = 11004;

namespace kdx::net {
// Winsock code for a POSIX errno value (0 stays 0; unknown values pass through).
int WsaFromErrno(int err);
// Winsock code for a getaddrinfo result.
int WsaFromGai(int gaiErr);
}  // namespace kdx::net

// The last socket error of this thread as a Winsock code. EAGAIN reads as
// WSAEWOULDBLOCK; after an I/O call on a blocking socket with SO_RCVTIMEO or
// SO_SNDTIMEO (where Winsock reports a time-out) use WSAGetLastErrorFor.
int WSAGetLastError();
// Like WSAGetLastError, but EAGAIN on a blocking socket reads as WSAETIMEDOUT,
// which is what Winsock reports when a send or receive time-out expires.
int WSAGetLastErrorFor(SOCKET s);
void WSASetLastError(int wsaError);

// ---- start-up and handles ------------------------------------------------------------
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
};
using LPWSADATA = WSADATA*;
// POSIX sockets need no start-up; kept so that the callers' order stays as written.
int WSAStartup(WORD version, LPWSADATA data);
int WSACleanup();
int closesocket(SOCKET s);

// ---- options with Winsock semantics ----------------------------------------------------
// FIONBIO switches blocking mode (arg nonzero: non-blocking); FIONREAD answers
// the bytes waiting. 0 or SOCKET_ERROR.
int ioctlsocket(SOCKET s, long cmd, unsigned long* arg);

namespace kdx::net {
// SO_SNDTIMEO / SO_RCVTIMEO in milliseconds, as Winsock takes them (0 = no limit).
int SetTimeoutMs(SOCKET s, int optname, DWORD ms);
// Waits at most ms (negative: without limit) for readability or writability:
// >0 ready, 0 time-out, <0 error. Retries on EINTR with the remaining time.
int WaitReadable(SOCKET s, int ms);
int WaitWritable(SOCKET s, int ms);
// True for a socket in non-blocking mode.
bool IsNonBlocking(SOCKET s);
}  // namespace kdx::net

// ---- event selection (WSAEventSelect family) -------------------------------------------
// An event is a manual-reset flag that one wait can watch together with the
// network events of a socket bound to it. Used only by the reactor classes.
struct WsaEventObject;
using WSAEVENT = WsaEventObject*;
inline WSAEVENT const WSA_INVALID_EVENT = nullptr;
constexpr DWORD WSA_MAXIMUM_WAIT_EVENTS = 64;
constexpr DWORD WSA_WAIT_EVENT_0 = 0;
constexpr DWORD WSA_WAIT_TIMEOUT = 0x102;
constexpr DWORD WSA_WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD WSA_INFINITE = 0xFFFFFFFF;

constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;
constexpr int FD_READ_BIT = 0;
constexpr int FD_WRITE_BIT = 1;
constexpr int FD_OOB_BIT = 2;
constexpr int FD_ACCEPT_BIT = 3;
constexpr int FD_CONNECT_BIT = 4;
constexpr int FD_CLOSE_BIT = 5;
constexpr int FD_MAX_EVENTS = 10;

struct WSANETWORKEVENTS {
    long lNetworkEvents;
    int iErrorCode[FD_MAX_EVENTS];
};

WSAEVENT WSACreateEvent();
BOOL WSACloseEvent(WSAEVENT e);
BOOL WSASetEvent(WSAEVENT e);
BOOL WSAResetEvent(WSAEVENT e);
// Binds the socket's network events (mask of FD_*) to e; a mask of 0 unbinds.
// Also switches the socket to non-blocking mode, as Winsock does.
int WSAEventSelect(SOCKET s, WSAEVENT e, long networkEvents);
// Reports and clears the network events recorded for s since the last call;
// resets e when given.
int WSAEnumNetworkEvents(SOCKET s, WSAEVENT e, WSANETWORKEVENTS* out);
// Waits for any of the events (waitAll is not supported and must be FALSE):
// WSA_WAIT_EVENT_0 + index of the first signalled one, WSA_WAIT_TIMEOUT or
// WSA_WAIT_FAILED.
DWORD WSAWaitForMultipleEvents(DWORD count, const WSAEVENT* events, BOOL waitAll, DWORD timeoutMs, BOOL alertable);

// ---- own addresses ------------------------------------------------------------------
namespace kdx::net {
// The machine's own IPv4 addresses from its interfaces (up and not loopback
// first, then loopback ones when includeLoopback), as dotted text.
std::vector<std::string> LocalIPv4Addresses(bool includeLoopback = false);
// True when the dotted text is one of the machine's addresses or a loopback one.
bool IsLocalIPv4(const char* dotted);
}  // namespace kdx::net
