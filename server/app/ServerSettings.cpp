/*
 * Builds a ServerSettings from the ini file, key by key. Apart from PlainMode and the probe
 * address, each read passes the struct's initial value as its fallback, so those defaults stand in
 * one place. Text goes through ReadText, and Narrow turns it into UTF-8 for the std::string
 * fields; some numbers and the probe address must pass a check before they replace a default.
 */
#include "server/app/ServerSettings.h"

#include <vector>

#include "common/SharedNet.h"
#include "platform/base/codepage.h"
#include "platform/base/profile.h"

namespace {
std::wstring ReadText(const std::wstring& file, const wchar_t* section, const wchar_t* key, size_t maxChars,
                      const std::wstring& fallback) {
    // One place more than maxChars for the end mark: with 127, a longer value is cut to 127
    // characters.
    std::vector<wchar_t> buf(maxChars + 1, L'\0');
    // The empty default makes a missing key look like a key without a value, so both get the
    // fallback below.
    GetPrivateProfileStringW(section, key, L"", buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
    std::wstring v(buf.data());
    return v.empty() ? fallback : v;
}

std::string Narrow(const std::wstring& w) { return kdx::WideToUtf8(w); }
}  // namespace

ServerSettings LoadServerSettings(const std::wstring& programDir) {
    ServerSettings s;
    const std::wstring file = programDir + L"Data\\config.ini";
    s.instanceName = ReadText(file, L"STRING", L"KDXServer", 127, s.instanceName);
    s.windowText = ReadText(file, L"KDXServer", L"window text", 127, s.windowText);
    s.recordServerTitle = ReadText(file, L"KDXRecordServer", L"window text", 255, s.recordServerTitle);
    // The default is UTF-8 and ReadText works on wide text, hence the conversion both ways.
    s.firstListenIp = Narrow(ReadText(file, L"KDXServer", L"ListenIP", 255, kdx::Utf8ToWide(s.firstListenIp)));
    s.firstListenPort =
        static_cast<int>(GetPrivateProfileIntW(L"KDXServer", L"ListenPort", s.firstListenPort, file.c_str()));
    s.adminName = Narrow(ReadText(file, L"KDXServer", L"AdminName", 31, kdx::Utf8ToWide(s.adminName)));
    s.adminPassword = Narrow(ReadText(file, L"KDXServer", L"AdminPassword", 63, kdx::Utf8ToWide(s.adminPassword)));
    UINT rounds = GetPrivateProfileIntW(L"KDXServer", L"VerifierIterations", static_cast<INT>(s.verifierIterations),
                                        file.c_str());
    // Fewer rounds than this would make the stored verifiers cheap to attack.
    if (rounds >= 4096) s.verifierIterations = rounds;
    // Just the number 1 turns this on; 2 or a missing key gives false.
    s.plainMode = GetPrivateProfileIntW(L"KDXServer", L"PlainMode", 0, file.c_str()) == 1;
    const UINT perAddress = GetPrivateProfileIntW(L"KDXServer", L"ConnectionsPerAddress",
                                                  s.connectionsPerAddress, file.c_str());
    // Checked while still unsigned, so the cast to int cannot overflow: 0 or 70000 keeps the
    // default of 256.
    if (perAddress >= 1 && perAddress <= 65536) s.connectionsPerAddress = static_cast<int>(perAddress);
    const UINT idle = GetPrivateProfileIntW(L"KDXServer", L"IdleWithoutLoginSeconds", s.idleWithoutLoginSeconds,
                                            file.c_str());
    if (idle >= 1 && idle <= 3600) s.idleWithoutLoginSeconds = static_cast<int>(idle);
    UINT pull =
        GetPrivateProfileIntW(L"KDXServer", L"LogPullSeconds", static_cast<INT>(s.logPullSeconds), file.c_str());
    if (pull >= 1 && pull <= 86400) s.logPullSeconds = pull;
    const std::string probe = Narrow(ReadText(file, L"KDXServer", L"SearchProbeAddress", 15, L""));
    // Text that is no IPv4 address leaves the field as it was; 15 characters hold the longest,
    // 255.255.255.255.
    if (IsValidIPv4(probe.c_str())) s.searchProbeAddress = probe;
    const std::string account =
        Narrow(ReadText(file, L"KDXServer", L"HttpStationAccount", 31, kdx::Utf8ToWide(s.httpStationAccount)));
    if (!account.empty()) s.httpStationAccount = account;
    return s;
}
