// A day reply received into a record file: the file must hold exactly the
// units of the records taken, in order, however the link cuts the reply,
// and must hold them before the link is waited for.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "egserver/device/CardWire.h"
#include "egserver/device/LogWire.h"
#include "egserver/device/StationLink.h"
#include "socket/tests/LoopbackPeer.h"

using namespace kdx;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {
// Several batches, and many more records than one read of the link takes.
constexpr size_t kCount = 5000;

std::vector<uint8_t> Record(size_t i) {
    logwire::TcpLogRecord r;
    r.date = 20240601;
    r.time = uint32_t(i % 240000);
    r.card = i % 7 == 0 ? 0 : uint32_t(i * 7919);
    r.w12 = uint32_t(i);
    r.kind = 0x31000000u + uint32_t(i % 3);
    r.text = std::to_string(i);
    std::vector<uint8_t> w(logwire::kRecord);
    logwire::EncodeRecord(r, w.data());
    return w;
}

// The reply's bytes (batches of at most 1000) and the file each record
// makes when converted on its own.
struct Reply {
    std::string wire, file;
    explicit Reply(size_t count) {
        for (size_t from = 0; from < count || from == 0; from += 1000) {
            const size_t n = count - from < 1000 ? count - from : 1000;
            uint8_t head[logwire::kBatchHeader] = {};
            cardwire::WriteU32(head, uint32_t(n));
            head[4] = from + n == count ? 1 : 0;
            wire.append(reinterpret_cast<char*>(head), sizeof head);
            for (size_t i = from; i < from + n; ++i) {
                const auto r = Record(i);
                wire.append(reinterpret_cast<const char*>(r.data()), r.size());
                DEVICE_LOG_UNIT u;
                logwire::ConvertRecord(r.data(), &u);
                file.append(reinterpret_cast<const char*>(&u), sizeof u);
            }
            if (count == 0) break;
        }
    }
    // The wire offset just behind record i (and its batch header).
    size_t Behind(size_t i) const { return (i / 1000 + 1) * logwire::kBatchHeader + i * logwire::kRecord; }
};

// The disk a file holds: its units and any blocks set aside past them.
uint64_t DiskBytes(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : 0;
}
// The file system's own index blocks for a file, beside its data.
constexpr uint64_t kIndexMargin = 1 << 20;

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

using Peer = sockwire_test::LoopbackPeer;

// Bytes [from, to) of the reply.
void SendBytes(int fd, const std::string& bytes, size_t from, size_t to) {
    Peer::SendAll(fd, bytes.substr(from, to - from));
}

bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/kdx-day-reply-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

struct Outcome {
    device::DayReply result;
    bool wrote;
    uint64_t left;
};

Outcome Receive(int port, records::RecordFileWriter& file, uint64_t left = device::kMaxPullRecords) {
    device::StationLink link;
    // A receive time-out far beyond the tests' waits: a wait that ends shows
    // the link's bytes, not the time-out.
    EXPECT_EQ(link.Open("127.0.0.1", port, 5000, 5000, 60000), 1);
    device::LinkBuffer in(link);
    Outcome o{};
    o.left = left;
    o.result = device::ReceiveDayReply(in, file, 1000000, 20, {}, &o.wrote, &o.left);
    return o;
}
}  // namespace

TEST(DayReply, TheFileHoldsEveryRecordInOrderHoweverTheLinkCutsIt) {
    const Reply reply(kCount);
    struct Case {
        const char* name;
        size_t piece;  // bytes per send (0: all at once)
        size_t held;   // units the file holds before the reply
    } cases[] = {{"all at once", 0, 0},
                 {"pieces cutting records and headers", 4099, 0},
                 {"tiny pieces", 331, 0},
                 // Writes end on multiples of kWriteUnits units of the file,
                 // so the first one here is shorter than the rest.
                 {"behind units held, off the write boundary", 0, device::kWriteUnits - 24},
                 {"behind units held, on the write boundary", 4099, device::kWriteUnits}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.path + "/20240601_1.log2";
        const std::string before(c.held * sizeof(DEVICE_LOG_UNIT), 'h');
        std::ofstream(path, std::ios::binary) << before;
        Peer peer([&](int fd) {
            const size_t step = c.piece ? c.piece : reply.wire.size();
            for (size_t at = 0; at < reply.wire.size(); at += step)
                SendBytes(fd, reply.wire, at, std::min(at + step, reply.wire.size()));
        });
        records::RecordFileWriter file;
        ASSERT_TRUE(file.Open(path));
        const Outcome o = Receive(peer.port(), file);
        EXPECT_EQ(o.result, device::DayReply::kDone);
        EXPECT_TRUE(o.wrote);
        EXPECT_EQ(o.left, device::kMaxPullRecords - kCount);
        EXPECT_EQ(file.WholeUnits(), c.held + kCount);
        EXPECT_TRUE(ReadAll(path) == before + reply.file) << "the same bytes as converting each record alone";
        file.Close();
        EXPECT_LE(DiskBytes(path), fs::file_size(path) + kIndexMargin) << "blocks set aside past the end stay";
    }
}

