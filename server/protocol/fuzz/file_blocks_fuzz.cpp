// The record-file blocks of a configuration import, as any client may send
// them: the parser never reads past the data and every block it accepts
// lies inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "server/protocol/RecordFileBlocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<RecordFileBlock> blocks;
    const std::span<const uint8_t> all(data, size);
    if (!ParseRecordFileBlocks(all, &blocks)) return 0;
    size_t covered = 0;
    for (const RecordFileBlock& b : blocks) {
        if (b.content.data() < data || b.content.data() + b.content.size() > data + size) std::abort();
        if (b.deviceName.empty() || b.deviceName.size() > kMaxRecordBlockName) std::abort();
        covered += 16 + b.deviceName.size() + b.content.size();
    }
    if (covered != size) std::abort();
    return 0;
}
