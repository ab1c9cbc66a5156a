// CListenSocket: listening or connecting TCP socket with its own reactor.
//
// Sections: construction / ISocket basics / listening and accepting /
// connecting / sending / receiving / ISockHandler forwarding
#include "socket/ListenSocket.h"

#include "socket/SocketIo.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {
// Resolves dotted text or a host name to an IPv4 address: 0 or the Winsock error.
int ResolveIPv4(const char* host, in_addr& out) {
    if (inet_pton(AF_INET, host, &out) == 1) return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int r = getaddrinfo(host, nullptr, &hints, &list);
    // Resolver errors are translated, because callers hand this result on as a Winsock code. An
    // empty list without an error counts as an unknown host, since 0 would claim that out was
    // filled.
    if (r != 0 || !list) return r ? kdx::net::WsaFromGai(r) : WSAHOST_NOT_FOUND;
    // The hints ask for AF_INET alone, so the cast to sockaddr_in holds. The first entry wins and
    // is copied before the list is freed.
    out = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr;
    freeaddrinfo(list);
    return 0;
}

void AddrText(const sockaddr_in& a, char* ip, unsigned short& port) {
    // A null ip means that only the port is wanted; otherwise the buffer needs INET_ADDRSTRLEN
    // bytes. It is emptied first so that a failed conversion leaves an empty string.
    if (ip) {
        ip[0] = 0;
        inet_ntop(AF_INET, &a.sin_addr, ip, INET_ADDRSTRLEN);
    }
    port = ntohs(a.sin_port);
}
}  // namespace

// ---- construction ---------------------------------------------------------------------------
CListenSocket::CListenSocket()
    : m_socket(INVALID_SOCKET),
      m_state(STATE_NONE),
      m_handler(nullptr),
      m_localAddr{},
      m_peerAddr{},
      m_recvEvent(WSACreateEvent()),
      m_peerKnown(false),
      m_reactorStarted(false) {}

CListenSocket::~CListenSocket() {
    Close();
    if (m_recvEvent) WSACloseEvent(m_recvEvent);
}

// ---- ISocket basics ---------------------------------------------------------------------------
int CListenSocket::Create() {
    // An existing socket is kept, so Listen and Connect can call this unconditionally and options
    // set after an earlier Create still apply.
    if (m_socket != INVALID_SOCKET) return 0;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return WSAGetLastError();
    m_socket = static_cast<SOCKET>(fd);
    return 0;
}

int CListenSocket::Close() {
    if (m_socket == INVALID_SOCKET) return 0;
    // The reactor has to let go of the socket before the descriptor is closed; in the other order
    // the system could reuse the number while the reactor still refers to it.
    if (m_state != STATE_NONE && m_reactorStarted) {
        m_reactor.ClearSoket();
        m_reactorStarted = false;
    }
    ::shutdown(static_cast<int>(m_socket), SHUT_RDWR);
    closesocket(m_socket);
    m_socket = INVALID_SOCKET;
    m_state = STATE_NONE;
    m_peerKnown = false;
    return 0;
}

int CListenSocket::GetHostAddr(char* ip, unsigned short& port) {
    socklen_t len = sizeof(m_localAddr);
    // The system is asked each time because Listen stores the address as requested: with port 0
    // only getsockname knows the port really chosen. Without a socket the stored address is
    // reported.
    if (m_socket != INVALID_SOCKET)
        getsockname(static_cast<int>(m_socket), reinterpret_cast<sockaddr*>(&m_localAddr), &len);
    AddrText(m_localAddr, ip, port);
    return 0;
}

int CListenSocket::GetPeerAddr(char* ip, unsigned short& port) {
    // Connect fills the peer address itself, so the lookup mainly serves adopted sockets. A failed
    // lookup is not remembered and is tried again on the next call.
    if (!m_peerKnown && m_socket != INVALID_SOCKET) {
        socklen_t len = sizeof(m_peerAddr);
        if (getpeername(static_cast<int>(m_socket), reinterpret_cast<sockaddr*>(&m_peerAddr), &len) == 0)
            m_peerKnown = true;
    }
    AddrText(m_peerAddr, ip, port);
    return 0;
}