// A stop between pieces that arrived without a wait: the records taken
// before it are in the file, none is left behind in memory, whether the
// units held were all staged or partly with the writing thread.
TEST(DayReply, AStopLeavesEveryRecordTakenInTheFile) {
    const Reply reply(kCount);
    struct Case {
        const char* name;
        size_t piece;  // the link buffer's capacity
        int stopAt;    // the call of stopped that says yes
    } cases[] = {{"fewer than a write's units held", 16 * 1024, 3},
                 // Enough 20 KiB pieces for more than one write's units.
                 {"a full write handed to the writing thread", 20 * 1024,
                  static_cast<int>(device::kWriteUnits * logwire::kRecord / (20 * 1024)) + 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Peer peer([&](int fd) { SendBytes(fd, reply.wire, 0, reply.wire.size()); });
        records::RecordFileWriter file;
        ASSERT_TRUE(file.Open(dir.path + "/20240601_1.log2"));
        device::StationLink link;
        ASSERT_EQ(link.Open("127.0.0.1", peer.port(), 5000, 5000, 60000), 1);
        // Every piece up to the stop is queued before the first read, so
        // they come without waits: more than a write's records, more than a
        // default receive buffer holds.
        const int receiveBuffer = 1 << 20;
        ::setsockopt(static_cast<int>(link.Socket().getSocket()), SOL_SOCKET, SO_RCVBUF, &receiveBuffer,
                     sizeof receiveBuffer);
        device::LinkBuffer in(link, c.piece);
        ASSERT_TRUE(WaitUntil([&] {
            int queued = 0;
            return ::ioctl(static_cast<int>(link.Socket().getSocket()), FIONREAD, &queued) == 0 &&
                   static_cast<size_t>(queued) >= static_cast<size_t>(c.stopAt) * c.piece;
        }));
        int asked = 0;
        bool wrote = false;
        uint64_t left = device::kMaxPullRecords;
        EXPECT_EQ(device::ReceiveDayReply(
                      in, file, 1000000, 20, [&] { return ++asked == c.stopAt; }, &wrote, &left),
                  device::DayReply::kStopped);
        // The bytes not taken: those in the buffer and the rest of the link.
        std::string rest(reinterpret_cast<const char*>(in.Data()), in.Size());
        for (in.Consume(in.Size()); in.Fill(); in.Consume(in.Size()))
            rest.append(reinterpret_cast<const char*>(in.Data()), in.Size());
        ASSERT_TRUE(reply.wire.compare(reply.wire.size() - rest.size(), rest.size(), rest) == 0);
        const size_t taken = reply.wire.size() - rest.size();
        // Records whose last byte was taken (a record cut by a piece's end
        // is not one of them).
        size_t whole = 0;
        while (whole < kCount && reply.Behind(whole) + logwire::kRecord <= taken) ++whole;
        ASSERT_GT(whole, 0u);
        EXPECT_EQ(file.WholeUnits(), whole) << "every record taken before the stop";
        EXPECT_TRUE(wrote);
        EXPECT_EQ(left, device::kMaxPullRecords - whole);
        EXPECT_TRUE(ReadAll(file.Path()) == reply.file.substr(0, whole * sizeof(DEVICE_LOG_UNIT)));
    }
}

TEST(DayReply, WhatHasArrivedIsInTheFileWhileTheLinkPauses) {
    const Reply reply(kCount);
    TempDir dir;
    const std::string path = dir.path + "/20240601_1.log2";
    // 1,500 records and part of the next, then nothing until the file shows
    // the 1,500; then the link breaks.
    const size_t held = 1500;
    std::atomic<bool> seen{false};
    Peer peer([&](int fd) {
        SendBytes(fd, reply.wire, 0, reply.Behind(held) + 17);
        seen = WaitUntil([&] { return fs::exists(path) && fs::file_size(path) == held * sizeof(DEVICE_LOG_UNIT); });
    });
    records::RecordFileWriter file;
    ASSERT_TRUE(file.Open(path));
    const Outcome o = Receive(peer.port(), file);
    EXPECT_TRUE(seen) << "the records waited in memory for the link";
    EXPECT_EQ(o.result, device::DayReply::kLinkFailed);
    EXPECT_TRUE(o.wrote);
    EXPECT_EQ(ReadAll(path), reply.file.substr(0, held * sizeof(DEVICE_LOG_UNIT))) << "whole records only";
}

TEST(DayReply, ThePullsLimitAndAFailedWriteEndTheReply) {
    const Reply reply(kCount);
    {
        SCOPED_TRACE("limit");
        TempDir dir;
        Peer peer([&](int fd) { SendBytes(fd, reply.wire, 0, reply.wire.size()); });
        records::RecordFileWriter file;
        ASSERT_TRUE(file.Open(dir.path + "/20240601_1.log2"));
        const Outcome o = Receive(peer.port(), file, 4500);
        EXPECT_EQ(o.result, device::DayReply::kFull);
        const uint64_t units = file.WholeUnits();
        EXPECT_GT(units, 0u);
        EXPECT_LE(units, 4500u);
        EXPECT_EQ(o.left, 4500 - units) << "the limit less what was written";
        EXPECT_EQ(ReadAll(file.Path()), reply.file.substr(0, units * sizeof(DEVICE_LOG_UNIT)));
        EXPECT_LE(DiskBytes(file.Path()), 4500 * sizeof(DEVICE_LOG_UNIT) + kIndexMargin)
            << "no more set aside than the pull may write";
    }
    {
        SCOPED_TRACE("disk full");
        // The file may not grow past 1 MB: a write past it fails.
        TempDir dir;
        Peer peer([&](int fd) { SendBytes(fd, reply.wire, 0, reply.wire.size()); });
        records::RecordFileWriter file;
        ASSERT_TRUE(file.Open(dir.path + "/20240601_1.log2"));
        const auto oldXfsz = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 1000000;
        ::setrlimit(RLIMIT_FSIZE, &small);
        const Outcome o = Receive(peer.port(), file);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldXfsz);
        EXPECT_EQ(o.result, device::DayReply::kWriteFailed);
        const std::string got = ReadAll(file.Path());
        EXPECT_EQ(got.size() % sizeof(DEVICE_LOG_UNIT), 0u) << "whole units only";
        EXPECT_TRUE(got == reply.file.substr(0, got.size())) << "nothing after the failed write";
        EXPECT_EQ(o.wrote, !got.empty());
        EXPECT_EQ(o.left, device::kMaxPullRecords - got.size() / sizeof(DEVICE_LOG_UNIT));
        file.Close();
        EXPECT_LE(DiskBytes(dir.path + "/20240601_1.log2"), got.size() + kIndexMargin);
    }
}

