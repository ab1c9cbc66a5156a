// Sections: settings / listen address and drives / free-space watch
#include "recordserver/RecordSettings.h"

#include <cstdio>
#include <cwctype>

#include "common/crypto/secretbox.h"
#include "platform/base/codepage.h"
#include "platform/base/kernel.h"
#include "platform/base/paths.h"
#include "platform/base/profile.h"
#include "platform/net/winsock.h"

namespace {
constexpr wchar_t kSection[] = L"RecordServer";

// A missing key and an empty value both come back empty, so a caller that must tell them apart
// asks HasKey first. The extra element holds the terminator, and a value longer than maxChars is
// cut there without notice.
std::wstring ReadText(const std::wstring& file, const wchar_t* key, size_t maxChars) {
    std::vector<wchar_t> buf(maxChars + 1, L'\0');
    GetPrivateProfileStringW(kSection, key, L"", buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
    return buf.data();
}

// Only the first two positions decide, so a longer value cut to fit the small buffer still counts
// as present.
bool HasKey(const std::wstring& file, const wchar_t* key) {
    wchar_t buf[4] = {};
    // A default that no stored value can equal tells "missing" from "empty".
    GetPrivateProfileStringW(kSection, key, L"\x1", buf, 4, file.c_str());
    return !(buf[0] == L'\x1' && buf[1] == 0);
}

void Log(const std::function<void(const std::string&)>& log, const std::string& line) {
    if (log) log(line);
}
}  // namespace

// ---- settings -------------------------------------------------------------------------------

std::wstring RecordConfigPath() { return kdx::ProgramDirW() + L"Data\\config.ini"; }

RecordSettings LoadRecordSettings(const std::wstring& iniPath, const kdx::crypto::SecretBox* box,
                                  const std::function<void(const std::string&)>& log) {
    RecordSettings s;
    s.port = static_cast<int>(GetPrivateProfileIntW(kSection, L"Port", s.port, iniPath.c_str()));
    s.host = ReadText(iniPath, L"Host", 255);
    const std::wstring disk = ReadText(iniPath, L"SaveDisk", 255);
    // Only the first character counts, in upper case, so "d:\" gives D; ChooseUploadDisk compares
    // letters exactly.
    s.saveDisk = disk.empty() ? 0 : static_cast<wchar_t>(std::towupper(disk[0]));
    // A key stored empty replaces the default user, while a missing one keeps it. The password
    // below follows the same rule.
    if (HasKey(iniPath, L"FtpUser")) s.ftpUser = kdx::ToNarrow(ReadText(iniPath, L"FtpUser", 255));
    if (!HasKey(iniPath, L"FtpPassword")) return s;

    const std::string stored = kdx::ToNarrow(ReadText(iniPath, L"FtpPassword", 1023));
    if (kdx::crypto::SecretBox::IsSealed(stored)) {
        if (!box || !box->Unseal(stored, s.ftpPassword)) {
            // Without this the built-in default could stay in force as a valid login.
            s.ftpPassword.clear();
            Log(log, "The stored FTP password cannot be opened (Data/secret.key); no device can log in");
        }
        return s;
    }
    // The caller gets the plain value even when it is then sealed in the file. If sealing or
    // writing fails, the file keeps the plain value and the next load tries again.
    s.ftpPassword = stored;
    if (box && !stored.empty()) {
        const std::string sealed = box->Seal(stored);
        if (!sealed.empty() &&
            WritePrivateProfileStringW(kSection, L"FtpPassword", kdx::ToWide(sealed).c_str(), iniPath.c_str()))
            Log(log, "The FTP password in config.ini is now stored sealed");
    }
    return s;
}

bool SaveRecordSettings(const std::wstring& iniPath, const RecordSettings& s) {
    const std::wstring port = std::to_wstring(s.port);
    const bool ok = WritePrivateProfileStringW(kSection, L"Port", port.c_str(), iniPath.c_str()) &&
                    WritePrivateProfileStringW(kSection, L"Host", s.host.c_str(), iniPath.c_str());
    // SaveUploadDisk stands first so that the drive is stored even when Port or Host failed; with
    // ok first, && would skip it.
    return SaveUploadDisk(iniPath, s.saveDisk) && ok;
}

// Letter 0 writes an empty value, which LoadRecordSettings reads back as 0.
bool SaveUploadDisk(const std::wstring& iniPath, wchar_t letter) {
    const wchar_t text[2] = {letter, 0};
    return WritePrivateProfileStringW(kSection, L"SaveDisk", text, iniPath.c_str());
}

// ---- listen address and drives --------------------------------------------------------------

std::vector<std::wstring> OwnAddresses() {
    std::vector<std::wstring> out;
    for (const std::string& a : kdx::net::LocalIPv4Addresses(true)) out.push_back(kdx::Utf8ToWide(a));
    return out;
}

// Addresses are compared as exact text. With two network addresses followed by the loopback, an
// unknown host is replaced by the second network address.
std::wstring CheckListenHost(const std::wstring& host, const std::vector<std::wstring>& own) {
    for (const std::wstring& a : own)
        if (a == host) return host;
    // The devices are told this address: a network one, not the loopback,
    // unless the loopback is all there is.
    for (auto it = own.rbegin(); it != own.rend(); ++it)
        if (it->rfind(L"127.", 0) != 0) return *it;
    return own.empty() ? host : own.back();
}

std::vector<wchar_t> UploadDrives() {
    std::vector<wchar_t> out;
    // This call only asks for the length. The list is a run of terminated roots closed by an empty
    // one, and the zero fill ends the walk even when the system reports no drives.
    const DWORD needed = GetLogicalDriveStringsW(0, nullptr);
    std::vector<wchar_t> all(needed + 1, L'\0');
    GetLogicalDriveStringsW(static_cast<DWORD>(all.size()), all.data());
    for (const wchar_t* root = all.data(); *root && out.size() < 64; root += std::wcslen(root) + 1) {
        const UINT type = GetDriveTypeW(root);
        if (type == DRIVE_REMOVABLE || type == DRIVE_FIXED || type == DRIVE_REMOTE) out.push_back(root[0]);
    }
    return out;
}

// A setting of 0 matches nothing. With drives C, D and E, a setting of E stays, while X or 0 gives
// D.
wchar_t ChooseUploadDisk(wchar_t setting, const std::vector<wchar_t>& drives) {
    for (wchar_t d : drives)
        if (setting && d == setting) return setting;
    if (drives.size() >= 2) return drives[1];
    return drives.empty() ? 0 : drives[0];
}

bool ParseUploadPort(const std::wstring& text, int* port) {
    // Five digits keep the value at 99999 or less, so the int cannot overflow. Leading zeros pass:
    // "00021" gives 21.
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + (c - L'0');
    }
    if (value < kMinUploadPort || value > kMaxUploadPort) return false;
    *port = value;
    return true;
}

