// The frame conduit and the linear frame buffer: wrap-around, frames built by
// several puts, full rings, oversize and misaligned frames, close, flow
// control, the step-by-step dump and one producer against one consumer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "netclient/media/BufferConduit.h"
#include "netclient/media/LinearFrameBuffer.h"
#include "platform/base/tests/test_util.h"

using namespace std::chrono;

namespace {
// The bytes count up from first and wrap past 255 to 0, as the counter is a uint8_t: Bytes(4, 50)
// is 50, 51, 52, 53, and Bytes(300, 0) starts over at index 256. Runs with consecutive starts join
// up, which lets a test compare a frame made of several puts with a single Bytes call.
std::vector<uint8_t> Bytes(size_t n, uint8_t first) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

// Gives each test a new conduit with a temporary KDX_HOME; the tests call Create themselves, since
// ring size and flow control differ between them.
class Conduit : public ::testing::Test {
protected:
    // The variable is set before the conduit is constructed and stays set until TearDown has
    // destroyed it, so the conduit never lives under another home directory.
    void SetUp() override {
        setenv("KDX_HOME", home_.str().c_str(), 1);
        c_ = std::make_unique<CBufferConduit>();
    }
    void TearDown() override {
        c_.reset();
        unsetenv("KDX_HOME");
    }
    // Reads one frame into a zeroed buffer of size bytes and cuts the vector to the length
    // GetFrame returned, so a comparison covers length and content at once. When no frame is
    // delivered the vector ends up empty.
    uint32_t Get(std::vector<uint8_t>* out, uint32_t size = 4096) {
        out->assign(size, 0);
        uint32_t left = 0;
        FrameDesc d;
        uint32_t n = c_->GetFrame(out->data(), size, &left, &d, 60);
        out->resize(n);
        return n;
    }
    TempDir home_;
    std::unique_ptr<CBufferConduit> c_;
};
}  // namespace

// The first frame fills all 16 bytes, so the write position stands exactly at the end. An equal
// start pointer in the second descriptor proves that the position went back to the beginning.
TEST_F(Conduit, AFrameEndingAtTheRingsEndLeavesTheNextAtItsStart) {
    ASSERT_TRUE(c_->Create(16, 0, 8192, 1));
    ASSERT_TRUE(c_->Put(Bytes(16, 0).data(), 16, 1, 7, 0));
    FrameDesc first;
    ASSERT_TRUE(c_->PeekFront(&first));
    std::vector<uint8_t> got;
    ASSERT_EQ(Get(&got), 16u);
    EXPECT_EQ(got, Bytes(16, 0));
    ASSERT_TRUE(c_->Put(Bytes(4, 50).data(), 4, 1, 8, 0));
    FrameDesc second;
    ASSERT_TRUE(c_->PeekFront(&second));
    EXPECT_EQ(second.start, first.start);
    // a frame that wraps comes out whole
    ASSERT_EQ(Get(&got), 4u);
    // The 4-byte frame left the ring at offset 4, so this one has 12 bytes up to the end and its
    // last 2 at the start.
    ASSERT_TRUE(c_->Put(Bytes(14, 100).data(), 14, 1, 9, 0));
    ASSERT_EQ(Get(&got), 14u);
    EXPECT_EQ(got, Bytes(14, 100));
}

