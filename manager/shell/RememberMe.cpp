/*
 * Stores the login's values in one ini section and seals its two secrets, the password and the
 * derived login keys. Both take one path: UTF-8 text, sealed by SecretBox with the key from the
 * key file, then widened for the profile call. Reading runs this backwards and answers empty or
 * false at the first step that fails. Order matters when saving: WriteRememberMe blanks the login
 * keys and sets the "remember me" value that WriteRememberedLoginKeys reads from the file, so the
 * keys are written after it.
 */
#include "manager/shell/RememberMe.h"

#include <openssl/crypto.h>
#include <sys/stat.h>

#include <charconv>
#include <cwchar>

#include "common/crypto/codec.h"
#include "common/crypto/secretbox.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/profile.h"

namespace {
constexpr wchar_t kSection[] = L"REMEMBERME";
constexpr DWORD kTextChars = 255;  // values of up to 254 characters
constexpr wchar_t kSuperUser[] = L"admin";
constexpr wchar_t kLoginKeyName[] = L"login key";
constexpr DWORD kLoginKeyChars = 1024;  // a sealed key set of the longest user and password fits
// The first field of the stored text. ParseLoginKeyText refuses a different one, so a change of
// layout needs a new value here; keys in the old layout then read as absent.
constexpr std::string_view kLoginKeyForm = "1";

std::wstring ReadText(const std::wstring& file, const wchar_t* key, const wchar_t* def) {
    wchar_t buf[kTextChars] = {};
    GetPrivateProfileStringW(kSection, key, def, buf, kTextChars, file.c_str());
    return buf;
}
}  // namespace

// The profile calls take a wide path and SecretBox a narrow one, hence the two string types.
std::wstring ClientConfigPath() { return kdx::WritableFolderW(L"Data") + L"config.ini"; }
std::string ClientKeyPath() { return kdx::WritableFolder("Data") + "client.key"; }

std::wstring SealRememberedPassword(const std::wstring& password, const std::string& keyPath) {
    // Leaves before the box is opened, so saving an empty password does not create a key file.
    if (password.empty()) return {};
    auto box = kdx::crypto::SecretBox::OpenOrCreate(keyPath);
    if (!box) return {};
    return kdx::Utf8ToWide(box->Seal(kdx::WideToUtf8(password)));
}

std::wstring OpenRememberedPassword(const std::wstring& stored, const std::string& keyPath) {
    const std::string sealed = kdx::WideToUtf8(stored);
    // Text that is not in sealed form is turned away before the key file is opened or made.
    if (!kdx::crypto::SecretBox::IsSealed(sealed)) return {};
    auto box = kdx::crypto::SecretBox::OpenOrCreate(keyPath);
    std::string plain;
    if (!box || !box->Unseal(sealed, plain)) return {};
    return kdx::Utf8ToWide(plain);
}

RememberMeValues ReadRememberMe(const std::wstring& configPath, const std::string& keyPath) {
    RememberMeValues v;
    const wchar_t* file = configPath.c_str();
    v.user = ReadText(configPath, L"user", kSuperUser);
    v.autoLogin = static_cast<int>(GetPrivateProfileIntW(kSection, L"auto login", 0, file));
    v.rememberMe = static_cast<int>(GetPrivateProfileIntW(kSection, L"remember me", 0, file));
    v.serverAddr = ReadText(configPath, L"server addr", L"127.0.0.1");
    v.serverPort = static_cast<int>(GetPrivateProfileIntW(kSection, L"server port", 5000, file));
    // Only exactly 1 counts as remembered; with 0 or 2 the stored text is not even read.
    if (v.rememberMe == 1) v.password = OpenRememberedPassword(ReadText(configPath, L"password", L""), keyPath);
    return v;
}

bool WriteRememberMe(const std::wstring& configPath, const std::string& keyPath, const RememberMeValues& values) {
    const wchar_t* file = configPath.c_str();
    // A failed seal also yields the empty text here. The result does not tell the two apart, since
    // it covers the writes alone.
    const std::wstring stored = values.rememberMe == 1 ? SealRememberedPassword(values.password, keyPath) : L"";
    // &= does not short-circuit, so after one failed write the remaining keys are still attempted.
    bool ok = true;
    ok &= WritePrivateProfileStringW(kSection, L"user", values.user.c_str(), file) != 0;
    ok &= WritePrivateProfileStringW(kSection, L"password", stored.c_str(), file) != 0;
    ok &= WritePrivateProfileStringW(kSection, L"auto login", std::to_wstring(values.autoLogin).c_str(), file) != 0;
    ok &= WritePrivateProfileStringW(kSection, L"remember me", std::to_wstring(values.rememberMe).c_str(), file) != 0;
    ok &= WritePrivateProfileStringW(kSection, L"server addr", values.serverAddr.c_str(), file) != 0;
    ok &= WritePrivateProfileStringW(kSection, L"server port", std::to_wstring(values.serverPort).c_str(), file) != 0;
    // Cleared at each save, even when user and password stay the same, so the keys have to be
    // written again afterwards.
    ok &= WritePrivateProfileStringW(kSection, kLoginKeyName, L"", file) != 0;
    // The file holds a sealed password and the operator's name: owner-only.
    ::chmod(kdx::MapPath(configPath).c_str(), S_IRUSR | S_IWUSR);
    return ok;
}

std::wstring FactoryPassword(const std::wstring& configPath) {
    wchar_t buf[kTextChars] = {};
    GetPrivateProfileStringW(L"KDXManager", L"factory password", L"quorv", buf, kTextChars, configPath.c_str());
    return buf;
}

// ---- the login's derived keys -------------------------------------------------------------------

