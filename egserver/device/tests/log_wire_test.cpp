// The day reply of the access-log service taken apart from pieces of any
// size: the same records, in order, whatever the cuts, and nothing read past
// the last batch.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "egserver/device/CardWire.h"
#include "egserver/device/LogWire.h"

using namespace kdx::logwire;

namespace {
using Bytes = std::vector<uint8_t>;

void PutBatch(Bytes* out, const std::vector<uint32_t>& times, bool last) {
    uint8_t head[kBatchHeader] = {};
    kdx::cardwire::WriteU32(head, static_cast<uint32_t>(times.size()));
    head[4] = last ? 1 : 0;
    out->insert(out->end(), head, head + sizeof head);
    for (uint32_t t : times) {
        TcpLogRecord r;
        r.date = 20240601;
        r.time = t;
        r.card = t * 7;
        r.kind = 0x31000000u;
        r.text = "rec" + std::to_string(t);
        uint8_t w[kRecord];
        EncodeRecord(r, w);
        out->insert(out->end(), w, w + kRecord);
    }
}

// Batches of 3, none and 5 records, the last one marked, then bytes that
// belong to whatever the station sends next.
Bytes Reply(size_t* replyLength) {
    Bytes b;
    PutBatch(&b, {1, 2, 3}, false);
    PutBatch(&b, {}, false);
    PutBatch(&b, {4, 5, 6, 7, 8}, true);
    *replyLength = b.size();
    b.insert(b.end(), {'n', 'e', 'x', 't'});
    return b;
}

struct Outcome {
    DayReplyParser::Status status = DayReplyParser::kMore;
    size_t consumed = 0;
    Bytes records;
};

// Feeds the stream cut at the given offsets (ascending).
Outcome FeedCut(const Bytes& stream, const std::vector<size_t>& cuts) {
    DayReplyParser parser(1000);
    Outcome o;
    auto sink = [&o](const uint8_t* r, size_t n) {
        o.records.insert(o.records.end(), r, r + n * kRecord);
        return true;
    };
    size_t from = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(stream.size());
    for (size_t to : ends) {
        size_t used = 0;
        o.status = parser.Feed(stream.data() + from, to - from, &used, sink);
        o.consumed += used;
        if (o.status != DayReplyParser::kMore) break;
        EXPECT_EQ(used, to - from);
        from = to;
    }
    return o;
}
}  // namespace

TEST(DayReplyParser, SameRecordsWhateverThePieces) {
    size_t replyLength = 0;
    const Bytes stream = Reply(&replyLength);
    const Outcome whole = FeedCut(stream, {});
    ASSERT_EQ(whole.status, DayReplyParser::kEnd);
    EXPECT_EQ(whole.consumed, replyLength);
    ASSERT_EQ(whole.records.size(), 8 * kRecord);
    EXPECT_EQ(kdx::cardwire::ReadU32(whole.records.data() + 7 * kRecord + 4), 8u);

    // One cut anywhere (inside a header, a record, the empty batch and the
    // last batch's header), two cuts at every pair of offsets, and a byte at
    // a time.
    std::vector<std::vector<size_t>> cutLists;
    for (size_t a = 1; a < stream.size(); ++a) {
        cutLists.push_back({a});
        for (size_t b = a + 1; b < stream.size(); b += 9) cutLists.push_back({a, b});
    }
    std::vector<size_t> everyByte;
    for (size_t a = 1; a < stream.size(); ++a) everyByte.push_back(a);
    cutLists.push_back(everyByte);
    std::mt19937 rng(22);
    for (int i = 0; i < 200; ++i) {
        std::vector<size_t> cuts;
        for (size_t at = 1 + rng() % 60; at < stream.size(); at += 1 + rng() % 60) cuts.push_back(at);
        cutLists.push_back(cuts);
    }
    for (const auto& cuts : cutLists) {
        const Outcome o = FeedCut(stream, cuts);
        ASSERT_EQ(o.status, DayReplyParser::kEnd) << cuts.size() << " cuts from " << cuts[0];
        ASSERT_EQ(o.consumed, replyLength) << cuts.size() << " cuts from " << cuts[0];
        ASSERT_EQ(o.records, whole.records) << cuts.size() << " cuts from " << cuts[0];
    }
}