TEST_F(Conduit, ARingWidenedUnderQueuedFramesKeepsThemWholeAndInOrder) {
    // The ring starts by cycling through its first 128 KiB; a frame that needs
    // more widens that part while other frames are queued: running over the
    // end, ending exactly at it, or with a frame only partly put.
    constexpr uint32_t K = 1024;
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, bool>> puts;  // bytes, frame ends
    };
    const Case cases[] = {
        {"over the end", {{20 * K, true}, {20 * K, true}, {200 * K, true}}},
        {"exactly to the end", {{28 * K, true}, {200 * K, true}}},
        {"a frame partly put", {{20 * K, true}, {20 * K, false}, {200 * K, true}}},
    };
    for (const Case& c : cases) {
        // Create is called again for each case, so every case begins with an empty ring whatever
        // the one before left behind.
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c_->Create(4194304, 0, 8192, 1));
        // 100 KiB in and out: what follows starts there.
        ASSERT_TRUE(c_->Put(Bytes(100 * K, 0).data(), 100 * K, 1, 0, 0));
        std::vector<uint8_t> got;
        ASSERT_EQ(Get(&got, 300 * K), 100 * K);
        // Holds what the reader should get. The last element is the frame still being put
        // together; each put adds to it, and a put that ends the frame opens a new, empty one.
        std::vector<std::vector<uint8_t>> frames(1);
        uint8_t next = 1;
        // With 28 KiB left before the 128 KiB mark, 20 KiB ends at 120 and the next 20 KiB run 12
        // KiB past the mark, back to the start. In the second case 28 KiB ends right on the mark.
        // In each case the 200 KiB put then needs more than the first part can hold.
        for (const auto& [bytes, ends] : c.puts) {
            const std::vector<uint8_t> part = Bytes(bytes, next);
            // The puts start at 1, 38 and 75, so a piece copied to the wrong place or in the wrong
            // order does not look like the right one.
            next = uint8_t(next + 37);
            ASSERT_TRUE(c_->Put(part.data(), bytes, ends ? 1 : 0, 0, 0));
            frames.back().insert(frames.back().end(), part.begin(), part.end());
            if (ends) frames.emplace_back();
        }
        // Each case ends with a put that closes its frame, so the last element is the empty one
        // opened after it and is not expected from the reader.
        frames.pop_back();
        for (const auto& want : frames) {
            ASSERT_EQ(Get(&got, 300 * K), want.size());
            EXPECT_TRUE(got == want);
        }
        EXPECT_EQ(c_->GetUsed(), 0u);
    }
}

TEST_F(Conduit, FramesOfSeveralPutsAndEndFrame) {
    ASSERT_TRUE(c_->Create(1024, 0, 8192, 1));
    c_->EndFrame(1, 2);  // nothing pending: nothing queued
    EXPECT_EQ(c_->GetFrameCount(), 0u);
    // Three puts make one frame of 3 + 4 + 5 = 12 bytes, as only the third passes the end flag.
    // The frame carries the attributes of the put that ends it, 1234 and 25, not the zeros given
    // earlier.
    c_->Put(Bytes(3, 0).data(), 3, 0, 0, 0);
    c_->Put(Bytes(4, 3).data(), 4, 0, 0, 0);
    c_->Put(Bytes(5, 7).data(), 5, 1, 1234, 25);
    c_->Put(Bytes(2, 12).data(), 2, 0, 0, 0);
    // Closes the 2 pending bytes as a frame of their own, with the attributes given here, for a
    // producer that learns only afterwards that its frame was complete.
    c_->EndFrame(1300, 0);
    ASSERT_EQ(c_->GetFrameCount(), 2u);
    std::vector<uint8_t> buf(64);
    FrameDesc d;
    // Starts at a value that GetFrame must overwrite.
    uint32_t left = 9;
    ASSERT_EQ(c_->GetFrame(buf.data(), 64, &left, &d, 60), 12u);
    EXPECT_EQ(d.attr1, 1234u);
    EXPECT_EQ(d.attr2, 25u);
    // Counts the frames still queued after this one, not the bytes, which would be 2.
    EXPECT_EQ(left, 1u);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 12), Bytes(12, 0));
    ASSERT_EQ(c_->GetFrame(buf.data(), 64, &left, &d, 60), 2u);
    EXPECT_EQ(d.attr1, 1300u);
    EXPECT_EQ(c_->GetUsed(), 0u);
}

TEST_F(Conduit, AFullRingStoresNothingAndStillWakesTheReader) {
    ASSERT_TRUE(c_->Create(10, 0, 8192, 1));
    ASSERT_TRUE(c_->Put(Bytes(6, 0).data(), 6, 0, 0, 0));
    // 6 + 5 is one byte more than the ring of 10 holds. A put is stored whole or not at all, and
    // the end flag of a refused one is ignored too, so the 6 pending bytes do not become a frame.
    EXPECT_FALSE(c_->Put(Bytes(5, 0).data(), 5, 1, 0, 0));
    EXPECT_EQ(c_->GetUsed(), 6u);
    EXPECT_EQ(c_->GetFrameCount(), 0u);

    // byte-stream read of more than is held: nothing taken, the event reset
    std::vector<uint8_t> buf(16);
    uint32_t rest = 0;
    EXPECT_EQ(c_->Read(buf.data(), 10, &rest, 60), 0u);
    EXPECT_EQ(c_->GetUsed(), 6u);
    const auto t0 = steady_clock::now();
    EXPECT_EQ(c_->Read(buf.data(), 10, &rest, 150), 0u);
    EXPECT_GE(steady_clock::now() - t0, milliseconds(140));  // nothing new: the full wait
    // a refused put signals again, so a waiting reader looks at once
    EXPECT_FALSE(c_->Put(Bytes(5, 0).data(), 5, 0, 0, 0));
    const auto t1 = steady_clock::now();
    EXPECT_EQ(c_->Read(buf.data(), 6, &rest, 2000), 6u);
    // Well under the 2000 ms the read was allowed, so it was the signal that ended the wait and
    // not the timeout.
    EXPECT_LT(steady_clock::now() - t1, milliseconds(1000));
    EXPECT_EQ(rest, 0u);
}

