#pragma once
// CNQSockwire: one TCP connection, optionally wrapped in TLS, with whole-reply
// readers for HTTP and XML. All TLS sockets of a process share one client
// context made by InitSSL.
//
// Peer verification: a TLS socket verifies the server by default, against the
// system's trusted roots and the host name given to Create. A caller may name a
// CA file instead, pin the SHA-256 fingerprint of the server's certificate, or
// switch verification off explicitly (for example to learn a fingerprint on
// first contact, read back with GetPeerCertSha256).
#include "platform/net/winsock.h"
#include "socket/SockwireExport.h"

#include <cstdio>
#include <string>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

class SOCKWIRE_API CNQSockwire {
public:
    // How a TLS socket checks its peer.
    enum TlsVerifyMode : int {
        TLS_VERIFY_SYSTEM = 0,  // system trusted roots and the host name
        TLS_VERIFY_CAFILE = 1,  // the roots of a CA file and the host name
        TLS_VERIFY_PINNED = 2,  // the leaf certificate's SHA-256 fingerprint only
        TLS_VERIFY_NONE = 3,    // no check (explicit choice of the caller)
    };

    explicit CNQSockwire(bool useTLS = false);
    ~CNQSockwire();
    CNQSockwire(const CNQSockwire&) = delete;
    CNQSockwire& operator=(const CNQSockwire&) = delete;

    static int InitSSL();
    static void CloseSSL();
    static SSL_CTX* m_pSslCtx;

    int Create(const char* host, long port, unsigned long connectMs, unsigned long sendMs, unsigned long recvMs,
               unsigned socket = INVALID_SOCKET);
    int Create(int family, unsigned long connectMs, unsigned long sendMs, unsigned long recvMs,
               unsigned socket = INVALID_SOCKET);
    int Connect();
    int Connect(sockaddr* addr, int len);
    int UnBlockConnect();
    void setSocket(unsigned socket, sockaddr_in* peer);
    int Close();

    int SelectWrite(int ms);
    int SelectRead(int ms);
    int SetSendBuff(int bytes);
    int SetRecvBuff(int bytes);
    int SetSendTimeOut(unsigned long ms);
    int SetRecvTimeOut(unsigned long ms);
    int SetNoBlock(int on);
    int SetNoDelay(int on);
    unsigned getSocket() const { return m_socket; }
    addrinfo* getAddrInfo() const { return m_addrInfo; }
    int GetPeerAddr(char* ip, unsigned short& port);

    int Send(const char* data, int len);
    int SendFull(const char* data, int len, int ms);
    int SendFullFile(FILE* file, int len, int ms);

    int Recv(char* buf, int size, int& got);
    long RecvFull(char* buf, int size);
    long Recv(char* buf, int size, const char* pattern);
    int RecvHttpHeader(char* buf, int size, int& got);
    int RecvFullHttp(char* buf, int size, int& got);
    int RecvFullXML(char* buf, int size, int& got);

    // ---- peer verification (set before Connect) ----
    // Roots from a PEM file instead of the system store; 0 when unreadable.
    int SetTlsCAFile(const char* path);
    // Accepts exactly the certificate with this SHA-256 fingerprint: 64 hex
    // digits, optionally separated by ':'. 0 when the text is not one.
    int SetTlsPinnedSha256(const char* hex);
    // Turns the check off for this socket; never the default.
    void DisableTlsVerify();
    // The name checked against the certificate (default: the host of Create).
    void SetTlsServerName(const char* name);
    int GetTlsVerifyMode() const { return m_tlsVerifyMode; }
    // After a handshake: the peer certificate's SHA-256 fingerprint as 64
    // lowercase hex digits into hex (at least 65 bytes). 0 without one.
    int GetPeerCertSha256(char* hex, int size);
    // A CA file used by every socket that names none itself (null: system store).
    static void SetDefaultTlsCAFile(const char* path);

protected:
    // TLS handshake on the bound TLS object and the peer check; 1/0.
    int TlsHandshake();
    // One read or write on the connection (TLS once the handshake is done,
    // else plain): the count, 0 when the peer closed, -1 on failure.
    // wouldBlock (optional) tells a non-blocking "nothing now" from a failure.
    int IoRead(char* buf, int len, bool* wouldBlock = nullptr);
    int IoWrite(const char* data, int len, bool* wouldBlock = nullptr);
    // Blocking TCP connect to the first listed address (no handshake).
    int BlockingConnect();
    // The plain non-blocking connect with the connect time-out.
    int PlainConnect(sockaddr* addr, int len);
    void FreeTls();

    SOCKET m_socket;
    DWORD m_connectTimeout;
    DWORD m_sendTimeout;
    DWORD m_recvTimeout;
    DWORD m_noBlock;
    DWORD m_noDelay;
    addrinfo* m_addrInfo;
    sockaddr_in m_peerAddr;
    SSL* m_ssl;
    bool m_useTLS;
    // Added to the original layout: TLS state and peer verification.
    bool m_tlsUp;
    int m_tlsVerifyMode;
    std::string m_tlsServerName;
    std::string m_tlsCAFile;
    unsigned char m_tlsPin[32];
};
