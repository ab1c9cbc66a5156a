#include "manager/shell/RememberMe.h"

#include <sys/stat.h>

#include "common/crypto/secretbox.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/profile.h"

namespace {
constexpr wchar_t kSection[] = L"REMEMBERME";
constexpr DWORD kTextChars = 255;  // values of up to 254 characters
constexpr wchar_t kSuperUser[] = L"admin";

std::wstring ReadText(const std::wstring& file, const wchar_t* key, const wchar_t* def) {
    wchar_t buf[kTextChars] = {};
    GetPrivateProfileStringW(kSection, key, def, buf, kTextChars, file.c_str());
    return buf;
}
}  // namespace

std::wstring ClientConfigPath() { return kdx::WritableFolderW(L"Data") + L"config.ini"; }
std::string ClientKeyPath() { return kdx::WritableFolder("Data") + "client.key"; }

std::wstring SealRememberedPassword(const std::wstring& password, const std::string& keyPath) {
    if (password.empty()) return {};
    auto box = kdx::crypto::SecretBox::OpenOrCreate(keyPath);
    if (!box) return {};
    return kdx::Utf8ToWide(box->Seal(kdx::WideToUtf8(password)));
}

std::wstring OpenRememberedPassword(const std::wstring& stored, const std::string& keyPath) {
    const std::string sealed = kdx::WideToUtf8(stored);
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
    if (v.rememberMe == 1) v.password = OpenRememberedPassword(ReadText(configPath, L"password", L""), keyPath);
    return v;
}

bool WriteRememberMe(const std::wstring& configPath, const std::string& keyPath, const RememberMeValues& values) {
    const wchar_t* file = configPath.c_str();
    const std::wstring stored = values.rememberMe == 1 ? SealRememberedPassword(values.password, keyPath) : L"";
    bool ok = true;
    ok &= WritePrivateProfileStringW(kSection, L"user", values.user.c_str(), file) != 0;
    ok &= WritePrivateProfileStringW(kSection, L"password", stored.c_str(), file) != 0;
    ok &= WritePrivateProfileStringW(kSection, L"auto login", std::to_wstring(values.autoLogin).c_str(), file) != 0;
    ok &= WritePrivateProfileStringW(kSection, L"remember me", std::to_wstring(values.rememberMe).c_str(), file) != 0;
    ok &= WritePrivateProfileStringW(kSection, L"server addr", values.serverAddr.c_str(), file) != 0;
    ok &= WritePrivateProfileStringW(kSection, L"server port", std::to_wstring(values.serverPort).c_str(), file) != 0;
    // The file holds a sealed password and the operator's name: owner-only.
    ::chmod(kdx::MapPath(configPath).c_str(), S_IRUSR | S_IWUSR);
    return ok;
}

std::wstring FactoryPassword(const std::wstring& configPath) {
    wchar_t buf[kTextChars] = {};
    GetPrivateProfileStringW(L"KDXManager", L"factory password", L"quorv", buf, kTextChars, configPath.c_str());
    return buf;
}
