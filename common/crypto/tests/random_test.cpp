/*
 * Draws random texts and checks their length, alphabet and spread, then a one-letter alphabet, an
 * empty one and zero length.
 */
#include <gtest/gtest.h>

#include <map>

#include "common/crypto/random.h"

using namespace kdx::crypto;

TEST(CryptoRandomText, LengthAlphabetAndSpread) {
    std::string a = RandomText(24);
    EXPECT_EQ(a.size(), 24u);
    EXPECT_NE(a, RandomText(24));
    // Every character of a 62-letter alphabet shows up, none outside it.
    std::map<char, int> seen;
    for (char c : RandomText(62 * 200)) {
        ASSERT_NE(kAlnum62.find(c), std::string_view::npos);
        ++seen[c];
    }
    EXPECT_EQ(seen.size(), 62u);
    // With 62 * 200 draws the standard deviation is about 14, so a floor of 80 leaves ample room
    // for chance.
    for (auto& [c, n] : seen) EXPECT_GT(n, 80) << c;  // expected 200
    EXPECT_EQ(RandomText(5, "x"), "xxxxx");
    EXPECT_EQ(RandomText(5, ""), "");
    EXPECT_EQ(RandomText(0), "");
}
