#pragma once
// The login dialog's remembered values: section "REMEMBERME" of the client's
// Data\config.ini. The remembered password is sealed (AES-256-GCM) with a key
// kept in Data/client.key, readable only by its owner and made at first use,
// never in a reversible encoding of the file itself; config.ini is kept
// owner-only because it holds it. A value that does not open with this
// install's key (another machine's, an older encoding, a damaged text) reads
// as no password at all.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/crypto/scram.h"

struct RememberMeValues {
    std::wstring user;      // default: the server's built-in super-user
    std::wstring password;  // in clear only in memory; empty unless remembered
    int autoLogin = 0;
    int rememberMe = 0;
    std::wstring serverAddr = L"127.0.0.1";
    int serverPort = 5000;
};

// The client's settings file and key file (program folder's Data).
std::wstring ClientConfigPath();
std::string ClientKeyPath();

// Reads the section; the password is opened only when "remember me" is 1.
RememberMeValues ReadRememberMe(const std::wstring& configPath, const std::string& keyPath);
// Writes all six keys (the password sealed when rememberMe is 1, else the
// empty text), drops the remembered login keys (they belong to the password
// written before) and makes the file owner-only. False when a write failed.
bool WriteRememberMe(const std::wstring& configPath, const std::string& keyPath, const RememberMeValues& values);

// The stored form of a password and back. Seal answers empty when the key
// cannot be had; Open answers empty for anything it cannot open.
std::wstring SealRememberedPassword(const std::wstring& password, const std::string& keyPath);
std::wstring OpenRememberedPassword(const std::wstring& stored, const std::string& keyPath);

// The factory password of the server's master operator (the client asks for
// a new password when it is entered): [KDXManager] "factory password".
std::wstring FactoryPassword(const std::wstring& configPath);

// The keys a login proof is made from (ClientKey and StoredKey), for the
// verifier salt and iteration count the server named. Deriving them is the
// slow part of a login (the server's iteration count of hashing); a client
// may keep them instead of the password's result of that hashing.
struct LoginProofKeys {
    std::vector<uint8_t> salt;
    uint32_t iterations = 0;
    kdx::crypto::Key32 clientKey{};
    kdx::crypto::Key32 storedKey{};
};

// The keys of the remembered password, sealed like the password beside them
// ("login key" in the same section), together with the user and password they
// were derived for. Read answers false unless "remember me" is 1 and the
// stored keys open and belong to this user and this password; the caller
// still checks the salt and count against the server's challenge. Write
// stores them only when "remember me" is 1 and answers false when it did not.
bool ReadRememberedLoginKeys(const std::wstring& configPath, const std::string& keyPath, std::string_view user,
                             std::string_view password, LoginProofKeys& out);
bool WriteRememberedLoginKeys(const std::wstring& configPath, const std::string& keyPath, std::string_view user,
                              std::string_view password, const LoginProofKeys& keys);
