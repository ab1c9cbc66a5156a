/*
 * Turns the bytes of a record-file import into files in the device folders. Parsing first cuts the
 * bytes into blocks that only point into the caller's buffer, so that buffer must outlive them.
 * The import then goes over its list of targets in passes: resolve every path, hold and write each
 * temporary file, rename them all. Up to the renames, a failure leaves the existing record files
 * as they were.
 */
#include "server/protocol/RecordFileBlocks.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "common/records/DeviceLogUnit.h"
#include "egserver/device/RecordFile.h"
#include "log/log.h"

// Empty data is valid: it gives no blocks, and an import of it succeeds without touching a file.
bool ParseRecordFileBlocks(std::span<const uint8_t> data, std::vector<RecordFileBlock>* blocks) {
    blocks->clear();
    size_t at = 0;
    auto word = [&](uint32_t* v) {
        // at never passes data.size(), so the subtraction cannot wrap; at + 4 compared with the
        // size could overflow for large lengths elsewhere.
        if (data.size() - at < 4) return false;
        std::memcpy(v, data.data() + at, 4);
        at += 4;
        return true;
    };
    while (at < data.size()) {
        RecordFileBlock b;
        uint32_t nameLength = 0, size = 0;
        if (!word(&nameLength) || nameLength == 0 || nameLength > kMaxRecordBlockName || data.size() - at < nameLength)
            return false;
        b.deviceName.assign(reinterpret_cast<const char*>(data.data() + at), nameLength);
        at += nameLength;
        if (!word(&b.date) || !word(&b.index) || !word(&size) || data.size() - at < size) return false;
        // With 704-byte records a size of 1408 passes as two, 1000 is refused, and 0 passes as an
        // empty file. Eight digits keep the date part of the file name at a fixed width.
        if (b.date < 10000000 || b.date > 99999999 || size % sizeof(DEVICE_LOG_UNIT) != 0) return false;
        b.content = data.subspan(at, size);
        at += size;
        blocks->push_back(std::move(b));
    }
    return true;
}

namespace {
bool WriteWhole(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // The fsync comes before the caller's rename, so the final name does not come to stand for
    // content still unwritten after a crash.
    const bool ok =
        (size == 0 || std::fwrite(data, 1, size, f) == size) && std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
    // fclose stands first so that the file is closed even when ok is false.
    return std::fclose(f) == 0 && ok;
}
}  // namespace

bool ImportRecordFileBlocks(std::span<const uint8_t> data, const RecordFilePlace& place) {
    std::vector<RecordFileBlock> blocks;
    if (!ParseRecordFileBlocks(data, &blocks)) {
        WriteLog("importdata: record-file blocks refused (cut short, or not whole records)");
        return false;
    }
    struct Target {
        std::string folder, path, temp;
        std::span<const uint8_t> content;
        bool existed = false;
        std::unique_ptr<kdx::records::RecordFileWriter> hold;
    };
    std::vector<Target> targets;
    for (const RecordFileBlock& b : blocks) {
        Target t;
        t.folder = place.folderOf(b.deviceName);
        if (t.folder.empty()) {
            WriteLog("importdata: record files for \"%s\", which is no device; nothing imported", b.deviceName.c_str());
            return false;
        }
        char name[48];
        // Date 20240105 and index 3 give "20240105_3.log2" with the default extension.
        std::snprintf(name, sizeof name, "%08u_%u%s", b.date, b.index, place.extension);
        t.path = kdx::records::JoinPath(t.folder, name);
        t.content = b.content;
        targets.push_back(std::move(t));
    }
    // An empty temp or a null hold marks a step the target never reached, so a file another writer
    // holds is left alone.
    auto undo = [&] {
        for (Target& t : targets) {
            if (!t.temp.empty()) ::unlink(t.temp.c_str());
            if (t.hold && !t.existed) ::unlink(t.path.c_str());
        }
        return false;
    };
    for (Target& t : targets) {
        if (!place.makeFolder(t.folder)) return undo();
        // Asked before Open, so that undo can tell a file that was already there from one that
        // came with the hold.
        t.existed = ::access(t.path.c_str(), F_OK) == 0;
        auto hold = std::make_unique<kdx::records::RecordFileWriter>();
        if (!hold->Open(t.path)) {
            WriteLog("importdata: record file %s is being written; nothing imported", t.path.c_str());
            return undo();
        }
        t.hold = std::move(hold);
        // Set before the write, so that undo also removes a half-written file.
        t.temp = t.path + ".import";
        if (!WriteWhole(t.temp, t.content.data(), t.content.size())) return undo();
    }
    for (Target& t : targets)
        if (::rename(t.temp.c_str(), t.path.c_str()) != 0) {
            // Only a broken file system gets here; what moved stays moved.
            WriteLog("importdata: record file %s could not be put in place", t.path.c_str());
            return undo();
        }
    return true;
}