// The login reply read through the pull's buffer: the day list sent in the
// same segment stays for the next read, and a link that ends mid-reply is
// told from one that fails, as the pulls wait before reconnecting to one.
TEST(DayReply, TheLoginReplyLeavesTheDayListInTheBuffer) {
    const std::string login = "CMD:AUTH_USERNAME LOG/1.0 SC\n@1@0@\nEND\n";
    std::string entry(logwire::kDayEntry, '\0');
    cardwire::WriteU32(reinterpret_cast<uint8_t*>(entry.data()), 20240601);
    cardwire::WriteU32(reinterpret_cast<uint8_t*>(entry.data()) + 4, 1);
    entry[8] = 1;
    struct Case {
        const char* name;
        std::string bytes;
        device::StationLink::ReadResult want;
    } cases[] = {{"reply and day list in one segment", login + entry, device::StationLink::kReply},
                 {"link ends mid-reply", login.substr(0, 20), device::StationLink::kClosed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer([&](int fd) { Peer::SendAll(fd, c.bytes); });
        device::StationLink link;
        ASSERT_EQ(link.Open("127.0.0.1", peer.port(), 5000, 5000, 60000), 1);
        device::LinkBuffer in(link);
        mctp::ReplyReader reply;
        ASSERT_EQ(in.ReadReply(&reply), c.want);
        if (c.want != device::StationLink::kReply) continue;
        EXPECT_EQ(std::string(reply.Text()), login);
        uint8_t got[logwire::kDayEntry];
        ASSERT_TRUE(in.ReadExact(got, sizeof got));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(got), sizeof got), entry);
    }
}
