#include "egserver/device/StationLink.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "egserver/device/LogWire.h"

namespace kdx::device {

int StationLink::Open(const char* host, int port, unsigned connectMs, unsigned sendMs, unsigned recvMs) {
    sock_.Close();
    if (!host || !sock_.Create(host, port, connectMs, sendMs, recvMs)) return 0;
    return sock_.Connect() ? 1 : -1;
}

bool StationLink::SendText(const std::string& text) {
    return sock_.Send(text.data(), static_cast<int>(text.size())) == 1;
}

StationLink::ReadResult StationLink::ReadReply(mctp::ReplyReader* reply, const std::function<bool()>& stopped) {
    reply->Reset();
    for (;;) {
        char c = 0;
        int got = 0;
        if (!sock_.Recv(&c, 1, got) || got < 0) return kFailed;
        if (got == 0) return kClosed;
        switch (reply->Feed(c)) {
        case mctp::ReplyReader::kDone: return kReply;
        case mctp::ReplyReader::kOverflow: return kFailed;
        case mctp::ReplyReader::kMore: break;
        }
        if (stopped && stopped()) return kStopped;
    }
}

bool StationLink::RecvExact(void* buf, int len) {
    if (len == 0) return true;
    return sock_.RecvFull(static_cast<char*>(buf), len) == len;
}

bool StationLink::SendExact(const void* buf, int len, int ms) {
    return sock_.SendFull(static_cast<const char*>(buf), len, ms) == 1;
}

bool LinkBuffer::Fill() {
    if (pos_ == end_) pos_ = end_ = 0;
    if (end_ == buf_.size() && pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    if (end_ == buf_.size()) return false;
    int got = 0;
    closed_ = false;
    if (!link_.Socket().Recv(reinterpret_cast<char*>(buf_.data() + end_), static_cast<int>(buf_.size() - end_), got) ||
        got <= 0) {
        closed_ = got == 0;
        return false;
    }
    end_ += static_cast<size_t>(got);
    return true;
}

bool LinkBuffer::FillArrived() {
    if (pos_ == end_) pos_ = end_ = 0;
    if (end_ == buf_.size()) return false;
    // The link is plain TCP: a receive that does not wait takes what the
    // kernel holds, and an end or failure is left for Fill to report.
    const ssize_t got =
        ::recv(static_cast<int>(link_.Socket().getSocket()), buf_.data() + end_, buf_.size() - end_, MSG_DONTWAIT);
    if (got <= 0) return false;
    end_ += static_cast<size_t>(got);
    return true;
}

StationLink::ReadResult LinkBuffer::ReadReply(mctp::ReplyReader* reply, const std::function<bool()>& stopped) {
    reply->Reset();
    for (;;) {
        if (Size() == 0 && !Fill()) return closed_ ? StationLink::kClosed : StationLink::kFailed;
        while (Size() > 0) {
            const mctp::ReplyReader::Status status = reply->Feed(static_cast<char>(*Data()));
            Consume(1);
            if (status == mctp::ReplyReader::kDone) return StationLink::kReply;
            if (status == mctp::ReplyReader::kOverflow) return StationLink::kFailed;
        }
        if (stopped && stopped()) return StationLink::kStopped;
    }
}

bool LinkBuffer::ReadExact(void* out, size_t len) {
    if (len > buf_.size()) return false;
    if (buf_.size() - pos_ < len) {
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    while (Size() < len)
        if (!Fill()) return false;
    std::memcpy(out, Data(), len);
    pos_ += len;
    return true;
}

DayReply ReceiveDayReply(LinkBuffer& in, records::RecordFileWriter& file, uint32_t maxBatch, size_t maxText,
                         const std::function<bool()>& stopped, bool* wrote, uint64_t* recordsLeft) {
    *wrote = false;
    bool full = false, writeFailed = false;
    logwire::DayReplyParser parser(maxBatch);
    // Zero once: a record then sets only its own fields of a unit, not all
    // 704 bytes (the pull's largest cost after the file's writes). calloc,
    // as a block this large comes as fresh pages that are zero already,
    // where clearing it by hand touched all of it once more.
    struct Free {
        void operator()(DEVICE_LOG_UNIT* p) const { std::free(p); }
    };
    std::unique_ptr<DEVICE_LOG_UNIT, Free> block(
        static_cast<DEVICE_LOG_UNIT*>(std::calloc(kWriteUnits, sizeof(DEVICE_LOG_UNIT))));
    if (!block) return DayReply::kWriteFailed;
    DEVICE_LOG_UNIT* const units = block.get();
    size_t staged = 0;
    // Units to stage before the file reaches its next kWriteUnits boundary.
    size_t toBoundary = kWriteUnits - file.WholeUnits() % kWriteUnits;
    const auto flush = [&] {
        if (staged == 0) return true;
        if (!file.Append(units, staged)) return false;
        *wrote = true;
        if (recordsLeft) *recordsLeft -= staged;
        staged = 0;
        toBoundary = kWriteUnits - file.WholeUnits() % kWriteUnits;
        return true;
    };
    const auto stage = [&](const uint8_t* records, size_t n) {
        if (recordsLeft && n > *recordsLeft - staged) {
            full = true;
            return false;
        }
        while (n > 0) {
            const size_t take = std::min(n, toBoundary - staged);
            for (size_t i = 0; i < take; ++i)
                logwire::ConvertRecordOver(records + i * logwire::kRecord, &units[staged + i], maxText);
            staged += take;
            records += take * logwire::kRecord;
            n -= take;
            if (staged == toBoundary && !flush()) {
                writeFailed = true;
                return false;
            }
        }
        return true;
    };
    for (;;) {
        // Nothing waits in memory for the link: what is staged goes to the
        // file before the pull waits for more.
        if (in.Size() == 0 && !in.FillArrived()) {
            if (!flush()) return DayReply::kWriteFailed;
            if (!in.Fill()) return DayReply::kLinkFailed;
        }
        if (stopped && stopped()) return flush() ? DayReply::kStopped : DayReply::kWriteFailed;
        size_t used = 0;
        const logwire::DayReplyParser::Status status = parser.Feed(in.Data(), in.Size(), &used, stage);
        in.Consume(used);
        if (writeFailed) return DayReply::kWriteFailed;
        if (status == logwire::DayReplyParser::kMore) continue;
        if (!flush()) return DayReply::kWriteFailed;
        switch (status) {
        case logwire::DayReplyParser::kEnd: return DayReply::kDone;
        case logwire::DayReplyParser::kMore: break;
        case logwire::DayReplyParser::kBadCount: return DayReply::kBadCount;
        case logwire::DayReplyParser::kSinkFailed: return full ? DayReply::kFull : DayReply::kLinkFailed;
        }
    }
}

}  // namespace kdx::device