TEST_F(Conduit, AFrameLargerThanTheReadersBufferIsDroppedNotStalled) {
    ASSERT_TRUE(c_->Create(1024, 0, 8192, 1));
    c_->Put(Bytes(100, 0).data(), 100, 1, 1, 0);
    c_->Put(Bytes(10, 0).data(), 10, 1, 2, 0);
    std::vector<uint8_t> buf(99);
    FrameDesc d;
    uint32_t left = 0;
    // The frame is one byte longer than the buffer. It is taken off the queue and counted as
    // dropped; left at the front, it would keep the 10-byte frame behind it from ever being read.
    EXPECT_EQ(c_->GetFrame(buf.data(), 99, &left, &d, 60), 0u);
    EXPECT_EQ(buf, std::vector<uint8_t>(99, 0));  // nothing of it written
    EXPECT_EQ(c_->GetDropped(), 1u);
    EXPECT_EQ(c_->GetFrameCount(), 1u);
    EXPECT_EQ(c_->WaitFrame(buf.data(), 99, &left, &d, 60), 10u);
    EXPECT_EQ(d.attr1, 2u);
}

TEST_F(Conduit, DescriptorsThatNoLongerMatchTheBytesEmptyTheConduit) {
    ASSERT_TRUE(c_->Create(1024, 0, 8192, 1));
    c_->Put(Bytes(10, 0).data(), 10, 1, 1, 0);
    c_->Put(Bytes(10, 0).data(), 10, 1, 2, 0);
    FrameDesc d;
    ASSERT_TRUE(c_->PeekFront(&d));
    // Forges the front descriptor to claim 50 bytes while the ring holds 20.
    d.length = 50;
    ASSERT_TRUE(c_->ReplaceFront(d));
    std::vector<uint8_t> buf(64);
    uint32_t left = 0;
    EXPECT_EQ(c_->GetFrame(buf.data(), 64, &left, &d, 60), 0u);
    EXPECT_EQ(c_->GetUsed(), 0u);
    EXPECT_EQ(c_->GetFrameCount(), 0u);
    // Both frames count as dropped, the intact second one too: once one length is wrong, the start
    // of the frames after it cannot be relied on, so everything goes.
    EXPECT_EQ(c_->GetDropped(), 2u);
    // and goes on in step with the producer
    c_->Put(Bytes(7, 3).data(), 7, 1, 3, 0);
    EXPECT_EQ(c_->GetFrame(buf.data(), 64, &left, &d, 60), 7u);
    EXPECT_EQ(buf[0], 3);
    FrameDesc none;
    EXPECT_FALSE(c_->PeekFront(&none));
    EXPECT_FALSE(c_->ReplaceFront(none));
}

TEST_F(Conduit, CloseReleasesWaitersAndRefusesTransfersUntilReset) {
    ASSERT_TRUE(c_->Create(64, 1, 8192, 1));
    ASSERT_TRUE(c_->Put(Bytes(60, 0).data(), 60, 1, 0, 0));  // flow control: the one signal is used
    std::atomic<int> done{0};
    std::thread frameReader([&] {
        std::vector<uint8_t> buf(8);  // too small: the reader keeps waiting
        uint32_t left;
        FrameDesc d;
        // The 60-byte frame does not fit into 8 bytes, so WaitFrame returns 0 and the loop waits
        // again until done is set.
        while (c_->WaitFrame(buf.data(), 8, &left, &d, 10000) == 0 && !done.load()) {}
    });
    std::thread byteReader([&] {
        std::vector<uint8_t> buf(100);
        uint32_t rest;
        // A ring of 64 can never hold 100 bytes, so this read cannot succeed.
        c_->Read(buf.data(), 100, &rest, 10000);
    });
    std::this_thread::sleep_for(milliseconds(100));
    const auto t0 = steady_clock::now();
    // Set before Close, so that the frame reader, once released with 0, finds it and leaves the
    // loop instead of starting another wait.
    done = 1;
    c_->Close();
    frameReader.join();
    byteReader.join();
    // The readers' own waits last 10 seconds, so finishing within 2 shows that they did not run
    // into their timeouts.
    EXPECT_LT(steady_clock::now() - t0, milliseconds(2000));
    const auto t1 = steady_clock::now();
    EXPECT_FALSE(c_->Put(Bytes(1, 0).data(), 1, 1, 0, 0));
    // A closed conduit refuses at once, without the wait of about a second that a put under flow
    // control otherwise spends on the space signal.
    EXPECT_LT(steady_clock::now() - t1, milliseconds(500));
    std::vector<uint8_t> buf(64);
    uint32_t left;
    FrameDesc d;
    EXPECT_EQ(c_->GetFrame(buf.data(), 64, &left, &d, 10), 0u);
    c_->Reset();
    EXPECT_TRUE(c_->Put(Bytes(4, 0).data(), 4, 1, 0, 0));
    // Getting 4 bytes, not 60, shows that nothing from before the reset is still queued ahead of
    // the new frame.
    EXPECT_EQ(c_->GetFrame(buf.data(), 64, &left, &d, 10), 4u);
}