int CListenSocket::SetSockOpt(int level, int name, const char* value, int len) {
    if (setsockopt(static_cast<int>(m_socket), level, name, value, static_cast<socklen_t>(len)) != 0)
        return WSAGetLastError();
    return 0;
}

int CListenSocket::SetSocket(unsigned socket) {
    if (socket == INVALID_SOCKET) return -1;
    // Ownership passes to this object: the socket held so far is closed here, and the new one will
    // be closed by a later Close.
    Close();
    m_socket = socket;
    m_state = STATE_ADOPTED;
    return 0;
}

// ---- listening and accepting ---------------------------------------------------------------------
int CListenSocket::Listen(ITCPHandler* handler, void* context, int backlog, unsigned short port, char* address) {
    // Create returns 0 for a socket that already exists, so the state test is what refuses one
    // that is listening, connected or adopted.
    if (Create() != 0 || m_state != STATE_NONE) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // A null or empty address keeps INADDR_ANY, which listens on every interface.
    if (address && *address) {
        const int r = ResolveIPv4(address, local.sin_addr);
        if (r != 0) return r;
    }
    if (::bind(static_cast<int>(m_socket), reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
        ::listen(static_cast<int>(m_socket), backlog) != 0)
        return WSAGetLastError();
    // Handler and state are set before BeginThread, since the reactor thread may report a
    // connection at once and HandleAccept reads m_handler.
    m_localAddr = local;
    m_handler = handler;
    m_state = STATE_LISTENING;
    m_reactorStarted = true;
    return m_reactor.BeginThread(m_socket, context, this, FD_ACCEPT | FD_CLOSE);
}

int CListenSocket::Accept(ITCPHandler* handler, void* context, IMsgBlockStrategy* strategy) {
    (void)context;
    (void)strategy;
    if (m_socket == INVALID_SOCKET) return -1;
    sockaddr_in peer{};
    socklen_t len = sizeof(peer);
    int fd;
    // Blocks without a time limit until one connection is taken. If another thread takes the
    // pending one first, accept4 reports EAGAIN again and the loop goes back to waiting.
    for (;;) {
        fd = ::accept4(static_cast<int>(m_socket), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (fd >= 0) break;
        if (errno == EINTR) continue;
        // The reactor made the socket non-blocking; an accept waits all the same.
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && kdx::net::WaitReadable(m_socket, -1) > 0) continue;
        return WSAGetLastError();
    }
    // The connection goes to the handler passed to this call, not to the one stored by Listen.
    if (handler) handler->OnAccept(static_cast<unsigned>(fd), &peer);
    return 0;
}

// ---- connecting --------------------------------------------------------------------------------
int CListenSocket::Connect(char* host, unsigned short port, unsigned long timeoutMs) {
    if (Create() != 0) return -1;
    // A connected object reports success without looking at host or port; a new target needs Close
    // first.
    if (m_state == STATE_CONNECTED) return 0;
    if (!host) return -1;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    const int r = ResolveIPv4(host, peer.sin_addr);
    if (r != 0) return r;
    // Non-blocking mode makes connect return at once with EINPROGRESS, so that the wait below sets
    // the time limit. The mode stays on afterwards, which is why Send must cope with a full send
    // buffer.
    unsigned long on = 1;
    ioctlsocket(m_socket, FIONBIO, &on);
    if (::connect(static_cast<int>(m_socket), reinterpret_cast<sockaddr*>(&peer), sizeof(peer)) != 0 &&
        errno != EINPROGRESS)
        return WSAGetLastError();
    if (WSAEventSelect(m_socket, m_recvEvent, FD_READ | FD_CONNECT) != 0) return WSAGetLastError();
    // Zero stands for 5000 ms here, whereas in WaitRecv it means no limit.
    const DWORD wait = timeoutMs ? static_cast<DWORD>(timeoutMs) : 5000;
    const DWORD w = WSAWaitForMultipleEvents(1, &m_recvEvent, FALSE, wait, FALSE);
    if (w == WSA_WAIT_TIMEOUT) return WSAETIMEDOUT;
    if (w != WSA_WAIT_EVENT_0) return WSAGetLastError();
    WSANETWORKEVENTS net{};
    WSAEnumNetworkEvents(m_socket, m_recvEvent, &net);
    // The fired event only says that something happened. The outcome is in iErrorCode: a refused
    // connection also sets FD_CONNECT, but with a nonzero code, which is returned and leaves the
    // state unchanged.
    if (!(net.lNetworkEvents & FD_CONNECT)) return WSAENOTCONN;
    if (net.iErrorCode[FD_CONNECT_BIT] != 0) return net.iErrorCode[FD_CONNECT_BIT];
    m_peerAddr = peer;
    m_peerKnown = true;
    m_state = STATE_CONNECTED;
    return 0;
}

// ---- sending ------------------------------------------------------------------------------------
int CListenSocket::Send(const char* data, int len, unsigned long timeoutMs, int flags) {
    // The result may be smaller than len, as one successful write ends the call; BlockSend is the
    // method that sends the rest.
    if (m_state == STATE_NONE || m_socket == INVALID_SOCKET || !data || len < 0) return -1;
    auto once = [&] {
        return sockwire::io::WriteSome(static_cast<int>(m_socket), nullptr, data, static_cast<size_t>(len), flags);
    };
    int n = once();
    if (n >= 0) return n;
    // Only a full send buffer is worth waiting for, and a zero timeout makes the call a single
    // attempt. After the wait there is exactly one more attempt.
    if (n != sockwire::io::kWantWrite || timeoutMs == 0) return -1;
    // WaitReady takes an int in which -1 means no limit. BlockSend's -1 and anything from
    // 0x7FFFFFFF up become -1, while 3000 stays 3000.
    const int wait =
        timeoutMs == static_cast<unsigned long>(-1) || timeoutMs >= 0x7FFFFFFF ? -1 : static_cast<int>(timeoutMs);
    if (sockwire::io::WaitReady(static_cast<int>(m_socket), true, wait) != sockwire::io::Ready::kReady) return -1;
    n = once();
    return n >= 0 ? n : -1;
}

int CListenSocket::BlockSend(const char* data, int len, int flags) {
    if (m_state == STATE_NONE || m_socket == INVALID_SOCKET || !data || len < 0) return -1;
    int total = 0;
    // If the first Send takes 4096 of 10000 bytes, the next one starts at data + 4096 with 5904
    // left. On failure the result is -1, even though earlier bytes have already been sent.
    while (total < len) {
        const int n = Send(data + total, len - total, static_cast<unsigned long>(-1), flags);
        if (n < 0) return -1;
        total += n;
    }
    return total;
}

// ---- receiving ------------------------------------------------------------------------------------
int CListenSocket::WaitRecv(unsigned long timeoutMs, WSAEVENT extraEvent, WSANETWORKEVENTS& net, bool& extra) {
    extra = false;
    std::memset(&net, 0, sizeof(net));
    // The event is selected anew for each wait because Connect left it on FD_READ | FD_CONNECT,
    // and a close by the peer must end the wait too.
    if (WSAEventSelect(m_socket, m_recvEvent, FD_READ | FD_CLOSE) != 0) return -1;
    WSAEVENT set[2] = {m_recvEvent, extraEvent};
    const DWORD n = extraEvent ? 2 : 1;
    const DWORD w =
        WSAWaitForMultipleEvents(n, set, FALSE, timeoutMs ? static_cast<DWORD>(timeoutMs) : WSA_INFINITE, FALSE);
    // Index 1 is the caller's own event. net stays zeroed in that case, so callers look at extra
    // before they judge net.
    if (w == WSA_WAIT_EVENT_0 + 1) {
        extra = true;
        return 0;
    }
    if (w != WSA_WAIT_EVENT_0) return -1;
    WSAEnumNetworkEvents(m_socket, m_recvEvent, &net);
    return 0;
}

int CListenSocket::Recv(char* buf, unsigned long size, unsigned long timeoutMs) {
    if (m_state == STATE_NONE || m_socket == INVALID_SOCKET || !m_recvEvent || !buf) return -1;
    WSANETWORKEVENTS net;
    bool extra;
    // Closing the event makes every later Recv or BlockRecv fail at its entry test. A timeout has
    // this effect as well as an error.
    auto closeEvent = [this] {
        WSACloseEvent(m_recvEvent);
        m_recvEvent = WSA_INVALID_EVENT;
    };
    if (WaitRecv(timeoutMs, WSA_INVALID_EVENT, net, extra) != 0 || !(net.lNetworkEvents & FD_READ)) {
        closeEvent();
        return -1;
    }
    if (size == 0) {  // as a read of nothing: reported as the end
        closeEvent();
        return 0;
    }
    const int n = sockwire::io::ReadSome(static_cast<int>(m_socket), nullptr, buf, size);
    if (n <= 0) closeEvent();
    return n < 0 ? -1 : n;
}

int CListenSocket::BlockRecv(char* buf, unsigned long size, unsigned long timeoutMs, void* extraEvent) {
    if (m_state == STATE_NONE || m_socket == INVALID_SOCKET || !m_recvEvent || !buf) return -1;
    WSANETWORKEVENTS net;
    bool extra;
    if (WaitRecv(timeoutMs, static_cast<WSAEVENT>(extraEvent), net, extra) != 0) {
        WSACloseEvent(m_recvEvent);
        m_recvEvent = WSA_INVALID_EVENT;
        return -1;
    }
    // Zero has two meanings for the caller: the extra event fired, or the peer closed before size
    // bytes had arrived. A full buffer returns size.
    if (extra) return 0;
    if (!(net.lNetworkEvents & FD_READ)) return -1;  // the peer closed; the event stays
    // timeoutMs covers only the wait for the first data. From here on, 3000 pauses of 10 ms allow
    // about 30 seconds of silence, and any received byte starts that count again.
    unsigned long have = 0;
    int retries = 0;
    while (have < size) {
        const int n = sockwire::io::ReadSome(static_cast<int>(m_socket), nullptr, buf + have, size - have);
        if (n > 0) {
            have += static_cast<unsigned long>(n);
            retries = 0;
            continue;
        }
        if (n == sockwire::io::kClosed) return 0;
        if (n == sockwire::io::kWantRead && ++retries <= 3000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        return -1;
    }
    return static_cast<int>(size);
}

// ---- ISockHandler forwarding ------------------------------------------------------------------------
void CListenSocket::HandleAccept(unsigned socket, void* context) {
    (void)context;
    // Without a handler nobody could own the new descriptor, so the connection is not accepted at
    // all.
    if (!m_handler) return;
    sockaddr_in peer{};
    socklen_t len = sizeof(peer);
    int fd;
    do {
        fd = ::accept4(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // A failed accept is reported too, as INVALID_SOCKET, so the handler must test the value. A
    // valid descriptor is the handler's to close; nothing here keeps it.
    m_handler->OnAccept(fd < 0 ? INVALID_SOCKET : static_cast<unsigned>(fd), &peer);
}

void CListenSocket::HandleConnect(void* context, int ok) {
    // This and the two forwards below drop the event when no handler is set, and only Listen sets
    // one.
    if (m_handler) m_handler->OnConnect(context, ok);
}

void CListenSocket::HandleOutput(void* context) {
    if (m_handler) m_handler->OnOutput(context);
}

void CListenSocket::HandleClose(void* context) {
    if (m_handler) m_handler->OnClose(context);
}
