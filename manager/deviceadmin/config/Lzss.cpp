/*
 * Packs bytes into literals and position/length pairs over a ring buffer, and unpacks them again.
 * The encoder keeps the strings starting at ring positions in binary search trees, one per first
 * byte. InsertNode adds a position and leaves the longest match met on the way, which Run codes
 * before it slides the ring by that length. Pairs hold absolute ring indexes, so both directions
 * must start from the same fill and the same index, 4078.
 */
#include "manager/deviceadmin/config/Lzss.h"

#include <array>
#include <cstring>
#include <memory>

namespace {

constexpr int kN = 4096;       // window size
constexpr int kF = 18;         // longest match
constexpr int kThreshold = 2;  // a match must be longer than this
// Also a real index: the link arrays have a spare slot here, so a write through an empty link
// touches no node.
constexpr int kNil = kN;       // empty tree link

class Encoder {
public:
    std::vector<uint8_t> Run(std::span<const uint8_t> in);

private:
    void InsertNode(int r);
    void DeleteNode(int p);
    int Next() { return pos_ < in_.size() ? in_[pos_++] : -1; }

    std::span<const uint8_t> in_;
    size_t pos_ = 0;
    // The 17 bytes past the ring repeat its first 17, so a comparison starting near the end needs
    // no wrap.
    std::array<uint8_t, kN + kF - 1> text_{};
    std::array<int, kN + 1> lson_{};
    // Entries 4097 to 4352 are the tree roots, one for each value of the first byte.
    std::array<int, kN + 257> rson_{};
    // kNil here marks a position that is in no tree.
    std::array<int, kN + 1> dad_{};
    int matchPosition_ = 0;
    int matchLength_ = 0;
};

// Walks down from the root for the string's first byte, going right when the new string is
// greater, and records the longest match. cmp starts at 1 because a root holds no string and its
// tree hangs on the right link.
void Encoder::InsertNode(int r) {
    int cmp = 1;
    const uint8_t* key = &text_[r];
    int p = kN + 1 + key[0];
    rson_[r] = lson_[r] = kNil;
    matchLength_ = 0;
    for (;;) {
        if (cmp >= 0) {
            if (rson_[p] != kNil) {
                p = rson_[p];
            } else {
                rson_[p] = r;
                dad_[r] = p;
                return;
            }
        } else {
            if (lson_[p] != kNil) {
                p = lson_[p];
            } else {
                lson_[p] = r;
                dad_[r] = p;
                return;
            }
        }
        int i = 1;
        for (; i < kF; i++) {
            cmp = key[i] - text_[p + i];
            if (cmp != 0) break;
        }
        if (i > matchLength_) {
            matchPosition_ = p;
            matchLength_ = i;
            if (matchLength_ >= kF) break;
        }
    }
    // An equal string: the new position takes the old one's place.
    dad_[r] = dad_[p];
    lson_[r] = lson_[p];
    rson_[r] = rson_[p];
    dad_[lson_[p]] = r;
    dad_[rson_[p]] = r;
    if (rson_[dad_[p]] == p)
        rson_[dad_[p]] = r;
    else
        lson_[dad_[p]] = r;
    // A later DeleteNode on the replaced position now returns at once.
    dad_[p] = kNil;
}

void Encoder::DeleteNode(int p) {
    if (dad_[p] == kNil) return;
    int q;
    if (rson_[p] == kNil) {
        q = lson_[p];
    } else if (lson_[p] == kNil) {
        q = rson_[p];
    } else {
        // With two children, the largest node of the left subtree takes p's place, which keeps the
        // order.
        q = lson_[p];
        if (rson_[q] != kNil) {
            do {
                q = rson_[q];
            } while (rson_[q] != kNil);
            rson_[dad_[q]] = lson_[q];
            dad_[lson_[q]] = dad_[q];
            lson_[q] = lson_[p];
            dad_[lson_[p]] = q;
        }
        rson_[q] = rson_[p];
        dad_[rson_[p]] = q;
    }
    dad_[q] = dad_[p];
    if (rson_[dad_[p]] == p)
        rson_[dad_[p]] = q;
    else
        lson_[dad_[p]] = q;
    dad_[p] = kNil;
}

std::vector<uint8_t> Encoder::Run(std::span<const uint8_t> in) {
    in_ = in;
    std::vector<uint8_t> out;
    for (int i = kN + 1; i <= kN + 256; i++) rson_[i] = kNil;
    for (int i = 0; i < kN; i++) dad_[i] = kNil;

    uint8_t code[17];
    code[0] = 0;
    int codePtr = 1;
    uint8_t mask = 1;
    int s = 0;
    int r = kN - kF;
    for (int i = s; i < r; i++) text_[i] = ' ';
    int len = 0;
    for (int c; len < kF && (c = Next()) != -1; len++) text_[r + len] = static_cast<uint8_t>(c);
    if (len == 0) return out;
    // The blanks before the first byte go in too, so leading spaces can already match; r goes last
    // because its match is the one coded.
    for (int i = 1; i <= kF; i++) InsertNode(r - i);
    InsertNode(r);
    do {
        // Near the end of the input a match can run on into stale bytes.
        if (matchLength_ > len) matchLength_ = len;
        if (matchLength_ <= kThreshold) {
            matchLength_ = 1;
            code[0] |= mask;
            code[codePtr++] = text_[r];
        } else {
            // Position 0xABC with length 5 becomes BC A2: the low eight bits, then the top four
            // bits beside 5 - 3.
            code[codePtr++] = static_cast<uint8_t>(matchPosition_);
            code[codePtr++] = static_cast<uint8_t>(((matchPosition_ >> 4) & 0xF0) | (matchLength_ - (kThreshold + 1)));
        }
        mask = static_cast<uint8_t>(mask << 1);
        if (mask == 0) {
            out.insert(out.end(), code, code + codePtr);
            code[0] = 0;
            codePtr = 1;
            mask = 1;
        }
        // Kept aside because InsertNode overwrites matchLength_.
        const int lastMatchLength = matchLength_;
        int i = 0;
        for (int c; i < lastMatchLength && (c = Next()) != -1; i++) {
            DeleteNode(s);
            text_[s] = static_cast<uint8_t>(c);
            if (s < kF - 1) text_[s + kN] = static_cast<uint8_t>(c);
            s = (s + 1) & (kN - 1);
            r = (r + 1) & (kN - 1);
            InsertNode(r);
        }
        // With the input used up, the lookahead shrinks by one per step until nothing is left to
        // insert.
        while (i++ < lastMatchLength) {
            DeleteNode(s);
            s = (s + 1) & (kN - 1);
            r = (r + 1) & (kN - 1);
            if (--len) InsertNode(r);
        }
    } while (len > 0);
    if (codePtr > 1) out.insert(out.end(), code, code + codePtr);
    return out;
}

}  // namespace

