/*
 * Computes MD5 digests, in steps or in one call. MD5Init must come first; MD5Update then collects
 * input in the context's 64-byte buffer and passes each full block to MD5Transform, which mixes it
 * into the four state words. MD5Final pads through MD5Update itself, writes the state out and
 * wipes the context, so another digest needs a new MD5Init. MD5Hex runs this whole sequence.
 */
#include "common/crypto/MD5Context.h"

#include <algorithm>
#include <cstring>

#include "common/crypto/codec.h"

namespace {

// c must lie between 1 and 31, since a shift by 32 is undefined; kShift stays within 4 to 23.
inline uint32_t rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// Assembles the word byte by byte, low byte first, so neither the host's byte order nor the
// alignment of p matters.
inline uint32_t load32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void store32(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The row is the round, the column the step modulo 4.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

}  // namespace

void MD5Init(MD5Context* ctx) {
    std::memset(ctx, 0, sizeof(*ctx));
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
}

void MD5Transform(MD5Context* ctx, const unsigned char block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = load32(block + 4 * i);
    uint32_t a = ctx->state[0], b = ctx->state[1], c = ctx->state[2], d = ctx->state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        const int round = i / 16;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            g = i;
            break;
        case 1:
            f = (d & b) | (~d & c);
            // The factors 5, 3 and 7 are odd, so each round reads all 16 words once in its own
            // order. Step 16 gives 81 % 16 = 1.
            g = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
            break;
        }
        // The old d is saved because it becomes the next a; the old a must go into the sum before
        // that happens.
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kT[i] + x[g], kShift[round][i % 4]);
        a = t;
    }
    ctx->state[0] += a;
    ctx->state[1] += b;
    ctx->state[2] += c;
    ctx->state[3] += d;
}

void MD5Update(MD5Context* ctx, const void* data, unsigned len) {
    const unsigned char* in = static_cast<const unsigned char*>(data);
    unsigned have = (ctx->bitCount[0] >> 3) & 63;
    // The shift loses the top three bits of len; they are added to the high word below. A sum
    // smaller than its addend means the low word wrapped, which carries one.
    const uint32_t bits = uint32_t(len) << 3;
    ctx->bitCount[0] += bits;
    if (ctx->bitCount[0] < bits) ctx->bitCount[1]++;
    ctx->bitCount[1] += uint32_t(len) >> 29;
    const unsigned room = 64 - have;
    unsigned i = 0;
    // With 10 bytes pending and 100 new ones, 54 complete the buffer and the last 46 wait at its
    // start. Input shorter than room is only stored.
    if (len >= room) {
        std::memcpy(ctx->buffer + have, in, room);
        MD5Transform(ctx, ctx->buffer);
        for (i = room; i + 63 < len; i += 64) MD5Transform(ctx, in + i);
        have = 0;
    }
    if (len > i) std::memcpy(ctx->buffer + have, in + i, len - i);
}

void MD5Final(unsigned char digest[16], MD5Context* ctx) {
    unsigned char bits[8];
    // The length is saved before padding, because the MD5Update calls below count their own bytes
    // too.
    store32(bits, ctx->bitCount[0]);
    store32(bits + 4, ctx->bitCount[1]);
    const unsigned have = (ctx->bitCount[0] >> 3) & 63;
    // Pads to 56 bytes modulo 64, so the 8 length bytes complete the last block. 55 pending bytes
    // need 1 byte of padding, 56 need 64, which is all of kPad.
    const unsigned padLen = (have < 56) ? (56 - have) : (120 - have);
    static const unsigned char kPad[64] = {0x80};
    MD5Update(ctx, kPad, padLen);
    MD5Update(ctx, bits, 8);
    for (int i = 0; i < 4; ++i) store32(digest + 4 * i, ctx->state[i]);
    std::memset(ctx, 0, sizeof(*ctx));
}

void MD5ToHex(const unsigned char digest[16], char out[33]) {
    const std::string hex = kdx::crypto::HexEncode(digest, 16);
    std::memcpy(out, hex.c_str(), 33);
}

std::string MD5Hex(const void* data, size_t len) {
    MD5Context ctx;
    MD5Init(&ctx);
    // In pieces: the interface counts in unsigned.
    const auto* p = static_cast<const unsigned char*>(data);
    // An empty input skips the loop, so data is not read.
    for (size_t done = 0; done < len;) {
        const unsigned n = static_cast<unsigned>(std::min<size_t>(len - done, 1u << 30));
        MD5Update(&ctx, p + done, n);
        done += n;
    }
    unsigned char digest[16];
    MD5Final(digest, &ctx);
    return kdx::crypto::HexEncode(digest, 16);
}
