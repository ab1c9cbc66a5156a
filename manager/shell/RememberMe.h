#pragma once
// The login dialog's remembered values: section "REMEMBERME" of the client's
// Data\config.ini. The remembered password is sealed (AES-256-GCM) with a key
// kept in Data/client.key, readable only by its owner and made at first use,
// never in a reversible encoding of the file itself; config.ini is kept
// owner-only because it holds it. A value that does not open with this
// install's key (another machine's, an older encoding, a damaged text) reads
// as no password at all.
#include <string>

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
// empty text) and makes the file owner-only. False when a write failed.
bool WriteRememberMe(const std::wstring& configPath, const std::string& keyPath, const RememberMeValues& values);

// The stored form of a password and back. Seal answers empty when the key
// cannot be had; Open answers empty for anything it cannot open.
std::wstring SealRememberedPassword(const std::wstring& password, const std::string& keyPath);
std::wstring OpenRememberedPassword(const std::wstring& stored, const std::string& keyPath);

// The factory password of the server's master operator (the client asks for
// a new password when it is entered): [KDXManager] "factory password".
std::wstring FactoryPassword(const std::wstring& configPath);
