#include "egserver/device/StationLink.h"

#include <sys/mman.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "egserver/device/LogWire.h"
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
    const int got = sockwire::io::ReadSome(static_cast<int>(link_.Socket().getSocket()), nullptr, buf_.data() + end_,
                                           buf_.size() - end_, MSG_DONTWAIT);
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

namespace {
constexpr uint64_t kReserveUnits = 16 * kWriteUnits;  // 23 MB of the file set aside at a time

// Staging blocks of kWriteUnits units. A block converted into comes back
// here for the next day reply: a fresh one costs a page fault for each 4 KiB
// it is first written at (nearly 200 a block, slow on a virtual machine).
// A block holds zeros and units made by logwire::ConvertRecordOver only,
// which is what that conversion needs. At most kKept blocks are kept (one
// reply's); the others go back to the system.
//
// Each block is a mapping of its own rather than a malloc block: glibc
// raises its mmap threshold to the size of any mapped block freed, after
// which blocks this large (and everything smaller) are cut from the
// per-thread arenas, up to eight per core, and freed memory stays resident
// there. With every station's pull thread converting at once, a fleet of
// 200 kept about 1 MiB in each of 64 arenas for good.
class StagingBlocks {
public:
    static constexpr size_t kKept = 3;
    static DEVICE_LOG_UNIT* Take() {
        Pool& pool = Get();
        {
            std::lock_guard<std::mutex> g(pool.lock);
            if (!pool.kept.empty()) {
                DEVICE_LOG_UNIT* block = pool.kept.back();
                pool.kept.pop_back();
                return block;
            }
        }
        void* block = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return block == MAP_FAILED ? nullptr : static_cast<DEVICE_LOG_UNIT*>(block);
    }
    static void Give(DEVICE_LOG_UNIT* block) {
        if (!block) return;
        Pool& pool = Get();
        std::lock_guard<std::mutex> g(pool.lock);
        if (pool.kept.size() < kKept) {
            pool.kept.push_back(block);
            return;
        }
        munmap(block, kBytes);
    }

private:
    static constexpr size_t kBytes = kWriteUnits * sizeof(DEVICE_LOG_UNIT);
    struct Pool {
        std::mutex lock;
        std::vector<DEVICE_LOG_UNIT*> kept;
    };
    // Never destroyed: a pull still ending while the process exits gives its
    // blocks back to a pool that is still there.
    static Pool& Get() {
        static Pool* const pool = new Pool;
        return *pool;
    }
};

// The writes of one day reply. Once a full block is handed over while more
// of the reply has arrived, a thread of its own writes the blocks in order,
// so that the copy into the page cache (most of a pull) overlaps receiving
// and converting the next block; three blocks take turns, and the receiver
// waits only when all three are queued. Until then (a short reply, a link
// that keeps the pull waiting), or when no thread can be made, the blocks
// are written on the caller's thread. After a failed write no later block
// reaches the file.
class DayReplyWriter {
public:
    static constexpr int kBlocks = 3;
    explicit DayReplyWriter(records::RecordFileWriter& file) : file_(file) {}
    ~DayReplyWriter() {
        Finish();
        for (DEVICE_LOG_UNIT* block : blocks_) StagingBlocks::Give(block);
    }
    bool Init() {
        for (DEVICE_LOG_UNIT*& block : blocks_)
            if (!(block = StagingBlocks::Take())) return false;
        return true;
    }
    // The block to convert into.
    DEVICE_LOG_UNIT* Current() const { return blocks_[fill_]; }
    // Hands over the current block's first n units: queued for the thread
    // when it runs or overlap says more of the reply has arrived, else
    // written at once. Current() may then be another block. False once a
    // write failed.
    bool Hand(size_t n, bool overlap) {
        std::unique_lock<std::mutex> g(lock_);
        if (n == 0 || failed_) return !failed_;
        if (overlap && !thread_.joinable() && !threadless_) {
            try {
                thread_ = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                threadless_ = true;
            }
        }
        if (!thread_.joinable()) {
            g.unlock();
            const bool ok = file_.Append(blocks_[fill_], n);
            g.lock();
            if (ok) written_ += n;
            failed_ = !ok;
            return ok;
        }
        count_[fill_] = n;
        ++queued_;
        changed_.notify_all();
        changed_.wait(g, [this] { return queued_ < kBlocks; });
        fill_ = (fill_ + 1) % kBlocks;
        return !failed_;
    }
    // Waits until every block handed over is written (or given up after a
    // failed write); the units written.
    uint64_t Finish() {
        std::unique_lock<std::mutex> g(lock_);
        done_ = true;
        changed_.notify_all();
        g.unlock();
        if (thread_.joinable()) thread_.join();
        return written_;
    }

private:
    void Run() {
        std::unique_lock<std::mutex> g(lock_);
        for (;;) {
            changed_.wait(g, [this] { return queued_ > 0 || done_; });
            if (queued_ == 0) return;
            const int at = head_;
            if (!failed_) {
                g.unlock();
                const bool ok = file_.Append(blocks_[at], count_[at]);
                g.lock();
                if (ok) written_ += count_[at];
                failed_ = !ok;
            }
            head_ = (head_ + 1) % kBlocks;
            --queued_;
            changed_.notify_all();
        }
    }

