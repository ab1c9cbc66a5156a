// Fuzz target: the record file reader of local replay (both formats) over the
// input as a file: the head, the index (trailer or scan), every record read
// or passed over into a small buffer, seeks to the indexed key frames and the
// index searches replay and the clip export make.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "netclient/record/RecordFile.h"

using namespace netclient::record;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("record", 0);
    if (fd < 0) return 0;
    if (size > 0 && ::write(fd, data, size) != ssize_t(size)) {
        ::close(fd);
        return 0;
    }
    RecordFileReader reader;
    if (reader.Open("/proc/self/fd/" + std::to_string(fd))) {
        std::vector<RecordIndexEntry> index;
        reader.LoadIndex(&index);
        const uint32_t first = index.empty() ? 0 : index.front().timeMs;
        LastEntryAtOrBefore(index, first + 2000);
        FirstEntryAfter(index, first);
        FirstEntryAtOrAfter(index, first + 1000);
        FirstEntryBeyond(index, kFirstRecord);
        std::vector<uint8_t> buffer(4096);
        RecordFrameHeader h;
        for (int n = 0; n < 10000 && reader.ReadHeader(&h); ++n) {
            if (!reader.ReadPayload(h, buffer.data(), buffer.size()) && !reader.SkipPayload(h)) break;
        }
        for (size_t i = 0; i < index.size() && i < 16; ++i) {
            if (reader.Seek(index[i].offset) && reader.ReadHeader(&h)) reader.ReadPayload(h, buffer.data(), buffer.size());
        }
    }
    ::close(fd);
    return 0;
}
