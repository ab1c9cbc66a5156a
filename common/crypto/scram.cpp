/*
 * Turns a password into SCRAM-SHA-256 keys, keeps the part a server needs as verifier text, and
 * makes and checks login proofs with it. DeriveScramKeys is the common root: enrolment, the
 * client's proof and the full-password check all go through it with the same salt and iteration
 * count, or their keys would not agree. Client and server each build the signed message with
 * LoginAuthMessage, so a change there must reach both sides together. The functions share no
 * state; results go out by value or through out parameters.
 */
#include "common/crypto/scram.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <charconv>
#include <vector>

#include "common/crypto/codec.h"
#include "common/crypto/random.h"

namespace kdx::crypto {
Key32 HmacSha256(const uint8_t* key, size_t keyLen, std::string_view msg) {
    Key32 out{};
    unsigned int len = 0;
    HMAC(EVP_sha256(), key, int(keyLen), reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), out.data(),
         &len);
    return out;
}

namespace {
constexpr std::string_view kVerifierTag = "SCRAM-SHA-256$";

Key32 Hmac(const uint8_t* key, size_t keyLen, std::string_view msg) { return HmacSha256(key, keyLen, msg); }

Key32 Sha256(const uint8_t* data, size_t len) {
    Key32 out{};
    SHA256(data, len, out.data());
    return out;
}

// The length check comes before the copy, so a field of another size can't overrun the array, and
// out is untouched on failure. A 16-byte salt, for example, must arrive as 24 base64 characters.
template <size_t N>
bool DecodeFixed(std::string_view b64, std::array<uint8_t, N>& out) {
    std::vector<uint8_t> bytes;
    if (!Base64Decode(b64, bytes) || bytes.size() != N) return false;
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return true;
}
}  // namespace

bool ConstantTimeEqual(const uint8_t* a, const uint8_t* b, size_t len) { return CRYPTO_memcmp(a, b, len) == 0; }

bool Pbkdf2Sha256(std::string_view password, const uint8_t* salt, size_t saltLen, uint32_t iterations, uint8_t* out,
                  size_t outLen) {
    // The upper bound is the largest int, the type in which OpenSSL takes the count; a larger
    // value would turn negative in the cast.
    if (iterations == 0 || iterations > 0x7fffffffu) return false;
    return PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt, int(saltLen), int(iterations), EVP_sha256(),
                             int(outLen), out) == 1;
}

bool DeriveScramKeys(std::string_view password, const uint8_t* salt, size_t saltLen, uint32_t iterations,
                     ScramKeys& out) {
    if (!Pbkdf2Sha256(password, salt, saltLen, iterations, out.saltedPassword.data(), 32)) return false;
    out.clientKey = Hmac(out.saltedPassword.data(), 32, "Client Key");
    // Hashing is one-way: whoever holds StoredKey can check a ClientKey but can't compute it.
    out.storedKey = Sha256(out.clientKey.data(), 32);
    out.serverKey = Hmac(out.saltedPassword.data(), 32, "Server Key");
    return true;
}

bool MakeVerifier(std::string_view password, uint32_t iterations, ScramVerifier& out) {
    // Filled in a local first, so that a failure leaves the caller's verifier as it was.
    ScramVerifier v;
    if (!RandomBytes(v.salt.data(), v.salt.size())) return false;
    ScramKeys keys;
    if (!DeriveScramKeys(password, v.salt.data(), v.salt.size(), iterations, keys)) return false;
    v.iterations = iterations;
    v.storedKey = keys.storedKey;
    v.serverKey = keys.serverKey;
    // ClientKey, or the salted password it comes from, is enough to make proofs without the
    // password, so neither outlives this call.
    OPENSSL_cleanse(keys.saltedPassword.data(), 32);
    OPENSSL_cleanse(keys.clientKey.data(), 32);
    out = v;
    return true;
}

std::string EncodeVerifier(const ScramVerifier& v) {
    std::string s(kVerifierTag);
    s += std::to_string(v.iterations);
    s += ':';
    s += Base64Encode(v.salt.data(), v.salt.size());
    s += '$';
    s += Base64Encode(v.storedKey.data(), 32);
    s += ':';
    s += Base64Encode(v.serverKey.data(), 32);
    return s;
}

