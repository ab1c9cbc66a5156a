#pragma once
// Operator login verifiers and proofs (SCRAM-SHA-256 keys, RFC 5802/7677).
//
// The server stores only a verifier (salt, iteration count, StoredKey,
// ServerKey). For each login it hands out a one-time challenge; the client
// answers with
//   proof = ClientKey XOR HMAC-SHA256(StoredKey, AuthMessage)
//   AuthMessage = challenge ":" kLoginText ":" user name
// and the server recovers ClientKey from the proof and checks that its
// SHA-256 equals StoredKey. The password never travels and is never stored.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kdx::crypto {

inline constexpr char kLoginText[] = "kdx-operator-login1";
inline constexpr uint32_t kDefaultIterations = 600000;
inline constexpr size_t kSaltSize = 16;
using Key32 = std::array<uint8_t, 32>;

struct ScramVerifier {
    std::array<uint8_t, kSaltSize> salt{};
    uint32_t iterations = 0;
    Key32 storedKey{};
    Key32 serverKey{};
};

// SaltedPassword, ClientKey, StoredKey and ServerKey of one password.
struct ScramKeys {
    Key32 saltedPassword{};
    Key32 clientKey{};
    Key32 storedKey{};
    Key32 serverKey{};
};

// HMAC-SHA256 of msg under key.
Key32 HmacSha256(const uint8_t* key, size_t keyLen, std::string_view msg);

// PBKDF2-HMAC-SHA256 of any output length; false when OpenSSL refuses.
bool Pbkdf2Sha256(std::string_view password, const uint8_t* salt, size_t saltLen, uint32_t iterations, uint8_t* out,
                  size_t outLen);

bool DeriveScramKeys(std::string_view password, const uint8_t* salt, size_t saltLen, uint32_t iterations,
                     ScramKeys& out);

// A verifier with a fresh random salt. False when the generator or the
// derivation fails, or iterations is 0.
bool MakeVerifier(std::string_view password, uint32_t iterations, ScramVerifier& out);

// Verifier text for a database column:
//   "SCRAM-SHA-256$<iterations>:<salt b64>$<StoredKey b64>:<ServerKey b64>"
std::string EncodeVerifier(const ScramVerifier& v);
bool DecodeVerifier(std::string_view text, ScramVerifier& out);

std::string LoginAuthMessage(std::string_view challenge, std::string_view user);

// ClientKey XOR HMAC-SHA256(StoredKey, authMessage), raw.
Key32 ClientProof(const ScramKeys& keys, std::string_view authMessage);
// HMAC-SHA256(ServerKey, authMessage), raw (lets a client check the server).
Key32 ServerSignature(const Key32& serverKey, std::string_view authMessage);

// What the client sends as "auth_code": 64 lowercase hex digits; empty on failure.
std::string MakeLoginProofHex(std::string_view password, const uint8_t* salt, size_t saltLen, uint32_t iterations,
                              std::string_view challenge, std::string_view user);

// The server's check of a login proof. Refuses an empty challenge outright.
bool VerifyLoginProof(const ScramVerifier& v, std::string_view challenge, std::string_view user,
                      std::string_view proofHex);

// A password given in full (a login that sends it, inside TLS) against a
// verifier text: derives its StoredKey and compares in constant time. False
// for a text that is no verifier.
bool PasswordMatchesVerifier(std::string_view verifierText, std::string_view password);

// Equality that takes the same time wherever the inputs differ.
bool ConstantTimeEqual(const uint8_t* a, const uint8_t* b, size_t len);

}  // namespace kdx::crypto
