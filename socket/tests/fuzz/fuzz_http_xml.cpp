// Fuzz target: the bounded reply readers of CNQSockwire (HTTP header and body,
// XML document, pattern) over a local stream pair fed with the input.
// Byte 0 picks the reader, byte 1 the buffer size; the rest is the peer's reply.
#include "socket/NQSockwire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!data || size < 2) return 0;
    const int reader = data[0] % 4;
    const int bufSize = 2 + data[1] * 16;
    data += 2;
    size -= 2;
    if (size > 60000) size = 60000;  // what one stream pair buffers without a reader
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    size_t off = 0;
    while (off < size) {
        const ssize_t n = write(fds[1], data + off, size - off);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
    close(fds[1]);
    CNQSockwire s(false);
    s.setSocket(static_cast<unsigned>(fds[0]), nullptr);
    s.SetRecvTimeOut(1000);
    // Exactly bufSize bytes, so that the sanitizer sees any write past the end.
    std::vector<char> buf(static_cast<size_t>(bufSize), 0);
    int got = 0;
    switch (reader) {
    case 0: s.RecvFullHttp(buf.data(), bufSize, got); break;
    case 1: s.RecvFullXML(buf.data(), bufSize, got); break;
    case 2: s.RecvHttpHeader(buf.data(), bufSize, got); break;
    default: s.Recv(buf.data(), bufSize, "\r\nEND\r\n"); break;
    }
    if (got > bufSize) __builtin_trap();
    return 0;
}
