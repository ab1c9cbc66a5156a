/*
 * Builds a configuration export and reads one back. Going out, CfgContentWriter appends typed
 * sections to one buffer, Finish fills in their count, and CfgFileFromContent compresses the
 * result behind an 8-byte length. Coming in, CfgContentFromFile undoes that, ParseCfgContent
 * splits the content into sections by the layout its version calls for, and PlanCfgImport turns
 * the selected ones into import steps, converting old records. Parsed sections are views into the
 * content buffer, which must stay alive and unchanged until planning is done.
 */
#include "manager/deviceadmin/config/KdxCfgFile.h"

#include <algorithm>
#include <cstring>

#include "manager/deviceadmin/config/Lzss.h"

// Indexed by a block's position in the attendance section, so the order must match the file's.
// 0x100 is absent because the logs step uses it.
const uint32_t kCfgAttendanceImportKinds[kCfgAttendanceBlocks] = {
    0x10, 0x20, 0x40, 0x80, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000, 0x10000, 0x20000, 0x40000, 0x80000};

namespace {

constexpr uint32_t Ver(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }
// Layout gates of the reader.
constexpr uint32_t kGateOldDeviceRecords = Ver(1, 0, 0, 76);  // at or below
constexpr uint32_t kGateDeviceText = Ver(1, 0, 1, 15);
constexpr uint32_t kGateSmtpMail = Ver(1, 0, 0, 89);         // blocks 10, 11
constexpr uint32_t kGateGroups76 = Ver(1, 0, 0, 90);         // and blocks 12, 13
constexpr uint32_t kGateReportSchedules = Ver(1, 0, 0, 93);  // block 14

uint32_t LoadU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void StoreU32(uint8_t* p, uint32_t v) {
    for (int b = 0; b < 4; b++) p[b] = static_cast<uint8_t>(v >> (8 * b));
}

// Bounds-checked little-endian cursor. at_ never passes the end, so size minus at_ cannot wrap,
// whereas at_ + n could for a huge n taken from the file. A failed U32 or Bytes leaves the
// position alone; a Blob whose body is short has already consumed its length.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> data) : data_(data) {}
    bool U32(uint32_t* v) {
        if (data_.size() - at_ < 4) return false;
        *v = LoadU32(data_.data() + at_);
        at_ += 4;
        return true;
    }
    bool Bytes(size_t n, std::span<const uint8_t>* out) {
        if (data_.size() - at_ < n) return false;
        *out = data_.subspan(at_, n);
        at_ += n;
        return true;
    }
    bool Blob(std::span<const uint8_t>* out) {
        uint32_t n;
        return U32(&n) && Bytes(n, out);
    }
    bool Done() const { return at_ == data_.size(); }

private:
    std::span<const uint8_t> data_;
    size_t at_ = 0;
};

}  // namespace

// Content starts with a zero-padded 24-byte magic field, then the section count at offset 24 and
// the version at 28. The count is a placeholder until Finish.
CfgContentWriter::CfgContentWriter(uint32_t programVersion) {
    buf_.assign(24, 0);
    std::memcpy(buf_.data(), kKdxCfgMagic, sizeof kKdxCfgMagic - 1);
    U32(0);
    U32(programVersion);
}

void CfgContentWriter::U32(uint32_t v) {
    uint8_t b[4];
    StoreU32(b, v);
    buf_.insert(buf_.end(), b, b + 4);
}

void CfgContentWriter::Blob(std::span<const uint8_t> b) {
    U32(static_cast<uint32_t>(b.size()));
    buf_.insert(buf_.end(), b.begin(), b.end());
}

