#pragma once
// Byte I/O on a connected socket, plain or through TLS: the one home of the
// read-some, write-all and read-exact loops of the socket library, the
// device-link library and the station simulator. Stateless; the socket may
// be blocking (a would-block then means its own time-out ran out) or not.
//
// Results of one step: n > 0 bytes moved, or one of the codes below. errno
// is left as the failing call set it.
#include <openssl/ssl.h>

#include <cstddef>
#include <cstdint>

#include "socket/SockwireExport.h"

namespace sockwire::io {

inline constexpr int kClosed = 0;      // a read: the peer ended the stream
inline constexpr int kError = -1;      // the connection failed
inline constexpr int kWantRead = -2;   // nothing moved: wait until the socket is readable
inline constexpr int kWantWrite = -3;  // nothing moved: wait until the socket is writable

// One read of at most n bytes from fd, through ssl when it is not null
// (flags are added to the plain recv's, e.g. MSG_DONTWAIT). Interrupted
// calls are repeated. A TLS stream that ends without its close notice counts
// as closed.
SOCKWIRE_API int ReadSome(int fd, SSL* ssl, void* buf, size_t n, int flags = 0);
// One write of at most n bytes (never SIGPIPE on a plain socket; flags are
// added to the plain send's, e.g. MSG_DONTWAIT). 0 for n == 0.
SOCKWIRE_API int WriteSome(int fd, SSL* ssl, const void* data, size_t n, int flags = 0);

enum class Ready { kReady, kTimeout, kWoken, kError };
// Waits until fd is readable (or writable), at most timeoutMs (< 0: no
// limit); with wakeFd >= 0, kWoken when that becomes readable first. A
// socket with an error or a hang-up counts as ready: the next step reports it.
SOCKWIRE_API Ready WaitReady(int fd, bool write, int timeoutMs, int wakeFd = -1);

// How long a writer may wait for its peer to take bytes, so that a peer that
// asks for a large reply and reads it slowly (or not at all) holds the
// writing thread no longer than the reply's size allows: each wait at most
// kWriteStallMs, and all waits together at most a grace of kWriteGraceMs
// plus the time the bytes written would take at kWriteMinRate. The waiting
// allowance is earned by bytes written and never exceeds the grace, so a
// peer that once read fast banks nothing for a later trickle. Kept by the
// caller for one connection (or one reply) across its writes.
inline constexpr int kWriteStallMs = 5000;
inline constexpr int kWriteGraceMs = 10000;
// Lower than the rate asked of request bodies: a reply may be many
// megabytes, and an operator's client behind a slow uplink must still get
// it; the writers that may wait at all are bounded by their callers.
inline constexpr size_t kWriteMinRate = 64000;  // bytes a second

// Asked before a write first waits, left when the write returns: a caller
// bounds how many writers wait at once (per peer, per session). Enter false:
// the write fails without waiting.
class WaitGate {
public:
    virtual bool Enter() = 0;
    virtual void Leave() = 0;

protected:
    ~WaitGate() = default;
};

struct WritePace {
    int64_t allowanceUs = int64_t(kWriteGraceMs) * 1000;
    WaitGate* gate = nullptr;
};

// Every byte at the pace's rule. False on an error, a wait that runs out, or
// a peer below the minimum rate; the connection is then to be closed (part
// of the bytes may have gone).
SOCKWIRE_API bool WriteAll(int fd, SSL* ssl, const void* data, size_t n, WritePace& pace);
// Every byte; each wait for the socket at most waitMs (< 0: no limit), with
// no minimum rate: for a peer that is trusted to read (the station
// simulator's replies). False on an error or when a wait runs out.
SOCKWIRE_API bool WriteAll(int fd, SSL* ssl, const void* data, size_t n, int waitMs);
// Exactly n bytes: n; 0 when the peer closed or the data did not come in
// time (with waitMs 0 nothing is waited for: a would-block, or a blocking
// socket's own time-out, ends the read); kError otherwise.
SOCKWIRE_API int ReadExact(int fd, SSL* ssl, void* buf, size_t n, int waitMs);

}  // namespace sockwire::io