std::vector<uint8_t> LzssEncodeBytes(std::span<const uint8_t> in) {
    auto enc = std::make_unique<Encoder>();
    return enc->Run(in);
}

bool LzssDecodeBytes(std::span<const uint8_t> code, size_t maxOut, std::vector<uint8_t>* out) {
    out->clear();
    std::array<uint8_t, kN> window{};
    std::memset(window.data(), ' ', kN - kF);
    int r = kN - kF;
    size_t at = 0;
    unsigned flags = 0;
    // Each byte enters the ring at once, so a pair may overlap its own output: after one 'a' at
    // 4078, position 4078 with length 5 yields five more.
    auto put = [&](uint8_t c) {
        if (out->size() >= maxOut) return false;
        out->push_back(c);
        window[r] = c;
        r = (r + 1) & (kN - 1);
        return true;
    };
    for (;;) {
        flags >>= 1;
        if ((flags & 0x100) == 0) {
            if (at >= code.size()) break;
            // The high bits count the units: after eight shifts bit 8 is clear and the next flag
            // byte is due.
            flags = code[at++] | 0xFF00u;
        }
        if (flags & 1) {
            if (at >= code.size()) break;
            if (!put(code[at++])) return false;
        } else {
            if (at + 1 >= code.size()) break;
            const int i = code[at] | ((code[at + 1] & 0xF0) << 4);
            const int j = (code[at + 1] & 0x0F) + kThreshold + 1;
            at += 2;
            for (int k = 0; k < j; k++)
                if (!put(window[(i + k) & (kN - 1)])) return false;
        }
    }
    return true;
}

int LzssEncode(FILE* source, FILE* target) {
    std::vector<uint8_t> in;
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, source)) > 0) in.insert(in.end(), buf, buf + got);
    const bool readOk = !std::ferror(source);
    std::fclose(source);
    if (!readOk) return -1;
    const std::vector<uint8_t> code = LzssEncodeBytes(in);
    const long start = std::ftell(target);
    // Covers ftell's -1 as well as a target without the 8 bytes to patch.
    if (start < 8) return -1;
    if (!code.empty() && std::fwrite(code.data(), 1, code.size(), target) != code.size()) return -1;
    uint8_t count[8];
    uint64_t n = code.size();
    // Low byte first: 300 becomes 2C 01 and six zeros.
    for (int b = 0; b < 8; b++) count[b] = static_cast<uint8_t>(n >> (8 * b));
    if (std::fseek(target, start - 8, SEEK_SET) != 0 || std::fwrite(count, 1, 8, target) != 8 ||
        std::fseek(target, 0, SEEK_END) != 0)
        return -1;
    return 0;
}