// ---- free-space watch ----------------------------------------------------------------------------

bool SystemFreeSpace(wchar_t letter, uint64_t* freeBytes, DWORD* error) {
    const wchar_t root[] = {letter, L':', L'\\', 0};
    ULARGE_INTEGER avail{}, total{}, totalFree{};
    // With letter 0 no query runs, so GetLastError would report something unrelated and a fixed
    // code is given instead.
    if (!letter || !GetDiskFreeSpaceExW(root, &avail, &total, &totalFree)) {
        *error = letter ? GetLastError() : ERROR_INVALID_HANDLE;
        return false;
    }
    *freeBytes = avail.QuadPart;
    return true;
}

wchar_t CheckUploadDisk(wchar_t current, const std::vector<wchar_t>& drives, const FreeSpaceFn& freeSpace,
                        const std::function<void(const std::string&)>& log) {
    uint64_t freeBytes = 0;
    DWORD error = 0;
    char line[96];
    if (freeSpace(current, &freeBytes, &error)) {
        // Whole MiB, rounded down: one byte less than 1 GiB gives 1023 and counts as short,
        // exactly 1 GiB does not.
        const uint64_t mb = freeBytes >> 20;
        if (mb >= kShortBelowMb) return 0;
        std::snprintf(line, sizeof line, "Disk %c Free space is = %d", static_cast<char>(current),
                      static_cast<int>(mb));
    } else {
        std::snprintf(line, sizeof line, "Get disk space failed! error:%d ", static_cast<int>(error));
    }
    Log(log, line);
    for (wchar_t letter : drives) {
        uint64_t room = 0;
        if (!freeSpace(letter, &room, &error)) return 0;  // e.g. a drive without a medium
        // Rounded down too, so one byte less than 2 GiB does not qualify. Asking for twice the low
        // limit keeps the new drive from counting as short at once. The current drive can qualify
        // here if its first query failed or space was freed since; then nothing changes.
        if ((room >> 30) >= kQualifiesGiB) return letter == current ? 0 : letter;
    }
    return 0;
}