namespace {
// "1:<iterations>:<salt>:<ClientKey>:<StoredKey>:<user>:<password>", each
// after the count in base64, before sealing.
std::string LoginKeyText(std::string_view user, std::string_view password, const LoginProofKeys& k) {
    using kdx::crypto::Base64Encode;
    // Base64 has no colon in its alphabet, so a colon in the user or password cannot shift the
    // fields: user "a:b" is written as "YTpi".
    std::string t(kLoginKeyForm);
    t += ':' + std::to_string(k.iterations) + ':' + Base64Encode(k.salt.data(), k.salt.size());
    t += ':' + Base64Encode(k.clientKey.data(), k.clientKey.size());
    t += ':' + Base64Encode(k.storedKey.data(), k.storedKey.size());
    t += ':' + Base64Encode(user.data(), user.size()) + ':' + Base64Encode(password.data(), password.size());
    return t;
}

// The lengths are compared first because CRYPTO_memcmp reads the same number of bytes from both
// sides. Its time does not depend on where the bytes differ. Two empty values match.
bool SameSecret(std::string_view a, const std::vector<uint8_t>& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Sets out only when it answers true; on a refusal the caller's keys stay as they were.
bool ParseLoginKeyText(std::string_view text, std::string_view user, std::string_view password, LoginProofKeys& out) {
    std::vector<std::string_view> f;
    // Splits at each colon and keeps empty fields: "1:5:ab" gives "1" (at 0), "5" (at 2) and, with
    // no colon left, "ab" (at 4).
    for (size_t at = 0;;) {
        const size_t colon = text.find(':', at);
        f.push_back(text.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
        if (colon == std::string_view::npos) break;
        at = colon + 1;
    }
    if (f.size() != 7 || f[0] != kLoginKeyForm) return false;
    LoginProofKeys k;
    // from_chars stops at the first non-digit without an error, so end must also reach the field's
    // end: "4096x" is refused there, and a number too large for 32 bits is refused through ec.
    const auto [end, ec] = std::from_chars(f[1].data(), f[1].data() + f[1].size(), k.iterations);
    std::vector<uint8_t> clientKey, storedKey, storedUser, storedPassword;
    using kdx::crypto::Base64Decode;
    // The two 32-byte checks must stay ahead of the copies below, which do not check sizes
    // themselves.
    if (ec != std::errc() || end != f[1].data() + f[1].size() || k.iterations == 0 || !Base64Decode(f[2], k.salt) ||
        k.salt.empty() || !Base64Decode(f[3], clientKey) || clientKey.size() != 32 || !Base64Decode(f[4], storedKey) ||
        storedKey.size() != 32 || !Base64Decode(f[5], storedUser) || !Base64Decode(f[6], storedPassword))
        return false;
    // Keys that open correctly may still belong to an earlier user or password; both must match
    // before they are handed out.
    const bool mine = SameSecret(user, storedUser) && SameSecret(password, storedPassword);
    // A plain memset on a buffer about to be freed may be optimised away; OPENSSL_cleanse is not.
    OPENSSL_cleanse(storedPassword.data(), storedPassword.size());
    if (mine) {
        std::copy(clientKey.begin(), clientKey.end(), k.clientKey.begin());
        std::copy(storedKey.begin(), storedKey.end(), k.storedKey.begin());
        out = std::move(k);
    }
    OPENSSL_cleanse(clientKey.data(), clientKey.size());
    return mine;
}
}  // namespace

bool ReadRememberedLoginKeys(const std::wstring& configPath, const std::string& keyPath, std::string_view user,
                             std::string_view password, LoginProofKeys& out) {
    if (GetPrivateProfileIntW(kSection, L"remember me", 0, configPath.c_str()) != 1) return false;
    std::wstring stored(kLoginKeyChars, L'\0');
    GetPrivateProfileStringW(kSection, kLoginKeyName, L"", stored.data(), kLoginKeyChars, configPath.c_str());
    // Cuts the 1024-character buffer at its terminator; otherwise the padding nulls would go into
    // the conversion and become part of the sealed text.
    stored.resize(std::wcslen(stored.c_str()));
    const std::string sealed = kdx::WideToUtf8(stored);
    if (!kdx::crypto::SecretBox::IsSealed(sealed)) return false;
    auto box = kdx::crypto::SecretBox::OpenOrCreate(keyPath);
    std::string plain;
    if (!box || !box->Unseal(sealed, plain)) return false;
    // The result is held back so that the opened text can be wiped before returning.
    const bool ok = ParseLoginKeyText(plain, user, password, out);
    OPENSSL_cleanse(plain.data(), plain.size());
    return ok;
}

bool WriteRememberedLoginKeys(const std::wstring& configPath, const std::string& keyPath, std::string_view user,
                              std::string_view password, const LoginProofKeys& keys) {
    // An empty salt is refused because ParseLoginKeyText would reject it when reading back.
    if (GetPrivateProfileIntW(kSection, L"remember me", 0, configPath.c_str()) != 1 || keys.salt.empty()) return false;
    auto box = kdx::crypto::SecretBox::OpenOrCreate(keyPath);
    if (!box) return false;
    std::string plain = LoginKeyText(user, password, keys);
    const std::wstring sealed = kdx::Utf8ToWide(box->Seal(plain));
    OPENSSL_cleanse(plain.data(), plain.size());
    // The read buffer holds 1023 characters and a terminator, so 1023 is stored and 1024 refused:
    // a longer text would come back cut and could not be opened.
    if (sealed.empty() || sealed.size() >= kLoginKeyChars) return false;
    return WritePrivateProfileStringW(kSection, kLoginKeyName, sealed.c_str(), configPath.c_str()) != 0;
}
