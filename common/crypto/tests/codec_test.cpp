// The codecs against their RFC vectors and the loose readings older peers need.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/crypto/codec.h"

namespace {
using namespace kdx::crypto;

std::string Text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(Codec, Base64Rfc4648VectorsBothWays) {
    // The RFC's vectors are the prefixes of "foobar".
    const std::string foobar = "foobar";
    // Indexed by prefix length. Lengths 0 to 6 go twice through the three endings: no padding, two
    // '=' and one '='.
    const char* coded[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"};
    for (size_t n = 0; n <= foobar.size(); ++n) {
        EXPECT_EQ(Base64Encode(foobar.data(), n), coded[n]);
        std::vector<uint8_t> out;
        ASSERT_TRUE(Base64Decode(coded[n], out)) << coded[n];
        EXPECT_EQ(Text(out), foobar.substr(0, n));
    }
    // The 16 bits split into 63, 63 and 1110; the last is filled with zeros to 111000 = 56, which
    // is '4'.
    EXPECT_EQ(Base64Encode("\xff\xfe", 2), "//4=");
}

TEST(Codec, Base64StrictRefusesWhatIsNotBase64) {
    // In order: length not a multiple of four, a character after the padding, one character with
    // too few bits for a byte, a character outside the alphabet, padding inside a group, and
    // padding before the last group.
    for (const char* bad : {"Zg=", "Zg=a", "Z===", "Zm9v!A==", "Zm=v", "Zg==Zg=="}) {
        std::vector<uint8_t> out;
        EXPECT_FALSE(Base64Decode(bad, out)) << bad;
    }
}

TEST(Codec, Base64OverAPeersOwnAlphabet) {
    // Has '_' and '-' for values 62 and 63, and letters and digits in reverse order, so a codec
    // that ignored the argument would give another text.
    const std::string own = "zyxwvutsrqponmlkjihgfedcbaZYXWVUTSRQPONMLKJIHGFEDCBA9876543210_-";
    const std::string plain = "door 1 \x01\xff";
    const std::string coded = Base64Encode(plain.data(), plain.size(), own.c_str());
    EXPECT_NE(coded, Base64Encode(plain.data(), plain.size()));
    std::vector<uint8_t> out;
    ASSERT_TRUE(Base64Decode(coded, out, own.c_str()));
    EXPECT_EQ(Text(out), plain);
    EXPECT_FALSE(Base64Decode("//4=", out, own.c_str())) << "'/' is not in it";
}

TEST(Codec, Base64LooseGroupsSkipOrCountUnknownAndStopAtPadding) {
    struct Group {
        std::string bytes;
        int chars;
        bool operator==(const Group&) const = default;
    };
    // Keeps all three bytes of a group, even for a short one, so that the zero fill is checked as
    // well.
    auto read = [](std::string_view text, bool skip) {
        std::vector<Group> groups;
        Base64LooseGroups(text, kBase64Alphabet, skip, [&](const uint8_t b[3], int chars) {
            groups.push_back({std::string(reinterpret_cast<const char*>(b), 3), chars});
            return true;
        });
        return groups;
    };
    using G = std::vector<Group>;
    EXPECT_EQ(read("Zm9v\r\nYmFy", true), (G{{"foo", 4}, {"bar", 4}}));
    EXPECT_EQ(read("Zm9vYg==Zm9v", true), (G{{"foo", 4}, {std::string("b\0\0", 3), 2}})) << "'=' ends the text";
    // 'Y' is 24 and 'm' is 38, so the bits are 011000 100110: 'b', then the leftover 0110 filled
    // to 0x60, the backquote.
    EXPECT_EQ(read("Zm9vYm", true), (G{{"foo", 4}, {std::string("b`\0", 3), 2}})) << "a short last group";
    // 'Z' is 25, '!' counts as 0, '9' is 61 and 'v' is 47, which pack into 0x64, 0x0f and 0x6f.
    // The group still counts four characters.
    EXPECT_EQ(read("Z!9v", false), (G{{std::string("d\x0f\x6f", 3), 4}})) << "unknown read as 0";
    EXPECT_EQ(read("", true), G{});
    int calls = 0;
    // The text holds three groups; the callback returns false on the second, so the third must not
    // arrive.
    Base64LooseGroups("Zm9vYmFyZm9v", kBase64Alphabet, true, [&](const uint8_t*, int) { return ++calls < 2; });
    EXPECT_EQ(calls, 2) << "the reader stops when asked";
}

TEST(Codec, HexBothCasesAndStrictLowercaseReading) {
    const uint8_t bytes[] = {0x00, 0x9a, 0xff};
    EXPECT_EQ(HexEncode(bytes, 3), "009aff");
    EXPECT_EQ(HexEncode(bytes, 3, true), "009AFF");
    std::vector<uint8_t> out;
    ASSERT_TRUE(HexDecodeLower("009aff", out));
    EXPECT_EQ(out, std::vector<uint8_t>(bytes, bytes + 3));
    // Uppercase digits, an odd length, and a character that is no digit.
    for (const char* bad : {"009AFF", "0", "0g"}) EXPECT_FALSE(HexDecodeLower(bad, out)) << bad;
    EXPECT_EQ(HexDigitValue('F'), 15);
    EXPECT_EQ(HexDigitValue('g'), -1);
}

bool KeepLetters(unsigned char c) { return c >= 'a' && c <= 'z'; }

TEST(Codec, PercentEncodingAndDecoding) {
    EXPECT_EQ(PercentEncode("a b/c~d-_.\xe4"), "a%20b%2Fc~d-_.%E4");
    // The default rule would keep both '-' and '1'; they are escaped only because the caller's
    // rule replaces it.
    EXPECT_EQ(PercentEncode("ab-1", KeepLetters), "ab%2D%31");
    EXPECT_EQ(PercentDecode("%41%4a%zz+%4"), "AJ%zz+%4") << "only whole escapes are read";
    // Only a literal '+' becomes a space; the one that comes out of "%2B" must stay a plus.
    EXPECT_EQ(PercentDecode("a+b%2B", true), "a b+");
    // Every byte value once, the zero byte included.
    const std::string all = [] {
        std::string s;
        for (int c = 0; c < 256; ++c) s += char(c);
        return s;
    }();
    EXPECT_EQ(PercentDecode(PercentEncode(all)), all);
}

}  // namespace
