#pragma once
// MD5 digest (RFC 1321) with the small C interface the device links use.
// MD5 is no protection: it is here because door stations and recorders
// compute their login codes with it.
#include <cstddef>
#include <cstdint>
#include <string>

struct MD5Context {
    uint32_t state[4];
    uint32_t bitCount[2];  // bits hashed, low word first
    uint8_t buffer[64];    // pending partial block
};
static_assert(sizeof(MD5Context) == 88);

// Makes a context ready: the RFC 1321 initial state, everything else zero.
void MD5Init(MD5Context* ctx);
void MD5Update(MD5Context* ctx, const void* data, unsigned len);
// Pads, writes the 16-byte digest and clears the whole context.
void MD5Final(unsigned char digest[16], MD5Context* ctx);
void MD5Transform(MD5Context* ctx, const unsigned char block[64]);
// 32 lowercase hexadecimal digits and a terminator.
void MD5ToHex(const unsigned char digest[16], char out[33]);
// The digest of len bytes as 32 lowercase hexadecimal digits.
std::string MD5Hex(const void* data, size_t len);
