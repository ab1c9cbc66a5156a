#include "server/protocol/RecordFileBlocks.h"

#include <cstring>

#include "common/records/DeviceLogUnit.h"

bool ParseRecordFileBlocks(std::span<const uint8_t> data, std::vector<RecordFileBlock>* blocks) {
    blocks->clear();
    size_t at = 0;
    auto word = [&](uint32_t* v) {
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
        if (b.date < 10000000 || b.date > 99999999 || size % sizeof(DEVICE_LOG_UNIT) != 0) return false;
        b.content = data.subspan(at, size);
        at += size;
        blocks->push_back(std::move(b));
    }
    return true;
}
