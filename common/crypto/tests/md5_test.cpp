// MD5 against the RFC 1321 test suite, incremental updates and the clearing
// done by MD5Final.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/crypto/MD5Context.h"

namespace {

// Feeds s in pieces of at most chunk bytes, the last one cut to what is left; an empty s makes no
// update call at all. The hex buffer holds 32 digits and the terminator.
std::string Md5Hex(const std::string& s, size_t chunk) {
    MD5Context ctx;
    MD5Init(&ctx);
    for (size_t i = 0; i < s.size(); i += chunk) MD5Update(&ctx, s.data() + i, unsigned(std::min(chunk, s.size() - i)));
    unsigned char d[16];
    MD5Final(d, &ctx);
    char hex[33];
    MD5ToHex(d, hex);
    return hex;
}

TEST(MD5, Rfc1321VectorsWholeAndInPieces) {
    struct Case {
        const char* in;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        // MD5 works on 64-byte blocks: pieces of 7 straddle the block edge, 64 fills a block
        // exactly, and 1000 takes every vector whole.
        for (size_t chunk : {size_t(1), size_t(7), size_t(64), size_t(1000)})
            EXPECT_EQ(Md5Hex(c.in, chunk), c.hex) << c.in << " chunk " << chunk;
        EXPECT_EQ(MD5Hex(c.in, std::strlen(c.in)), c.hex) << c.in;
    }
}

TEST(MD5, EmptyUpdateChangesNothingAndFinalClears) {
    MD5Context a, b;
    MD5Init(&a);
    MD5Update(&a, "abc", 3);
    // A snapshot of the context after "abc"; comparing all its bytes shows that an empty update
    // touches neither the count nor the buffer.
    b = a;
    MD5Update(&a, "", 0);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    unsigned char d[16];
    MD5Final(d, &a);
    MD5Context zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&a, &zero, sizeof a), 0);
}

TEST(MD5, LongInputCarriesBitCount) {
    // 64 MiB of zeros would be slow; 600,000 bytes cross many blocks.
    std::string s(600000, 'x');
    // 4096 does not divide 600,000, so the last piece is a short one of 1,984 bytes.
    EXPECT_EQ(Md5Hex(s, 4096), Md5Hex(s, 600000));
    MD5Context ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, s.data(), unsigned(s.size()));
    // Read before any MD5Final, which would clear it. 4,800,000 bits fit in the low 32-bit word.
    EXPECT_EQ(ctx.bitCount[0], 600000u * 8);
}

}  // namespace
