#pragma once
// The configuration export file ("KDXManager Config.cfg"): an 8-byte code
// length, then the LZSS code of the content. The content is a 28-byte header
// (magic "kdxmanagercfg", section count, writer version) and typed sections
// back to back. Files of the oldest layout carry another magic and no version.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr char kKdxCfgMagic[] = "kdxmanagercfg";
inline constexpr size_t kKdxCfgHeaderSize = 28;

// Selection bits of the export/import dialog.
enum : uint32_t {
    kCfgSelOperators = 0x1,
    kCfgSelDevices = 0x2,
    kCfgSelPersonnel = 0x4,
    kCfgSelAttendance = 0x8,
    kCfgSelLogs = 0x100,
};

// Section types.
enum : uint32_t {
    kCfgSectOperators = 1,
    kCfgSectDevices = 2,
    kCfgSectPersonnel = 4,
    kCfgSectLogs = 0x100,
    kCfgSectAttendance = 0x108,
};

inline constexpr size_t kCfgAttendanceBlocks = 14;
inline constexpr size_t kCfgOldAttendanceBlocks = 9;
inline constexpr size_t kCfgSmtpRecordSize = 488;
inline constexpr size_t kCfgPersonRecordSize = 960;
inline constexpr size_t kCfgGroupRecordSize = 76;
inline constexpr size_t kCfgOldGroupRecordSize = 72;
inline constexpr size_t kCfgOldDeviceRecordSize = 488;
inline constexpr size_t kCfgImportDeviceRecordSize = 640;
inline constexpr size_t kCfgMaxGroups = 50;
inline constexpr uint32_t kCfgMaxOperatorText = 0x9FFFFE;
inline constexpr uint32_t kCfgMaxDeviceText = 0x9FFFFF;
// Decoded content is staged in memory: a file that would decode past this
// is refused rather than allowed to exhaust memory.
inline constexpr size_t kCfgMaxDecoded = size_t{1} << 30;

// `importdata` kinds of the attendance blocks, in block order.
extern const uint32_t kCfgAttendanceImportKinds[kCfgAttendanceBlocks];

// Builds the decoded content: header first, sections appended in call order,
// the section count patched by Finish().
class CfgContentWriter {
public:
    explicit CfgContentWriter(uint32_t programVersion);
    void AddText(uint32_t type, std::string_view text);
    void AddPersonnel(std::span<const uint8_t> persons, std::span<const uint8_t> groups);
    void AddAttendance(const std::vector<std::vector<uint8_t>>& blocks);  // 14 blocks
    void AddLogs(std::span<const uint8_t> logs);
    uint32_t Sections() const { return sections_; }
    std::vector<uint8_t> Finish();

private:
    void U32(uint32_t v);
    void Blob(std::span<const uint8_t> b);
    std::vector<uint8_t> buf_;
    uint32_t sections_ = 0;
};

// The whole file from the content, and the content back from the file.
std::vector<uint8_t> CfgFileFromContent(std::span<const uint8_t> content);
enum class CfgReadError { None, Short, TooLarge };
CfgReadError CfgContentFromFile(std::span<const uint8_t> file, std::vector<uint8_t>* content);

struct CfgSection {
    uint32_t type = 0;
    // Spans into the content: one part for types 1, 2 and 0x100 (for the
    // oldest device layout: the records), persons then groups for type 4,
    // 9 or 14 blocks for 0x108, none for unknown types.
    std::vector<std::span<const uint8_t>> parts;
    uint32_t deviceRecordCount = 0;  // oldest device layout only
};

struct CfgContent {
    uint32_t version = 0;  // 0 for the oldest layout, else top byte forced to 0xFF
    uint32_t sectionCount = 0;
    std::vector<CfgSection> sections;
    bool deviceText = true;  // device section is JSON text (else 488-byte records)
    bool groups76 = true;    // group records of 76 bytes (else 72)
};

// Parses the decoded content. Every span lies inside content. Returns false
// on a short read or a length outside its bounds; the sections read before
// it stay in out->sections.
bool ParseCfgContent(std::span<const uint8_t> content, CfgContent* out);

// What the import sends to the server, in order.
struct CfgImportStep {
    enum Kind { Command, ImportData } kind = ImportData;
    std::string commandType;  // "user" / "device" for Command
    uint32_t importKind = 0;  // for ImportData
    std::vector<uint8_t> data;
};

// The steps for the selected sections; false when a section cannot be
// imported as it stands (an SMTP block that is not one record).
bool PlanCfgImport(const CfgContent& content, uint32_t selection, std::vector<CfgImportStep>* steps);

// The oldest layouts' conversions for the import.
std::vector<uint8_t> ConvertOldDeviceRecords(std::span<const uint8_t> records, uint32_t count);
std::vector<uint8_t> ConvertOldGroupRecords(std::span<const uint8_t> records);
