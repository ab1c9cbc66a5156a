/*
 * Exercises SecretBox with a key file on disk and with keys given in memory. The file test creates
 * a key, seals with one box and unseals with a second box opened from the same file, then spoils
 * the file's mode and size in turn. The in-memory tests cover altered, malformed and foreign
 * sealed texts, and keys derived from a label.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/crypto/secretbox.h"

using namespace kdx::crypto;
namespace fs = std::filesystem;

namespace {
// mkdtemp writes the final name over the X characters, so the template must be a writable array.
// The destructor removes the directory with all its content, also when an ASSERT leaves the test
// early.
struct TempDir {
    fs::path p;
    TempDir() {
        char t[] = "/tmp/kdx-box-XXXXXX";
        p = mkdtemp(t);
    }
    ~TempDir() { fs::remove_all(p); }
};
}  // namespace

TEST(CryptoSecretBox, KeyFileIsOwnerOnlyAndStable) {
    TempDir d;
    std::string key = (d.p / "secret.key").string();
    auto a = SecretBox::OpenOrCreate(key);
    ASSERT_TRUE(a);
    struct stat st {};
    ASSERT_EQ(stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    std::string sealed = a->Seal("door'pass 1234");
    EXPECT_TRUE(SecretBox::IsSealed(sealed));
    EXPECT_EQ(sealed.find("door"), std::string::npos);
    auto b = SecretBox::OpenOrCreate(key);  // a second start reads the same key
    ASSERT_TRUE(b);
    std::string plain;
    ASSERT_TRUE(b->Unseal(sealed, plain));
    EXPECT_EQ(plain, "door'pass 1234");

    chmod(key.c_str(), 0644);
    EXPECT_FALSE(SecretBox::OpenOrCreate(key)) << "a key others can read is refused";
    // The mode is put back first so that the next refusal can only come from the size, now 33
    // bytes instead of 32.
    chmod(key.c_str(), 0600);
    // The temporary stream closes at the end of this statement, so the extra byte is in the file
    // before it is opened again.
    std::ofstream(key, std::ios::app) << "x";
    EXPECT_FALSE(SecretBox::OpenOrCreate(key)) << "a key of the wrong size is refused";
    EXPECT_FALSE(SecretBox::OpenOrCreate((d.p / "nodir" / "k").string()));
}

TEST(CryptoSecretBox, SealUnsealEdges) {
    std::array<uint8_t, 32> k{};
    k[0] = 1;
    auto box = SecretBox::FromKey(k);
    EXPECT_EQ(box->Seal(""), "");
    std::string s1 = box->Seal("pin"), s2 = box->Seal("pin");
    EXPECT_NE(s1, s2) << "fresh nonce per seal";
    std::string p;
    ASSERT_TRUE(box->Unseal(s1, p));
    EXPECT_EQ(p, "pin");

    std::string tampered = s1;
    // Choosing between A and B guarantees a real change whatever character stood there.
    tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
    k[0] = 2;
    auto other = SecretBox::FromKey(k);
    for (const std::string& bad :
         {tampered, std::string("pin"), std::string("kdx1:"), std::string("kdx1:!!!!"), s1.substr(0, s1.size() - 4)})
        EXPECT_FALSE(box->Unseal(bad, p)) << bad;
    EXPECT_FALSE(other->Unseal(s1, p)) << "another key fails authentication";
}

TEST(CryptoSecretBox, DerivedKeysFollowKeyAndLabel) {
    std::array<uint8_t, 32> k{};
    k[0] = 1;
    auto box = SecretBox::FromKey(k), same = SecretBox::FromKey(k);
    k[0] = 2;
    auto other = SecretBox::FromKey(k);
    EXPECT_EQ(box->DerivedKey("salt"), same->DerivedKey("salt")) << "stable for one key";
    EXPECT_NE(box->DerivedKey("salt"), box->DerivedKey("salt2"));
    EXPECT_NE(box->DerivedKey("salt"), other->DerivedKey("salt"));
    // Rebuilds the key that box was made from, because k has since been changed to start with 2.
    std::array<uint8_t, 32> first{};
    first[0] = 1;
    EXPECT_NE(box->DerivedKey(""), first) << "never the sealing key itself";
}
