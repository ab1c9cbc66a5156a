// Scanners of the event receivers' streams.
//
// Sections: server events / recorder alarms / device blocks
#include "netclient/events/EventStreams.h"

#include <cstdio>
#include <cstring>

#include "egserver/device/MctpProtocol.h"

namespace netclient {

// ---- server events ---------------------------------------------------------------------

void ServerEventSplitter::Feed(const char* data, size_t n, const Sink& sink) {
    static constexpr char kEnd[] = "\r\n\r\n";
    // Resume the search a little before the new bytes: the end mark may be split.
    size_t from = pending_.size() >= 3 ? pending_.size() - 3 : 0;
    // from was worked out before this append: with 10 bytes pending the search starts at 7, which
    // finds a mark whose first three bytes came with the last read.
    pending_.append(data, n);
    for (;;) {
        const size_t end = pending_.find(kEnd, from);
        if (end == std::string::npos) break;
        // While skipping, the text up to this mark is the tail of the overlong one; it is dropped,
        // and the next text counts again.
        if (!skipping_) sink(pending_.substr(0, end + 4));
        skipping_ = false;
        pending_.erase(0, end + 4);
        from = 0;
    }
    if (pending_.size() > kMaxEvent) {
        // Too long to be an event: drop it up to its end, keeping the last
        // bytes in case the end mark begins there.
        if (!skipping_) ++skipped_;
        // The flag stays set across reads, so one overlong text is counted once however often it
        // fills the buffer.
        skipping_ = true;
        pending_.erase(0, pending_.size() - 3);
    }
}

// ---- recorder alarms ----------------------------------------------------------------------

int AlarmInputNumber(int bits) {
    if (bits == 0) return 0;
    // Only a single set bit can match: 8 is p = 3 and gives 4, while 12 has two bits, runs through
    // and gives -1.
    for (int p = 0; p < 24; ++p)
        if (bits == (1 << p)) return p + 1;
    return -1;
}

void RecorderAlarmScanner::Feed(const char* data, size_t n, const Sink& sink) {
    carry_.append(data, n);
    size_t at = 0;
    for (;;) {
        const size_t key = carry_.find("key=", at);
        if (key == std::string::npos) {
            at = carry_.size() > 3 ? carry_.size() - 3 : 0;  // "key" may be cut
            break;
        }
        const size_t end = carry_.find("end", key);
        if (end == std::string::npos) {
            // Keeps the record from its "key=" on, so the next read can complete it.
            at = key;
            break;
        }
        const std::string record = carry_.substr(key, end + 3 - key);
        int k = 0, a = 0, b = 0, c = 0, d = 0, e = 0;
        if (std::sscanf(record.c_str(), "key=%d&value=%d:%d:%d:%d::%d&end", &k, &a, &b, &c, &d, &e) == 6 && k == 2) {
            const int input = AlarmInputNumber(c);
            // With a = 7 and input 24 the detail is 0x0718; a = 300 is cut to its low byte, 0x2C.
            if (input >= 0) sink((uint32_t(a & 0xFF) << 8) | uint32_t(input));
        }
        // Moves past the record even if it did not parse, so a malformed one cannot hold up those
        // behind it.
        at = end + 3;
    }
    carry_.erase(0, at);
    // An unfinished record beyond the bound loses its oldest bytes, its "key=" among them.
    if (carry_.size() > kMaxCarry) carry_.erase(0, carry_.size() - kMaxCarry);
}

// ---- device blocks ---------------------------------------------------------------------------

bool DeviceEventScanner::DecodeBlock(const std::string& block, DeviceEvent* out) {
    kdx::mctp::LineReader reader(block.c_str());
    const int lines = reader.CountLines();
    char line[1024];
    if (block.compare(0, 6, "CMD:MD") == 0) {
        // 18 lines are the CMD line, 16 regions and the END line.
        if (lines < 3 || lines > 18) return false;
        *out = DeviceEvent{};
        out->kind = DeviceEvent::kMotion;
        reader.ReadLine(line, sizeof line);
        for (int i = 1; i < lines - 1; ++i) {
            if (!reader.ReadLine(line, sizeof line)) break;
            int32_t v[8];
            // The range check on v[2] guards both the shift and the array index below.
            // "@0@1@3@10@10@50@50@0" passes and sets bit 3, so the mask becomes 8; lines with v[1]
            // other than 1 are passed over.
            if (kdx::mctp::ParseAtNumbers(line, v, 8) != 8 || v[1] != 1 || v[2] < 0 || v[2] > 15) continue;
            out->detail |= 1u << v[2];
            out->regions[v[2]] = RegionRect{v[3], v[4], v[5], v[6]};
        }
        out->notifyClass = 0;
        // True even with an empty mask, since that tells the receiver that motion has ended.
        return true;
    }
    if (block.compare(0, 9, "CMD:ALARM") == 0) {
        // Any other shape is dropped like every malformed block (the link
        // itself is fine).
        if (lines != 3) return false;
        reader.ReadLine(line, sizeof line);
        reader.ReadLine(line, sizeof line);
        int32_t v[2];
        if (kdx::mctp::ParseAtNumbers(line, v, 2) != 2 || (v[0] != 2 && v[0] != 3)) return false;
        *out = DeviceEvent{};
        out->kind = DeviceEvent::kAlarm;
        out->notifyClass = v[0] == 2 ? 20 : 21;
        out->detail = uint32_t(v[1]);
        return true;
    }
    return false;
}

void DeviceEventScanner::Feed(const char* data, size_t n, const Sink& sink) {
    while (n > 0) {
        // The buffer is never full at this point, so take is at least 1 and the loop always moves
        // on.
        const size_t take = std::min(n, kBufferSize - buffer_.size());
        buffer_.append(data, take);
        data += take;
        n -= take;
        for (;;) {
            const size_t cmd = buffer_.find("CMD");
            if (cmd == std::string::npos) break;
            const size_t end = buffer_.find("END\n", cmd);
            if (end == std::string::npos) break;
            DeviceEvent ev;
            if (DecodeBlock(buffer_.substr(cmd, end + 4 - cmd), &ev)) sink(ev);
            // Also removes anything ahead of "CMD", and drops the block whether or not it decoded.
            buffer_.erase(0, end + 4);
        }
        // Of 5000 bytes without a block, the first 4096 fill the buffer and are cleared, and the
        // other 904 stay held.
        if (buffer_.size() >= kBufferSize) buffer_.clear();
    }
}

}  // namespace netclient
