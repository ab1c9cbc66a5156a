#include "egserver/device/RecordFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kdx::records {

namespace {
constexpr uint64_t kUnit = sizeof(DEVICE_LOG_UNIT);

bool IsDir(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAllAt(int fd, const void* data, size_t len, uint64_t offset) {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        ssize_t n = ::pwrite(fd, p, len, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        len -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

// Calls fn with the file's whole units from its current offset, a block at a
// time; a partial unit at the end is not a record. False on a read error.
template <typename Fn>
bool ForEachUnitBlock(int fd, Fn&& fn) {
    constexpr size_t kBlockUnits = 128;  // 88 KB a read
    std::vector<DEVICE_LOG_UNIT> block(kBlockUnits);
    char* base = reinterpret_cast<char*>(block.data());
    size_t have = 0;
    for (;;) {
        ssize_t n = ::read(fd, base + have, kBlockUnits * kUnit - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        have += static_cast<size_t>(n);
        const size_t whole = have / kUnit;
        if (n == 0 || whole == kBlockUnits) {
            if (whole > 0) fn(block.data(), whole);
            if (n == 0) return true;
            have = 0;
        }
    }
}

struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};
}  // namespace

bool IsRecordDay(uint32_t date, uint32_t index) {
    const uint32_t year = date / 10000, month = date / 100 % 100, day = date % 100;
    if (year < 1970 || year > 2099 || month < 1 || month > 12 || day < 1 || index > kMaxDayIndex) return false;
    static constexpr uint8_t kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return day <= kDays[month - 1] && !(month == 2 && day == 29 && !leap);
}

std::string RecordFileName(uint32_t date, uint32_t index) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%08u_%u%s", date, index, kRecordExtension);
    return buf;
}

bool ParseRecordFileName(const std::string& name, uint32_t* date, uint32_t* index) {
    const std::string ext = kRecordExtension;
    if (name.size() < 8 + 1 + 1 + ext.size()) return false;
    if (name.compare(name.size() - ext.size(), ext.size(), ext) != 0) return false;
    uint64_t d = 0, i = 0;
    size_t p = 0;
    for (; p < 8; ++p) {
        if (name[p] < '0' || name[p] > '9') return false;
        d = d * 10 + static_cast<uint64_t>(name[p] - '0');
    }
    if (name[p++] != '_') return false;
    size_t digits = 0;
    for (; p < name.size() - ext.size(); ++p, ++digits) {
        if (name[p] < '0' || name[p] > '9' || digits >= 10) return false;
        i = i * 10 + static_cast<uint64_t>(name[p] - '0');
    }
    if (digits == 0 || i > UINT32_MAX) return false;
    *date = static_cast<uint32_t>(d);
    *index = static_cast<uint32_t>(i);
    return true;
}

bool IsSafeFileName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == '/' || c == '\\' || c == 0x7f) return false;
    return true;
}

std::string NormalizeFolder(const std::string& folder) {
    std::string f = folder;
    std::replace(f.begin(), f.end(), '\\', '/');
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    return f;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool EnsureFolder(const std::string& folder) {
    if (folder.empty()) return false;
    if (IsDir(folder)) return true;
    for (size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/') continue;
        std::string prefix = folder.substr(0, pos);
        if (!IsDir(prefix) && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return IsDir(folder);
}

RecordFileWriter::~RecordFileWriter() { Close(); }

void RecordFileWriter::Close() {
    // Cutting at the size frees the blocks set aside past it.
    if (fd_ >= 0 && reserved_ > units_ && ::ftruncate(fd_, static_cast<off_t>(units_ * kUnit)) != 0) {}
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    units_ = 0;
    reserved_ = 0;
    path_.clear();
}

bool RecordFileWriter::Open(const std::string& path) {
    Close();
    busy_ = false;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Two pulls appending to one file would interleave their units.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        busy_ = errno == EWOULDBLOCK;
        ::close(fd);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    units_ = size / kUnit;
    // A write cut short leaves part of a unit; later units start on the
    // boundary so that every reader stays aligned. Blocks set aside past the
    // size by a writer that never closed are freed the same way (the margin
    // is the file system's own index blocks, which count as the file's).
    constexpr uint64_t kIndexMargin = 1 << 20;
    const bool reservedLeft = static_cast<uint64_t>(st.st_blocks) * 512 > size + kIndexMargin;
    if ((size % kUnit != 0 || reservedLeft) && ::ftruncate(fd, static_cast<off_t>(units_ * kUnit)) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = path;
    reserved_ = units_;
    return true;
}

bool RecordFileWriter::ReadUnit(uint64_t index, DEVICE_LOG_UNIT* out) const {
    if (fd_ < 0 || index >= units_) return false;
    ssize_t n = ::pread(fd_, out, kUnit, static_cast<off_t>(index * kUnit));
    return n == static_cast<ssize_t>(kUnit);
}

bool RecordFileWriter::Append(const DEVICE_LOG_UNIT* units, size_t n) {
    if (fd_ < 0) return false;
    if (n == 0) return true;
    if (!WriteAllAt(fd_, units, n * kUnit, units_ * kUnit)) {
        // Keep the file aligned even when the disk filled mid-unit.
        if (::ftruncate(fd_, static_cast<off_t>(units_ * kUnit)) != 0) {}
        return false;
    }
    units_ += n;
    return true;
}

void RecordFileWriter::Reserve(uint64_t upTo) {
    // Appends may run on another thread meanwhile: units_ is not read here.
    if (fd_ < 0 || upTo <= reserved_) return;
    // A call that failed may have set part of the stretch aside all the same,
    // which Close frees as well; a full disk is not asked for it again.
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reserved_ * kUnit),
                    static_cast<off_t>((upTo - reserved_) * kUnit)) != 0) {}
    reserved_ = upTo;
}

bool ReadRecordUnits(const std::string& path, std::vector<DEVICE_LOG_UNIT>* out) {
    Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd < 0) return false;
    return ForEachUnitBlock(
        f.fd, [out](const DEVICE_LOG_UNIT* units, size_t n) { out->insert(out->end(), units, units + n); });
}

std::vector<std::string> ListRecordFileNames(const std::string& folder) {
    struct Entry {
        uint32_t date, index;
        std::string name;
    };
    std::vector<Entry> entries;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            uint32_t date = 0, index = 0;
            std::string name = e->d_name;
            if (!ParseRecordFileName(name, &date, &index)) continue;
            struct stat st {};
            if (::stat(JoinPath(folder, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            entries.push_back({date, index, name});
        }
        ::closedir(d);
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.date != b.date ? a.date < b.date : a.index < b.index; });
    std::vector<std::string> names;
    for (auto& e : entries) names.push_back(std::move(e.name));
    return names;
}

uint32_t HighestRecordId(const std::string& folder) {
    uint32_t best = 0;
    for (const std::string& name : ListRecordFileNames(folder)) {
        Fd f(::open(JoinPath(folder, name).c_str(), O_RDONLY | O_CLOEXEC));
        if (f.fd < 0) continue;
        ForEachUnitBlock(f.fd, [&best](const DEVICE_LOG_UNIT* units, size_t n) {
            for (size_t i = 0; i < n; ++i) best = std::max(best, units[i].id);
        });
    }
    return best;
}

}  // namespace kdx::records