TEST_F(Conduit, FlowControlHoldsTheProducerUntilTheReaderDrains) {
    ASSERT_TRUE(c_->Create(4096, 1, 100, 1));
    ASSERT_TRUE(c_->Put(Bytes(50, 0).data(), 50, 1, 0, 0));
    // no reader yet: the next put finds no space signal and gives up after a second
    const auto t0 = steady_clock::now();
    // The ring of 4096 has ample room for another 50 bytes; it is the missing signal that refuses
    // the put, not the fill level.
    EXPECT_FALSE(c_->Put(Bytes(50, 0).data(), 50, 1, 0, 0));
    EXPECT_GE(steady_clock::now() - t0, milliseconds(900));
    // a reader that drains lets exactly one put through per signal
    std::thread reader([&] {
        std::this_thread::sleep_for(milliseconds(100));
        std::vector<uint8_t> buf(64);
        uint32_t left;
        FrameDesc d;
        c_->WaitFrame(buf.data(), 64, &left, &d, 1000);
    });
    const auto t1 = steady_clock::now();
    EXPECT_TRUE(c_->Put(Bytes(50, 0).data(), 50, 1, 0, 0));
    // The reader sleeps 100 ms before it drains, so a put that returned much sooner would not have
    // waited for it. The lower bound leaves room for the thread's start.
    EXPECT_GE(steady_clock::now() - t1, milliseconds(50));
    reader.join();
}

// Frames of 1 to 700 bytes go through a ring of 5000, so it wraps many times while both threads
// are at work. The fixed seed gives the same lengths on every run.
TEST_F(Conduit, OneProducerAndOneConsumerKeepEveryFrameWhole) {
    ASSERT_TRUE(c_->Create(5000, 0, 8192, 1));
    constexpr int kFrames = 3000;
    std::thread producer([&] {
        std::mt19937 rng(7);
        for (int i = 0; i < kFrames; ++i) {
            const uint32_t n = 1 + rng() % 700;
            std::vector<uint8_t> f(n, uint8_t(i));
            // The first byte carries the low 8 bits of the length (700 gives 188) and the others
            // the low 8 bits of the frame number, so the reader can spot a cut or mixed frame from
            // its content alone.
            f[0] = uint8_t(n);
            // split in two puts now and then, as the receivers assemble frames
            const uint32_t first = (i % 3 == 0) ? n / 2 : n;
            while (!c_->Put(f.data(), first, first == n ? 1 : 0, uint32_t(i), 0)) std::this_thread::yield();
            if (first != n)
                while (!c_->Put(f.data() + first, n - first, 1, uint32_t(i), 0)) std::this_thread::yield();
        }
    });
    int got = 0;
    std::vector<uint8_t> buf(1024);
    while (got < kFrames) {
        uint32_t left;
        FrameDesc d;
        const uint32_t n = c_->WaitFrame(buf.data(), 1024, &left, &d, 100);
        // Nothing arrived within the wait, which is no error here: the producer may just be slow.
        if (n == 0) continue;
        // The attribute is the frame number, so this catches a lost, repeated or reordered frame.
        ASSERT_EQ(d.attr1, uint32_t(got));
        ASSERT_EQ(buf[0], uint8_t(n));
        for (uint32_t k = 1; k < n; ++k) ASSERT_EQ(buf[k], uint8_t(got)) << got;
        ++got;
    }
    producer.join();
    EXPECT_EQ(c_->GetDropped(), 0u);
}

