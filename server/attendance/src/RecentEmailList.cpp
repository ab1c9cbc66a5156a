// Sections: the list / the data-callback codes
#include "server/attendance/RecentEmailList.h"

#include <algorithm>
#include <cstring>

#include "common/records/AttendanceRecords.h"
#include "common/records/UserUnit.h"
#include "egserver/NQEGServer.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "server/protocol/DataImport.h"

// ---- the list ---------------------------------------------------------------------------

RecentEmailList& RecentEmailList::Instance() {
    static RecentEmailList list;
    return list;
}

std::string RecentEmailList::DefaultPath() { return kdx::ProgramDir() + "RecentEmailAddr.dat"; }

bool RecentEmailList::IsEntry(std::string_view a) { return IsMailAddressEntry(a); }

bool RecentEmailList::AddLocked(std::string_view a) {
    if (!IsEntry(a) || addresses_.size() >= kMaxAddresses || !present_.emplace(a).second) return false;
    addresses_.emplace_back(a);
    return true;
}

bool RecentEmailList::Load(const std::string& path) {
    std::string text;
    const bool read = kdx::ReadFileBounded(path, text, kMaxFileBytes);
    std::lock_guard<std::mutex> g(lock_);
    addresses_.clear();
    present_.clear();
    if (!read) return false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        AddLocked(line);
        at = end + 1;
    }
    return true;
}

bool RecentEmailList::Save(const std::string& path) const {
    std::string text;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (const std::string& a : addresses_) text += a + "\r\n";
    }
    return kdx::WriteFileAtomic(path, text, 0600);
}

bool RecentEmailList::Add(std::string_view address) {
    std::lock_guard<std::mutex> g(lock_);
    return AddLocked(address);
}

bool RecentEmailList::Remove(std::string_view address) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = std::find(addresses_.begin(), addresses_.end(), address);
    if (it == addresses_.end()) return false;
    present_.erase(*it);
    addresses_.erase(it);
    return true;
}

void RecentEmailList::Replace(const std::vector<std::string>& addresses) {
    std::lock_guard<std::mutex> g(lock_);
    addresses_.clear();
    present_.clear();
    for (const std::string& a : addresses) AddLocked(a);
}

std::vector<std::string> RecentEmailList::Snapshot() const {
    std::lock_guard<std::mutex> g(lock_);
    return addresses_;
}

size_t RecentEmailList::Size() const {
    std::lock_guard<std::mutex> g(lock_);
    return addresses_.size();
}

// ---- the data-callback codes ----------------------------------------------------------------

namespace {

// The count the size query answered on this thread: the library's buffer
// that follows has room for that many slots, though addresses may have come
// since; a fill without a size query just before it writes nothing.
thread_local size_t t_answered = 0;

int GetRecentEmail(int, void* data, int* out) {
    const std::vector<std::string> list = RecentEmailList::Instance().Snapshot();
    if (!data) {
        t_answered = list.size();
        *out = int(std::min<size_t>(list.size(), INT32_MAX));
        return 1;
    }
    const size_t n = std::min(list.size(), t_answered);
    t_answered = 0;
    auto* slots = static_cast<RECENT_EMAIL_ADDR_UNIT*>(data);
    for (size_t i = 0; i < n; ++i) {
        std::memset(slots[i].addr, 0, sizeof slots[i].addr);
        std::memcpy(slots[i].addr, list[i].data(), list[i].size());  // at most 127 bytes: an entry
    }
    *out = int(n);
    return 1;
}

int SetRecentEmail(int value, void* data, int* out) {
    if (!data) {
        *out = 0;
        return 1;
    }
    const auto* unit = static_cast<const RECENT_EMAIL_ADDR_UNIT*>(data);
    const std::string_view address(unit->addr, strnlen(unit->addr, sizeof unit->addr));
    if (!RecentEmailList::IsEntry(address)) {
        *out = 0;
        return 1;
    }
    if (value == 0) RecentEmailList::Instance().Add(address);
    if (value == 2) RecentEmailList::Instance().Remove(address);
    *out = 1;
    return 1;
}

// The configuration import's block of 128-byte slots: each address joins the
// list unless it is there already. A slot is read to its first NUL; one
// without NUL or with an unfit address is skipped, as the file's unfit lines
// are on load. The list is saved as every change is (timer 101, exit).
bool ImportRecentEmail(std::span<const uint8_t> block) {
    constexpr size_t kSlot = sizeof(RECENT_EMAIL_ADDR_UNIT);
    for (size_t at = 0; at + kSlot <= block.size(); at += kSlot) {
        const char* slot = reinterpret_cast<const char*>(block.data() + at);
        RecentEmailList::Instance().Add(std::string_view(slot, strnlen(slot, kSlot)));
    }
    return true;
}

const ImportKind kImportKinds[] = {
    {0x10000, sizeof(RECENT_EMAIL_ADDR_UNIT), RIGHT_ATTENDANCE, false, ImportRecentEmail, nullptr},
};

const DataCodeRow kRows[] = {
    {NQEG_DATA_GET_RECENT_EMAIL, GetRecentEmail, RIGHT_ATTENDANCE},
    {NQEG_DATA_SET_RECENT_EMAIL, SetRecentEmail, RIGHT_ATTENDANCE},
};

}  // namespace

std::span<const DataCodeRow> RecentEmailDataCodes() { return kRows; }

void RegisterRecentEmailDataCodes() {
    RegisterDataHandlers(kRows);
    RegisterImportKinds(kImportKinds);
}
