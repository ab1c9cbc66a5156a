// Reading the recorders' list replies.
#include "netclient/recorder/RecorderLists.h"

#include <cstdio>
#include <cstdlib>

#include "netclient/recorder/RecorderLink.h"

namespace netclient::recorder {

// The scanners walk the body with one position that QuotedValue moves forward, so an entry's keys
// must come in the order they are asked for. They append behind the entries already in the list; a
// caller who wants a fresh list sets count to 0 first. A negative count ends the loop before it
// can index the array.
bool ScanPresets(const std::string& body, RecorderPresetList* list) {
    size_t pos = body.find("\"Data\"");
    if (pos == std::string::npos) return false;
    std::string number, name;
    while (list->count >= 0 && list->count < NQNET_MAX_RECORDER_PRESETS && QuotedValue(body, &pos, "preset", &number) &&
           QuotedValue(body, &pos, "name", &name)) {
        RecorderPreset& p = list->presets[list->count++];
        p.preset = std::atoi(number.c_str());
        std::snprintf(p.name, sizeof p.name, "%s", name.c_str());
    }
    return true;
}

bool ScanChannels(const std::string& body, RecorderChannelList* list) {
    size_t pos = body.find("\"Data\"");
    if (pos == std::string::npos) return false;
    std::string chan, addr;
    while (list->count >= 0 && list->count < NQNET_MAX_RECORDER_CHANNELS && QuotedValue(body, &pos, "chan", &chan)) {
        // The address is read with a position of its own. pos moves on only when the entry is
        // accepted; after a refused one the search for the next "chan" goes on from behind this
        // channel's number.
        size_t afterAddr = pos;
        if (!QuotedValue(body, &afterAddr, "addr", &addr)) break;
        RecorderChannel& c = list->channels[list->count];
        c.chan = std::atoi(chan.c_str());
        unsigned a, b, d, e;
        char tail;
        if (std::sscanf(addr.c_str(), "%u.%u.%u.%u%c", &a, &b, &d, &e, &tail) == 4 && a < 256 && b < 256 && d < 256 &&
            e < 256) {
            std::snprintf(c.addr, sizeof c.addr, "%u.%u.%u.%u", a, b, d, e);
            ++list->count;
            pos = afterAddr;
        }
    }
    return true;
}

bool ScanRecords(const std::string& body, RecorderRecordList* list) {
    size_t pos = body.find("\"Records\"");
    if (pos == std::string::npos) return false;
    std::string chan, type, begin, end, lock, id;
    while (list->count >= 0 && list->count < NQNET_MAX_RECORDER_RECORDS && QuotedValue(body, &pos, "chan", &chan) &&
           QuotedValue(body, &pos, "type", &type) && QuotedValue(body, &pos, "begin", &begin) &&
           QuotedValue(body, &pos, "end", &end) && QuotedValue(body, &pos, "lock", &lock) &&
           QuotedValue(body, &pos, "id", &id)) {
        // Filled only once all six values were found. A type of "1,4" stores this record twice,
        // differing in type alone.
        RecorderRecord rec{};
        rec.chan = std::atoi(chan.c_str());
        int types[7];
        const int n = ReadNumberItems(type, types, 7);
        std::snprintf(rec.begin, sizeof rec.begin, "%s", begin.c_str());
        std::snprintf(rec.end, sizeof rec.end, "%s", end.c_str());
        rec.lock = std::atoi(lock.c_str());
        rec.id = std::atoi(id.c_str());
        // n counts every item, even those beyond the seven stored, hence the second bound on i.
        for (int i = 0; i < n && i < 7 && list->count < NQNET_MAX_RECORDER_RECORDS; ++i) {
            rec.type = types[i];
            list->records[list->count++] = rec;
        }
    }
    return true;
}

int ReadNumberItems(const std::string& list, int* out, int capacity) {
    int count = 0;
    for (size_t at = 0;;) {
        const size_t comma = list.find(',', at);
        // Without a further comma the length is huge and substr stops at the end of the text.
        // "1,2," gives 1, 2 and 0, count 3.
        if (out && count < capacity) out[count] = std::atoi(list.substr(at, comma - at).c_str());
        ++count;
        if (comma == std::string::npos) return count;
        at = comma + 1;
    }
}

}  // namespace netclient::recorder
