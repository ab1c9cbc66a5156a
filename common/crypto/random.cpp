#include "common/crypto/random.h"

#include <openssl/rand.h>

#include <climits>

namespace kdx::crypto {

bool RandomBytes(uint8_t* out, size_t len) {
    if (len == 0) return true;
    if (len > size_t(INT_MAX)) return false;
    return RAND_bytes(out, int(len)) == 1;
}

std::string RandomText(size_t len, std::string_view alphabet) {
    const size_t n = alphabet.size();
    if (n == 0 || n > 256) return {};
    // Bytes at or above the largest multiple of n would favour the first
    // characters; they are drawn again.
    const unsigned limit = 256u - 256u % unsigned(n);
    std::string out;
    out.reserve(len);
    uint8_t buf[64];
    while (out.size() < len) {
        if (!RandomBytes(buf, sizeof buf)) return {};
        for (uint8_t b : buf) {
            if (b >= limit) continue;
            out += alphabet[b % n];
            if (out.size() == len) break;
        }
    }
    return out;
}

}  // namespace kdx::crypto
