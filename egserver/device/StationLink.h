#pragma once
// A plain TCP link to a door station's text-protocol service: connect with
// the service's time-outs, send a block, read a login reply byte by byte.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "egserver/device/MctpProtocol.h"
#include "egserver/device/RecordFile.h"
#include "socket/NQSockwire.h"

namespace kdx::device {

class StationLink {
public:
    enum ReadResult { kReply = 1, kClosed = 0, kFailed = -1, kStopped = -2 };

    // Create and Connect: 1 done, 0 Create failed (lookup, socket), -1 the
    // connection could not be made.
    int Open(const char* host, int port, unsigned connectMs, unsigned sendMs, unsigned recvMs);
    void Close() { sock_.Close(); }
    bool SendText(const std::string& text);
    // Reads until "END\n"; stop (optional) is checked after each byte.
    ReadResult ReadReply(mctp::ReplyReader* reply, const std::function<bool()>& stopped = {});
    // Exactly len bytes; false on a short or failed read.
    bool RecvExact(void* buf, int len);
    bool SendExact(const void* buf, int len, int ms = 5000);
    CNQSockwire& Socket() { return sock_; }

private:
    CNQSockwire sock_{false};
};

// A link's bytes read in large pieces (at most the capacity at a time); what
// a caller does not take stays for its next call. Once one is used, every
// later read of the link goes through it.
class LinkBuffer {
public:
    explicit LinkBuffer(StationLink& link, size_t capacity = 64 * 1024) : link_(link), buf_(capacity) {}
    // Reads what the link has (waiting up to its receive time-out) behind the
    // bytes held; false when the link failed or closed, or the buffer is full.
    bool Fill();
    // Fill without waiting: false when nothing has arrived (or the link
    // ended or failed, which the next Fill reports).
    bool FillArrived();
    const uint8_t* Data() const { return buf_.data() + pos_; }
    size_t Size() const { return end_ - pos_; }
    size_t Capacity() const { return buf_.size(); }
    void Consume(size_t n) { pos_ += n < Size() ? n : Size(); }
    // A text reply up to "END\n" taken from the buffer, as
    // StationLink::ReadReply reads it, in a few reads instead of one a byte;
    // the bytes behind it stay for the next call. stopped (optional) is asked
    // whenever the reply is not complete in what has arrived.
    StationLink::ReadResult ReadReply(mctp::ReplyReader* reply, const std::function<bool()>& stopped = {});
    // Exactly len bytes (at most the capacity); false on a short or failed read.
    bool ReadExact(void* out, size_t len);

private:
    StationLink& link_;
    std::vector<uint8_t> buf_;
    size_t pos_ = 0, end_ = 0;
    bool closed_ = false;  // the last failed Fill met the link's orderly end, not an error
};

// Records one access-log pull writes at most (about 70 MB of record files):
// a station that announces more has the rest asked for at the next pull.
inline constexpr uint64_t kMaxPullRecords = 100000;
// A day reply's records go to the file in writes that end on a multiple of
// this many units of the file while more of the reply has arrived: 2,048
// units are 22 x 64 KiB, so such a write ends on a 64 KiB boundary and the
// page cache can take the file in large pages (writes ending mid-page cost
// it about a tenth more, and writes of half this size a few percent).
inline constexpr size_t kWriteUnits = 2048;

// The reply to one day request, read from in and appended to file in writes
// of up to kWriteUnits units. Once a full write's units are converted while
// more of the reply has arrived, a thread of the reply's own does the writes
// while the next units are received and converted. What is held goes to the
// file (or that thread) before the link is waited for, and everything is in
// the file when this returns, so nothing waits in memory for the link.
// stopped (optional) is asked before each piece is parsed; *wrote says
// whether any record reached the file.
// kFull: recordsLeft (when given: the records the pull may still write, less
// what this reply wrote) ran out before the reply's end.
enum class DayReply { kDone, kLinkFailed, kBadCount, kWriteFailed, kStopped, kFull };
DayReply ReceiveDayReply(LinkBuffer& in, records::RecordFileWriter& file, uint32_t maxBatch, size_t maxText,
                         const std::function<bool()>& stopped, bool* wrote, uint64_t* recordsLeft = nullptr);

}  // namespace kdx::device
