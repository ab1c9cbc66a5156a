#pragma once
// The upload receiver's settings (section [RecordServer] of Data\config.ini)
// and what its window decides apart from the controls: the listen address
// check, the upload drive, the settings dialog's port rule and the
// free-space watch of the upload drive.
//
// Sections: settings / listen address and drives / free-space watch
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace kdx::crypto {
class SecretBox;
}

// ---- settings -------------------------------------------------------------------------------

struct RecordSettings {
    int port = 21;         // Port
    std::wstring host;     // Host: the listen address, also pushed to the devices
    wchar_t saveDisk = 0;  // SaveDisk: the upload drive letter (0: not set)
    // FtpUser, FtpPassword: the one account of the devices' uploads (system
    // code page), also pushed to the devices.
    std::string ftpUser = "quorv";
    std::string ftpPassword = "quorv";
};

// Data\config.ini of the program folder.
std::wstring RecordConfigPath();

// Reads the section (missing keys keep the defaults above). FtpPassword may be
// stored sealed by the device-secret box ("kdx1:..."); with a box, a plain
// value is sealed in the file once it has been read, so the account does not
// stay there in the clear. A sealed value that cannot be opened leaves the
// password empty (no login succeeds) and says so through log.
RecordSettings LoadRecordSettings(const std::wstring& iniPath, const kdx::crypto::SecretBox* box,
                                  const std::function<void(const std::string&)>& log = {});
// What the settings dialog stores: Port ("%d"), Host and SaveDisk (one letter).
bool SaveRecordSettings(const std::wstring& iniPath, const RecordSettings& settings);
// What the free-space watch stores: SaveDisk alone.
bool SaveUploadDisk(const std::wstring& iniPath, wchar_t letter);

// ---- listen address and drives --------------------------------------------------------------

// This computer's IPv4 addresses: those of its networks, then the loopback.
std::vector<std::wstring> OwnAddresses();
// The start-up check: an own address stays; any other is replaced by the last
// network address (the loopback only when there is no other); with no address
// at all the host stays as it is.
std::wstring CheckListenHost(const std::wstring& host, const std::vector<std::wstring>& own);

// The removable, fixed and remote drives in the system's order, at most 64.
std::vector<wchar_t> UploadDrives();
// The setting when it is one of drives; else the second drive when there are
// two or more, else the first (0 when there is none).
wchar_t ChooseUploadDisk(wchar_t setting, const std::vector<wchar_t>& drives);

// The settings dialog's port: digits only, 21 to 65535.
inline constexpr int kMinUploadPort = 21;
inline constexpr int kMaxUploadPort = 65535;
bool ParseUploadPort(const std::wstring& text, int* port);

// ---- free-space watch ----------------------------------------------------------------------------

// Free bytes available to the program at the drive's root; false and the
// system error when the query fails.
using FreeSpaceFn = std::function<bool(wchar_t letter, uint64_t* freeBytes, DWORD* error)>;
bool SystemFreeSpace(wchar_t letter, uint64_t* freeBytes, DWORD* error);

inline constexpr uint64_t kShortBelowMb = 1024;  // the upload drive is short below this
inline constexpr uint64_t kQualifiesGiB = 2;     // another drive needs this much
// One check of the watch: nothing when the drive has kShortBelowMb or more;
// else the low space (or the failed query) is logged and the first drive of
// drives with kQualifiesGiB or more takes over. A failed query of a listed
// drive ends the walk without a change. The new letter, or 0 for no change.
wchar_t CheckUploadDisk(wchar_t current, const std::vector<wchar_t>& drives, const FreeSpaceFn& freeSpace,
                        const std::function<void(const std::string&)>& log);
