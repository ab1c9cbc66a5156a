// Login verifier and proof: published vectors, an independent implementation
// (Debian's python3 hashlib/hmac) and the server-side check.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/crypto/codec.h"
#include "common/crypto/scram.h"

using namespace kdx::crypto;

namespace {
// A decoding failure is recorded but does not stop the caller, which goes on with whatever v
// holds.
std::vector<uint8_t> B64(const std::string& s) {
    std::vector<uint8_t> v;
    EXPECT_TRUE(Base64Decode(s, v)) << s;
    return v;
}
std::string Hex(const uint8_t* p, size_t n) { return HexEncode(p, n); }
// The script reaches the shell inside single quotes, so it must not hold one itself; double quotes
// and newlines pass through. If the pipe cannot be opened the result is empty, and trailing line
// ends are stripped so that the output compares directly with a hex text.
std::string RunPython(const std::string& script) {
    std::string cmd = "/usr/bin/python3 -c '" + script + "'";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return {};
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}
}  // namespace

TEST(CryptoPbkdf2, PublishedVectors) {
    struct Case {
        const char* pw;
        const char* salt;
        uint32_t iter;
        size_t len;
        const char* hex;
    };
    // The 64-byte row needs two SHA-256 blocks of 32 bytes, so it also covers the step from one
    // output block to the next, which the 32-byte rows cannot reach.
    const Case cases[] = {
        {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 2, 32, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
        // RFC 7914 section 11
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out(c.len);
        std::string s = c.salt;
        ASSERT_TRUE(
            Pbkdf2Sha256(c.pw, reinterpret_cast<const uint8_t*>(s.data()), s.size(), c.iter, out.data(), out.size()));
        EXPECT_EQ(Hex(out.data(), out.size()), c.hex) << c.pw << " " << c.iter;
    }
    uint8_t o[32];
    EXPECT_FALSE(Pbkdf2Sha256("x", o, 1, 0, o, 32)) << "zero iterations must be refused";
}

// RFC 7677 section 3: user "user", password "pencil".
TEST(CryptoScram, Rfc7677KeyDerivation) {
    auto salt = B64("W22ZaJ0SNY7soEsUEjb6gQ==");
    ScramKeys k;
    // The count of 4096 and the salt must agree with the i= and s= fields of the text signed
    // below.
    ASSERT_TRUE(DeriveScramKeys("pencil", salt.data(), salt.size(), 4096, k));
    const std::string auth =
        "n=user,r=rOprNGfwEbeRWgbNEkqO,"
        "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096,"
        "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0";
    // The proof and the server signature cover the same auth text but use different keys from k,
    // so each is compared with its own expected value.
    Key32 proof = ClientProof(k, auth);
    EXPECT_EQ(Base64Encode(proof.data(), 32), "dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=");
    Key32 sig = ServerSignature(k.serverKey, auth);
    EXPECT_EQ(Base64Encode(sig.data(), 32), "6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=");
}

// The script spells out the whole calculation: PBKDF2 gives the salted password, an HMAC of it
// gives the client key, and the hash of that keys an HMAC over challenge, fixed label and user,
// joined by colons. The proof is the client key XORed with that signature. A change to the label,
// the separators or the field order breaks the match.
TEST(CryptoScram, ProofMatchesPythonImplementation) {
    const std::string salt = "0123456789abcdef";
    std::string mine = MakeLoginProofHex("s3cret pw", reinterpret_cast<const uint8_t*>(salt.data()), salt.size(), 1000,
                                         "AbCdEfGhIjKlMnOpQrStUvWx", "admin");
    // Checked before the comparison because an empty proof would otherwise equal the empty text
    // that RunPython returns when it gets no output.
    ASSERT_EQ(mine.size(), 64u);
    std::string py = RunPython(
        "import hashlib,hmac\n"
        "sp=hashlib.pbkdf2_hmac(\"sha256\",b\"s3cret pw\",b\"0123456789abcdef\",1000)\n"
        "ck=hmac.new(sp,b\"Client Key\",\"sha256\").digest()\n"
        "sk=hashlib.sha256(ck).digest()\n"
        "am=b\"AbCdEfGhIjKlMnOpQrStUvWx:kdx-operator-login1:admin\"\n"
        "sig=hmac.new(sk,am,\"sha256\").digest()\n"
        "print(bytes(a^b for a,b in zip(ck,sig)).hex())");
    EXPECT_EQ(mine, py);
}

// One correct proof is accepted first, so the refusals that follow cannot come from a verifier
// that refuses everything.
TEST(CryptoScram, VerifierAcceptsRightProofOnly) {
    ScramVerifier v;
    ASSERT_TRUE(MakeVerifier("pencil", 2000, v));
    const std::string ch = "QWERTYUIOPasdfghjklzxcv1";
    std::string good = MakeLoginProofHex("pencil", v.salt.data(), v.salt.size(), v.iterations, ch, "op");
    EXPECT_TRUE(VerifyLoginProof(v, ch, "op", good));

    std::string upper = good;
    for (auto& c : upper) c = char(toupper(static_cast<unsigned char>(c)));
    struct Case {
        const char* what;
        std::string ch, user, proof;
    };
    // Rows differ from the accepted call in one respect each. The proof for the empty challenge is
    // made with that same empty challenge, so a mismatch cannot explain its refusal. "Op" shows
    // that the user name is case-sensitive, and the short proof has 63 of the 64 digits.
    const Case bad[] = {
        {"wrong password", ch, "op",
         MakeLoginProofHex("pencil2", v.salt.data(), v.salt.size(), v.iterations, ch, "op")},
        {"other challenge", "QWERTYUIOPasdfghjklzxcv2", "op", good},
        {"other user", ch, "Op", good},
        {"empty challenge", "", "op",
         MakeLoginProofHex("pencil", v.salt.data(), v.salt.size(), v.iterations, "", "op")},
        {"uppercase hex", ch, "op", upper},
        {"short", ch, "op", good.substr(0, 63)},
        {"empty", ch, "op", ""},
    };
    for (const auto& c : bad) EXPECT_FALSE(VerifyLoginProof(v, c.ch, c.user, c.proof)) << c.what;

    // The same verifier against a password given in full.
    const std::string text = EncodeVerifier(v);
    EXPECT_TRUE(PasswordMatchesVerifier(text, "pencil"));
    // The near misses cover case, a trailing blank that must not be trimmed, the empty password
    // and a missing last letter.
    for (const char* wrong : {"Pencil", "pencil ", "", "penci"}) EXPECT_FALSE(PasswordMatchesVerifier(text, wrong));
    EXPECT_FALSE(PasswordMatchesVerifier("pencil", "pencil")) << "a plain text is no verifier";
}

TEST(CryptoScram, VerifierTextRoundTripAndRejects) {
    ScramVerifier v;
    // A count of 1 is accepted here, while the count of 0 further down must be refused.
    ASSERT_TRUE(MakeVerifier("x", 1, v));
    ScramVerifier w;
    ASSERT_TRUE(DecodeVerifier(EncodeVerifier(v), w));
    EXPECT_EQ(w.salt, v.salt);
    EXPECT_EQ(w.iterations, 1u);
    EXPECT_EQ(w.storedKey, v.storedKey);
    EXPECT_EQ(w.serverKey, v.serverKey);
    ScramVerifier v2;
    ASSERT_TRUE(MakeVerifier("x", 1, v2));
    EXPECT_NE(v.salt, v2.salt) << "each verifier has its own salt";

    // The last two rows replace everything up to the first colon with a header whose count is 0 or
    // not a number, leaving the rest of a valid text intact. The row before them loses only its
    // last two characters.
    std::string t = EncodeVerifier(v);
    for (const std::string& s :
         {std::string("plainpassword"), std::string(""), t.substr(0, t.size() - 2),
          "SCRAM-SHA-256$0:" + t.substr(t.find(':') + 1), "SCRAM-SHA-256$x:" + t.substr(t.find(':') + 1)})
        EXPECT_FALSE(DecodeVerifier(s, w)) << s;
}