TEST_F(Conduit, TheDumpFileReplaysItsRecordsInOrderAndIsTheConduitsOwn) {
    ASSERT_TRUE(c_->Create(1024, 0, 8192, 1));
    CBufferConduit other;
    ASSERT_TRUE(other.Create(1024, 0, 8192, 1));
    EXPECT_NE(c_->DumpPath(), other.DumpPath());
    ASSERT_TRUE(c_->DumpWrite(Bytes(5, 1).data(), 5, 40));
    ASSERT_TRUE(c_->DumpWrite(Bytes(300, 0).data(), 300, 80));
    ASSERT_TRUE(c_->DumpWrite(Bytes(3, 9).data(), 3, 120));
    ASSERT_TRUE(other.DumpWrite(Bytes(2, 0).data(), 2, 0));
    const std::string dump = readAll(c_->DumpPath());
    // Three records, each with a 16-byte header, and 5 + 300 + 3 = 308 bytes of content.
    ASSERT_EQ(dump.size(), 3 * 16 + 308u);
    // The length 5 stands at offset 4 and the time 40 (0x28) at offset 8, low byte first. The size
    // 16 is passed because the literal contains zero bytes, at which a plain C string would end.
    EXPECT_EQ(dump.substr(0, 16), std::string("\0\0\0\0\5\0\0\0\x28\0\0\0\0\0\0\0", 16));

    std::vector<uint8_t> buf(100, 0xEE);
    FrameDesc d;
    EXPECT_EQ(c_->DumpRead(buf.data(), 100, nullptr, &d, 0), 5u);
    EXPECT_EQ(d.attr1, 40u);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 5), Bytes(5, 1));
    // longer than the buffer: nothing written into it, the record skipped
    std::fill(buf.begin(), buf.end(), 0xEE);
    EXPECT_EQ(c_->DumpRead(buf.data(), 100, nullptr, &d, 0), 0u);
    EXPECT_EQ(buf, std::vector<uint8_t>(100, 0xEE));
    EXPECT_EQ(c_->DumpRead(buf.data(), 100, nullptr, &d, 0), 3u);
    EXPECT_EQ(d.attr1, 120u);
    // At the end of the file the result is 0, the same as for a skipped record, and asking again
    // does no harm to the read position.
    EXPECT_EQ(c_->DumpRead(buf.data(), 100, nullptr, &d, 0), 0u);
    EXPECT_EQ(c_->DumpRead(buf.data(), 100, nullptr, &d, 0), 0u);
    // a record written later is read then
    ASSERT_TRUE(c_->DumpWrite(Bytes(2, 4).data(), 2, 160));
    EXPECT_EQ(c_->DumpRead(buf.data(), 100, nullptr, &d, 0), 2u);

    // releasing one conduit deletes its own file only
    EXPECT_NE(c_->Release(), 0);
    EXPECT_FALSE(std::filesystem::exists(c_->DumpPath()));
    EXPECT_TRUE(std::filesystem::exists(other.DumpPath()));
}

TEST(LinearFrameBufferTest, RateDurationAndBounds) {
    LinearFrameBuffer b;
    EXPECT_EQ(b.FrameRate(), 0);
    EXPECT_EQ(b.Duration(), 0u);
    const uint8_t f[3] = {1, 2, 3};
    ASSERT_TRUE(b.Append(f, 3, 0));
    EXPECT_EQ(b.FrameRate(), 0);
    EXPECT_EQ(b.Duration(), 0u);
    ASSERT_TRUE(b.Append(f, 2, 40));
    // 40 ms over 2 frames is 20 ms each, hence 50; the single gap of 40 ms would give 25.
    EXPECT_EQ(b.FrameRate(), 50);  // the span divided by the frames, not the gaps
    EXPECT_EQ(b.Duration(), 40u);
    FrameDesc d;
    ASSERT_TRUE(b.Pop(&d));
    EXPECT_EQ(d.length, 3u);
    EXPECT_EQ(d.start[2], 3);
    ASSERT_TRUE(b.Pop(&d));
    EXPECT_FALSE(b.Pop(&d));

    // A capacity of 4 takes the first 3 bytes, but 3 + 2 = 5 is refused.
    ASSERT_TRUE(b.Alloc(4));
    EXPECT_TRUE(b.Append(f, 3, 0));
    EXPECT_FALSE(b.Append(f, 2, 0));  // does not fit
    // The limit itself is still allowed; one byte more is not.
    EXPECT_TRUE(b.Alloc(LinearFrameBuffer::kMaxCapacity));
    EXPECT_FALSE(b.Alloc(LinearFrameBuffer::kMaxCapacity + 1));
}
