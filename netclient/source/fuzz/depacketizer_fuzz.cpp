// Fuzz target: the RTP depacketiser. Byte 0 picks the codec (H.264, H.265,
// JPEG) and the frame buffer's size; then packets, each a 16-bit big-endian
// length and that many bytes. The frame buffer is exactly its size, so any
// write past it is seen.
#include <cstdint>
#include <cstdarg>
#include <vector>

#include "netclient/core/Library.h"
#include "netclient/source/RtpDepacketizer.h"
#include "netclient/source/SdpInfo.h"

namespace netclient {
// The library log is not part of the target.
void NetLog(const char*, ...) {}
}  // namespace netclient

using namespace netclient;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const int kCodecs[] = {kVideoH264, kVideoH265, kVideoMjpeg};
    const int codec = kCodecs[data[0] % 3];
    const size_t capacity = (data[0] & 0x80) ? 2048 : 65536;
    std::vector<uint8_t> frame(capacity);
    RtpDepacketizer d;
    d.SetParameterSets("Z0IAHpWoKA9puAgICBA=", "aM48gA==");
    RtpFrameState st;
    size_t at = 1;
    while (at + 2 <= size) {
        const size_t n = (size_t(data[at]) << 8) | data[at + 1];
        at += 2;
        if (n > size - at) break;
        d.Input(frame.data(), capacity, data + at, n, codec, st);
        if (st.length > capacity) __builtin_trap();
        at += n;
    }
    return 0;
}