bool DecodeVerifier(std::string_view text, ScramVerifier& out) {
    if (text.substr(0, kVerifierTag.size()) != kVerifierTag) return false;
    text.remove_prefix(kVerifierTag.size());
    size_t colon = text.find(':');
    size_t dollar = text.find('$');
    // Neither separator occurs in the standard base64 alphabet, so the first ':' and the first '$'
    // after the tag are the real ones.
    if (colon == std::string_view::npos || dollar == std::string_view::npos || dollar < colon) return false;
    uint32_t iter = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + colon, iter);
    // The number must fill the whole field: "600000x" stops early, an empty field has no digits,
    // and a value over 32 bits is out of range.
    if (ec != std::errc() || p != text.data() + colon || iter == 0) return false;
    std::string_view rest = text.substr(dollar + 1);
    size_t colon2 = rest.find(':');
    if (colon2 == std::string_view::npos) return false;
    ScramVerifier v;
    v.iterations = iter;
    // With "600000:" and a 24-character salt, colon is 6 and dollar is 31, so the salt slice
    // starts at 7 and is 31 - 6 - 1 = 24 long.
    if (!DecodeFixed(text.substr(colon + 1, dollar - colon - 1), v.salt) ||
        !DecodeFixed(rest.substr(0, colon2), v.storedKey) || !DecodeFixed(rest.substr(colon2 + 1), v.serverKey))
        return false;
    out = v;
    return true;
}

std::string LoginAuthMessage(std::string_view challenge, std::string_view user) {
    std::string m(challenge);
    m += ':';
    m += kLoginText;
    m += ':';
    m += user;
    return m;
}

Key32 ClientProof(const ScramKeys& keys, std::string_view authMessage) {
    Key32 sig = Hmac(keys.storedKey.data(), 32, authMessage);
    // The signature masks ClientKey; XOR with the same signature takes the mask off again, which
    // is how VerifyLoginProof gets it back.
    for (size_t i = 0; i < 32; ++i) sig[i] ^= keys.clientKey[i];
    return sig;
}

Key32 ServerSignature(const Key32& serverKey, std::string_view authMessage) {
    return Hmac(serverKey.data(), 32, authMessage);
}

std::string MakeLoginProofHex(std::string_view password, const uint8_t* salt, size_t saltLen, uint32_t iterations,
                              std::string_view challenge, std::string_view user) {
    ScramKeys keys;
    if (!DeriveScramKeys(password, salt, saltLen, iterations, keys)) return {};
    Key32 proof = ClientProof(keys, LoginAuthMessage(challenge, user));
    OPENSSL_cleanse(keys.saltedPassword.data(), 32);
    OPENSSL_cleanse(keys.clientKey.data(), 32);
    return HexEncode(proof.data(), proof.size());
}

bool VerifyLoginProof(const ScramVerifier& v, std::string_view challenge, std::string_view user,
                      std::string_view proofHex) {
    // 64 digits decode to exactly 32 bytes, which keeps proof[i] in range in the loop below.
    if (challenge.empty() || proofHex.size() != 64) return false;
    std::vector<uint8_t> proof;
    if (!HexDecodeLower(proofHex, proof)) return false;
    Key32 clientKey = Hmac(v.storedKey.data(), 32, LoginAuthMessage(challenge, user));
    for (size_t i = 0; i < 32; ++i) clientKey[i] ^= proof[i];
    Key32 stored = Sha256(clientKey.data(), 32);
    // The recovered ClientKey would answer later challenges too, so it is wiped as soon as it is
    // hashed.
    OPENSSL_cleanse(clientKey.data(), 32);
    return ConstantTimeEqual(stored.data(), v.storedKey.data(), 32);
}

bool PasswordMatchesVerifier(std::string_view verifierText, std::string_view password) {
    ScramVerifier v;
    ScramKeys k;
    // The order matters: the derivation needs the salt and iteration count that DecodeVerifier has
    // just filled in.
    if (!DecodeVerifier(verifierText, v) || !DeriveScramKeys(password, v.salt.data(), v.salt.size(), v.iterations, k))
        return false;
    return ConstantTimeEqual(k.storedKey.data(), v.storedKey.data(), 32);
}

}  // namespace kdx::crypto