    records::RecordFileWriter& file_;
    DEVICE_LOG_UNIT* blocks_[kBlocks] = {};
    size_t count_[kBlocks] = {};
    int fill_ = 0, head_ = 0, queued_ = 0;  // the block converted into, the next to write, those waiting
    bool done_ = false, failed_ = false, threadless_ = false;
    uint64_t written_ = 0;
    std::mutex lock_;
    std::condition_variable changed_;
    std::thread thread_;
};
}  // namespace

DayReply ReceiveDayReply(LinkBuffer& in, records::RecordFileWriter& file, uint32_t maxBatch, size_t maxText,
                         const std::function<bool()>& stopped, bool* wrote, uint64_t* recordsLeft) {
    *wrote = false;
    bool full = false, writeFailed = false;
    logwire::DayReplyParser parser(maxBatch);
    DayReplyWriter writer(file);
    if (!writer.Init()) return DayReply::kWriteFailed;
    const uint64_t startUnits = file.WholeUnits();
    uint64_t handed = 0;  // units handed to the writer
    size_t staged = 0;    // units converted into writer.Current()
    // Units to stage before the file reaches its next kWriteUnits boundary.
    size_t toBoundary = kWriteUnits - startUnits % kWriteUnits;
    // A long reply's writes go into disk blocks set aside a stretch ahead,
    // by this thread while the writing one copies: a write into blocks the
    // file system must still reserve one by one costs it a fifth more.
    uint64_t reservedTo = startUnits;
    const uint64_t reserveLimit = recordsLeft ? startUnits + *recordsLeft : UINT64_MAX;
    const auto hand = [&](bool overlap) {
        if (overlap && startUnits + handed + staged > reservedTo) {
            reservedTo = std::min(startUnits + handed + kReserveUnits, reserveLimit);
            file.Reserve(reservedTo);
        }
        const bool ok = writer.Hand(staged, overlap);
        handed += staged;
        staged = 0;
        toBoundary = kWriteUnits - (startUnits + handed) % kWriteUnits;
        return ok;
    };
    const auto end = [&](DayReply result) {
        const uint64_t written = writer.Finish();
        *wrote = written > 0;
        if (recordsLeft) *recordsLeft -= written;
        return written < handed ? DayReply::kWriteFailed : result;
    };
    const auto stage = [&](const uint8_t* records, size_t n) {
        if (recordsLeft && n > *recordsLeft - handed - staged) {
            full = true;
            return false;
        }
        while (n > 0) {
            const size_t take = std::min(n, toBoundary - staged);
            DEVICE_LOG_UNIT* const units = writer.Current() + staged;
            for (size_t i = 0; i < take; ++i)
                logwire::ConvertRecordOver(records + i * logwire::kRecord, &units[i], maxText);
            staged += take;
            records += take * logwire::kRecord;
            n -= take;
            if (staged == toBoundary && !hand(true)) {
                writeFailed = true;
                return false;
            }
        }
        return true;
    };
    for (;;) {
        // Nothing waits in memory for the link: what is staged goes to the
        // writer before the pull waits for more.
        if (in.Size() == 0 && !in.FillArrived()) {
            if (!hand(false)) return end(DayReply::kWriteFailed);
            if (!in.Fill()) return end(DayReply::kLinkFailed);
        }
        if (stopped && stopped()) return end(hand(false) ? DayReply::kStopped : DayReply::kWriteFailed);
        size_t used = 0;
        const logwire::DayReplyParser::Status status = parser.Feed(in.Data(), in.Size(), &used, stage);
        in.Consume(used);
        if (writeFailed) return end(DayReply::kWriteFailed);
        if (status == logwire::DayReplyParser::kMore) continue;
        if (!hand(false)) return end(DayReply::kWriteFailed);
        switch (status) {
        case logwire::DayReplyParser::kEnd: return end(DayReply::kDone);
        case logwire::DayReplyParser::kMore: break;
        case logwire::DayReplyParser::kBadCount: return end(DayReply::kBadCount);
        case logwire::DayReplyParser::kSinkFailed: return end(full ? DayReply::kFull : DayReply::kLinkFailed);
        }
    }
}

}  // namespace kdx::device