void CfgContentWriter::AddText(uint32_t type, std::string_view text) {
    U32(type);
    Blob({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    sections_++;
}

void CfgContentWriter::AddPersonnel(std::span<const uint8_t> persons, std::span<const uint8_t> groups) {
    U32(kCfgSectPersonnel);
    Blob(persons);
    Blob(groups);
    sections_++;
}

// The section stores no block count, so a full set is written: missing blocks go out with length 0
// and surplus ones are dropped. Writing fewer would make the reader take the next section's bytes
// for blocks.
void CfgContentWriter::AddAttendance(const std::vector<std::vector<uint8_t>>& blocks) {
    U32(kCfgSectAttendance);
    for (size_t i = 0; i < kCfgAttendanceBlocks; i++)
        Blob(i < blocks.size() ? std::span<const uint8_t>(blocks[i]) : std::span<const uint8_t>());
    sections_++;
}

void CfgContentWriter::AddLogs(std::span<const uint8_t> logs) {
    U32(kCfgSectLogs);
    Blob(logs);
    sections_++;
}

std::vector<uint8_t> CfgContentWriter::Finish() {
    // Overwrites the count rather than adding to it. Without this call the content claims zero
    // sections and parses as empty.
    StoreU32(buf_.data() + 24, sections_);
    return buf_;
}

std::vector<uint8_t> CfgFileFromContent(std::span<const uint8_t> content) {
    std::vector<uint8_t> code = LzssEncodeBytes(content);
    std::vector<uint8_t> file(8 + code.size());
    const uint64_t n = code.size();
    for (int b = 0; b < 8; b++) file[b] = static_cast<uint8_t>(n >> (8 * b));
    std::copy(code.begin(), code.end(), file.begin() + 8);
    return file;
}

CfgReadError CfgContentFromFile(std::span<const uint8_t> file, std::vector<uint8_t>* content) {
    if (file.size() < 8) return CfgReadError::Short;
    uint64_t n = 0;
    for (int b = 0; b < 8; b++) n |= uint64_t{file[b]} << (8 * b);
    // The size check above keeps the subtraction from wrapping. A 20-byte file may claim at most
    // 12 compressed bytes; bytes beyond the claimed length are ignored.
    if (n > file.size() - 8) return CfgReadError::Short;
    if (!LzssDecodeBytes(file.subspan(8, n), kCfgMaxDecoded, content)) return CfgReadError::TooLarge;
    return CfgReadError::None;
}

// On false, out may still hold the sections read before the failure. Bytes left after the last
// section are not an error.
bool ParseCfgContent(std::span<const uint8_t> content, CfgContent* out) {
    *out = CfgContent{};
    if (content.size() < 24 + 4) return false;
    // The comparison includes the terminating zero, which the writer supplies through its zero
    // fill, so a longer text that merely begins with the magic does not match.
    const bool current = std::memcmp(content.data(), kKdxCfgMagic, sizeof kKdxCfgMagic) == 0;
    Reader rd(content.subspan(24));
    if (!rd.U32(&out->sectionCount)) return false;
    if (current) {
        if (!rd.U32(&out->version)) return false;
        out->version |= 0xFF000000u;
    }
    // Without the version field an oldest-layout file's sections start at 28.
    const uint32_t v = out->version;
    out->deviceText = v >= kGateDeviceText;
    out->groups76 = v >= kGateGroups76;
    size_t blocks = kCfgOldAttendanceBlocks;
    if (v >= kGateSmtpMail) blocks = 11;
    if (v >= kGateGroups76) blocks = 13;
    if (v >= kGateReportSchedules) blocks = 14;

    for (uint32_t s = 0; s < out->sectionCount; s++) {
        CfgSection sec;
        if (!rd.U32(&sec.type)) return false;
        std::span<const uint8_t> part;
        switch (sec.type) {
        case kCfgSectOperators: {
            uint32_t n;
            if (!rd.U32(&n) || n > kCfgMaxOperatorText || !rd.Bytes(n, &part)) return false;
            sec.parts.push_back(part);
            break;
        }
        case kCfgSectDevices: {
            uint32_t n;
            if (!rd.U32(&n)) return false;
            if (out->deviceText) {
                if (n < 1 || n > kCfgMaxDeviceText || !rd.Bytes(n, &part)) return false;
            } else if (v <= kGateOldDeviceRecords) {
                // Bounding n by division first keeps the multiplication below from overflowing
                // where size_t is 32 bits.
                if (n > (content.size() / kCfgOldDeviceRecordSize) ||
                    !rd.Bytes(size_t{n} * kCfgOldDeviceRecordSize, &part))
                    return false;
                sec.deviceRecordCount = n;
            } else {
                return false;
            }
            sec.parts.push_back(part);
            break;
        }
        case kCfgSectPersonnel: {
            std::span<const uint8_t> groups;
            if (!rd.Blob(&part) || !rd.Blob(&groups)) return false;
            sec.parts = {part, groups};
            break;
        }
        case kCfgSectAttendance:
            for (size_t b = 0; b < blocks; b++) {
                if (!rd.Blob(&part)) return false;
                sec.parts.push_back(part);
            }
            break;
        case kCfgSectLogs:
            if (!rd.Blob(&part)) return false;
            sec.parts.push_back(part);
            break;
        // Only the type word is consumed, so the next word is taken as the following section's
        // type.
        default: break;  // no payload
        }
        out->sections.push_back(std::move(sec));
    }
    return true;
}

std::vector<uint8_t> ConvertOldDeviceRecords(std::span<const uint8_t> records, uint32_t count) {
    // Sized by count, not by the data: records that are not wholly present stay all zero.
    std::vector<uint8_t> out(size_t{count} * kCfgImportDeviceRecordSize, 0);
    for (uint32_t i = 0; i < count && size_t{i + 1} * kCfgOldDeviceRecordSize <= records.size(); i++) {
        const uint8_t* s = records.data() + size_t{i} * kCfgOldDeviceRecordSize;
        uint8_t* d = out.data() + size_t{i} * kCfgImportDeviceRecordSize;
        StoreU32(d, 0x203);
        std::memcpy(d + 4, s, 128);          // name
        std::memcpy(d + 132, s + 128, 255);  // host
        std::memcpy(d + 387, s + 383, 32);   // user
        std::memcpy(d + 419, s + 415, 64);   // password
        // The old record has a single login, so it fills both the device and the web fields.
        std::memcpy(d + 483, s + 383, 32);   // web user
        std::memcpy(d + 515, s + 415, 64);   // web password
        // The source skips byte 479, since the password ends there (415 + 64) and the words start
        // at 480. Target bytes 579 to 599 stay zero.
        std::memcpy(d + 600, s + 480, 8);    // the two words
    }
    return out;
}

std::vector<uint8_t> ConvertOldGroupRecords(std::span<const uint8_t> records) {
    const size_t n = records.size() / kCfgOldGroupRecordSize;
    std::vector<uint8_t> out(n * kCfgGroupRecordSize, 0);
    for (size_t i = 0; i < n; i++) {
        const uint8_t* s = records.data() + i * kCfgOldGroupRecordSize;
        uint8_t* d = out.data() + i * kCfgGroupRecordSize;
        std::memcpy(d, s, 8);
        // The new record has an extra word at offset 8, left zero, so everything after the first 8
        // bytes moves up by 4. A trailing partial record is dropped.
        std::memcpy(d + 12, s + 8, kCfgOldGroupRecordSize - 8);
    }
    return out;
}

// Steps follow the order of sections in the file and carry their own copies of the data. On false,
// steps keeps those planned so far, so the caller must not run them.
bool PlanCfgImport(const CfgContent& content, uint32_t selection, std::vector<CfgImportStep>* steps) {
    steps->clear();
    auto data = [](std::span<const uint8_t> s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    for (const CfgSection& sec : content.sections) {
        switch (sec.type) {
        case kCfgSectOperators:
            if (selection & kCfgSelOperators) steps->push_back({CfgImportStep::Command, "user", 0, data(sec.parts[0])});
            break;
        case kCfgSectDevices:
            if (!(selection & kCfgSelDevices)) break;
            if (content.deviceText)
                steps->push_back({CfgImportStep::Command, "device", 0, data(sec.parts[0])});
            else
                steps->push_back(
                    {CfgImportStep::ImportData, "", 2, ConvertOldDeviceRecords(sec.parts[0], sec.deviceRecordCount)});
            break;
        case kCfgSectPersonnel:
            if (!(selection & kCfgSelPersonnel)) break;
            if (!sec.parts[0].empty()) steps->push_back({CfgImportStep::ImportData, "", 4, data(sec.parts[0])});
            if (!sec.parts[1].empty())
                steps->push_back({CfgImportStep::ImportData, "", 8,
                                  content.groups76 ? data(sec.parts[1]) : ConvertOldGroupRecords(sec.parts[1])});
            break;
        case kCfgSectAttendance:
            // Attendance has no selection bit of its own here; it goes with personnel. Unlike the
            // personnel parts, empty blocks still produce a step.
            if (!(selection & kCfgSelPersonnel)) break;
            for (size_t b = 0; b < sec.parts.size(); b++) {
                // Block 9 must be exactly one SMTP record; any other size, empty included, fails
                // the whole plan.
                if (b == 9 && sec.parts[b].size() != kCfgSmtpRecordSize) return false;
                steps->push_back({CfgImportStep::ImportData, "", kCfgAttendanceImportKinds[b], data(sec.parts[b])});
            }
            break;
        case kCfgSectLogs:
            if ((selection & kCfgSelLogs) && !sec.parts[0].empty())
                steps->push_back({CfgImportStep::ImportData, "", 0x100, data(sec.parts[0])});
            break;
        default: break;
        }
    }
    return true;
}