TEST(DayReplyParser, OverlongBatchAndRefusingSinkEndTheReply) {
    Bytes b;
    PutBatch(&b, {1, 2}, false);
    uint8_t head[kBatchHeader] = {};
    kdx::cardwire::WriteU32(head, 1001);
    b.insert(b.end(), head, head + sizeof head);
    DayReplyParser parser(1000);
    size_t used = 0, seen = 0;
    auto count = [&seen](const uint8_t*, size_t n) {
        seen += n;
        return true;
    };
    EXPECT_EQ(parser.Feed(b.data(), b.size(), &used, count), DayReplyParser::kBadCount);
    EXPECT_EQ(seen, 2u);  // the records before the bad header were delivered

    DayReplyParser refusing(1000);
    EXPECT_EQ(refusing.Feed(b.data(), b.size(), &used, [](const uint8_t*, size_t) { return false; }),
              DayReplyParser::kSinkFailed);
    EXPECT_EQ(used, kBatchHeader + 2 * kRecord);

    // A reply cut short: the parser waits for the rest.
    DayReplyParser shortReply(1000);
    EXPECT_EQ(shortReply.Feed(b.data(), kBatchHeader + kRecord + 5, &used, count), DayReplyParser::kMore);
    EXPECT_EQ(shortReply.Pending(), 1u);
}

TEST(LogWire, CardNumbersAreTenDigitsOrNone) {
    for (auto [card, text] : std::vector<std::pair<uint32_t, const char*>>{{0, ""},
                                                                           {7, "0000000007"},
                                                                           {12345, "0000012345"},
                                                                           {1000000000u, "1000000000"},
                                                                           {3141592653u, "3141592653"},
                                                                           {4294967295u, "4294967295"}}) {
        TcpLogRecord r;
        r.card = card;
        uint8_t w[kRecord];
        EncodeRecord(r, w);
        DEVICE_LOG_UNIT u;
        std::memset(&u, 0x5A, sizeof u);
        ConvertRecord(w, &u);
        EXPECT_STREQ(u.cardNum, text) << card;
        EXPECT_EQ(u.cardNum[sizeof u.cardNum - 1], 0) << card;
    }
}

// A unit reused for record after record holds, byte for byte, what a fresh
// conversion of the last record gives: nothing of a longer text or a card
// number before it is left behind.
TEST(LogWire, ConversionOverAnEarlierUnitLeavesNothingOfIt) {
    auto encode = [](uint32_t card, const std::string& text, uint32_t kind) {
        const TcpLogRecord r{
            .date = 20240601, .time = 120000, .card = card, .w12 = 3, .w16 = 4, .kind = kind, .w24 = 5, .text = text};
        std::vector<uint8_t> w(kRecord);
        EncodeRecord(r, w.data());
        return w;
    };
    const std::vector<std::vector<uint8_t>> sequence = {
        encode(4294967295u, std::string(20, 'x'), 0xF7000000u),  // every byte a record can set
        encode(0, "", 0),                                        // then none of them
        encode(12, "1001", 0x31000000u), encode(7, "0123456789abcdefghijKLMN", 0x20000000u),  // cut at 20 bytes
    };
    for (size_t maxText : {size_t(20), size_t(4)}) {
        DEVICE_LOG_UNIT reused{};
        for (size_t i = 0; i < sequence.size(); ++i) {
            ConvertRecordOver(sequence[i].data(), &reused, maxText);
            DEVICE_LOG_UNIT fresh;
            std::memset(&fresh, 0x5A, sizeof fresh);
            ConvertRecord(sequence[i].data(), &fresh, maxText);
            EXPECT_EQ(std::memcmp(&reused, &fresh, sizeof fresh), 0) << "record " << i << ", maxText " << maxText;
        }
    }
}
