#pragma once
// A connection for the readers of RtspText.h that delivers the given bytes in
// pieces of at most piece bytes, then fails as a closed connection does.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "netclient/source/RtspText.h"

namespace netclient {

inline void FeedInPieces(ByteStream& in, const uint8_t* data, size_t size, size_t piece) {
    in.SetSource([data, size, piece, at = size_t(0)](uint8_t* buf, size_t room) mutable {
        if (at >= size) return -1;
        const size_t n = std::min({piece, room, size - at});
        std::memcpy(buf, data + at, n);
        at += n;
        return int(n);
    });
}

}  // namespace netclient
