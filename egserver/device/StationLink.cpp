#include "egserver/device/StationLink.h"

#include <cstring>
#include <memory>

#include "egserver/device/LogWire.h"
#include "egserver/device/UnitBlockWriter.h"
#include "socket/SocketIo.h"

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
    if (!link_.Socket().Recv(reinterpret_cast<char*>(buf_.data() + end_), static_cast<int>(buf_.size() - end_), got) ||
        got <= 0)
        return false;
    end_ += static_cast<size_t>(got);
    return true;
}

bool LinkBuffer::Readable() {
    return sockwire::io::WaitReady(static_cast<int>(link_.Socket().getSocket()), false, 0) ==
           sockwire::io::Ready::kReady;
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
    bool full = false;
    logwire::DayReplyParser parser(maxBatch);
    // Records are converted straight into the writer's blocks, which are
    // written by its thread meanwhile.
    UnitBlockWriter out(file);
    uint64_t staged = 0;  // records taken by this reply
    const auto stage = [&](const uint8_t* records, size_t n) {
        if (recordsLeft && n > *recordsLeft - staged) {
            full = true;
            return false;
        }
        while (n > 0) {
            size_t room = 0;
            DEVICE_LOG_UNIT* units = out.Room(&room);
            if (!units) return false;
            const size_t take = n < room ? n : room;
            for (size_t i = 0; i < take; ++i)
                logwire::ConvertRecordOver(records + i * logwire::kRecord, &units[i], maxText);
            out.Filled(take);
            staged += take;
            records += take * logwire::kRecord;
            n -= take;
        }
        return true;
    };
    // Every way out waits for the writes: the file holds all the units taken
    // (or its whole units up to a failed write) when this returns.
    const auto finish = [&](DayReply result) {
        const bool ok = out.Finish();
        const uint64_t written = out.Written();
        *wrote = written > 0;
        if (recordsLeft) *recordsLeft -= written < *recordsLeft ? written : *recordsLeft;
        return ok ? result : DayReply::kWriteFailed;
    };
    for (;;) {
        if (in.Size() == 0) {
            // What is converted goes to the file before the link is waited for.
            if (!in.Readable()) out.Flush();
            if (!in.Fill()) return finish(DayReply::kLinkFailed);
        }
        if (stopped && stopped()) return finish(DayReply::kStopped);
        size_t used = 0;
        const logwire::DayReplyParser::Status status = parser.Feed(in.Data(), in.Size(), &used, stage);
        in.Consume(used);
        if (out.Failed()) return finish(DayReply::kWriteFailed);
        switch (status) {
        case logwire::DayReplyParser::kEnd: return finish(DayReply::kDone);
        case logwire::DayReplyParser::kMore: break;
        case logwire::DayReplyParser::kBadCount: return finish(DayReply::kBadCount);
        case logwire::DayReplyParser::kSinkFailed: return finish(full ? DayReply::kFull : DayReply::kLinkFailed);
        }
    }
}

}  // namespace kdx::device
