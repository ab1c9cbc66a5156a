#pragma once
// The LZSS code of the configuration export file: a 4096-byte ring window
// pre-filled with spaces, matches of 3 to 18 bytes, flag bytes read least
// significant bit first. The encoder's binary-tree match search is the one
// other installations use, so files written here are byte for byte the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

std::vector<uint8_t> LzssEncodeBytes(std::span<const uint8_t> in);

// Decodes the whole code stream. Fails (returns false) when the output
// would pass maxOut bytes, so a small hostile file cannot fill the disk.
// A stream cut inside a group ends the output where the cut falls.
bool LzssDecodeBytes(std::span<const uint8_t> code, size_t maxOut, std::vector<uint8_t>* out);

// The file form: the caller has written an 8-byte placeholder into target;
// the source is read from its current position to its end, the code follows
// the placeholder, the placeholder gets the code's length, the target is
// left positioned at its end and the source is closed. Returns 0, or -1 on
// an I/O error.
int LzssEncode(FILE* source, FILE* target);
