// The configuration export file: its LZSS code, the content's sections in
// both layouts and what an import sends for a selection.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "manager/deviceadmin/config/KdxCfgFile.h"
#include "manager/deviceadmin/config/Lzss.h"

namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Writes the value low byte first, the order in which the parser takes its counts, types and
// lengths: 0x77 becomes 77 00 00 00. Shifting instead of copying memory gives that order on any
// host.
void PutU32(std::vector<uint8_t>* b, uint32_t v) {
    for (int i = 0; i < 4; i++) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An empty span still writes its four-byte zero length. The old-layout test needs this for absent
// persons and for each empty attendance block, since the parser expects a length there.
void PutBlob(std::vector<uint8_t>* b, std::span<const uint8_t> d) {
    PutU32(b, static_cast<uint32_t>(d.size()));
    b->insert(b->end(), d.begin(), d.end());
}

TEST(Lzss, KnownCodeForAnOverlappingMatch) {
    // Three literals, then one reference back to the window's start position
    // (4078) that overlaps the bytes it produces.
    const std::vector<uint8_t> code = LzssEncodeBytes(Bytes("abcabcabc"));
    // Flag bits are used from the lowest up, a set bit meaning a literal: 0x07 is three literals
    // and then a reference. The reference holds the low eight position bits in its first byte
    // (0xEE) and the top four in the high nibble of the second (0xF), giving 0xFEE = 4078. The low
    // nibble is the length minus 3, so 3 means 6 bytes, which is twice the three bytes available
    // when the copy starts.
    EXPECT_EQ(code, (std::vector<uint8_t>{0x07, 'a', 'b', 'c', 0xEE, 0xF3}));
}

TEST(Lzss, RoundTripsInputsOfEveryShape) {
    std::mt19937 rng(7);
    std::vector<uint8_t> random(70000);
    for (auto& b : random) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> text;
    while (text.size() < 50000) {
        const std::string word = "name" + std::to_string(rng() % 300) + ",";
        text.insert(text.end(), word.begin(), word.end());
    }
    const std::vector<std::vector<uint8_t>> cases = {
        {},
        {'x'},
        std::vector<uint8_t>(17, ' '),  // the window's own fill
        std::vector<uint8_t>(5000, 0),  // runs longer than the window
        Bytes("abcdefghijklmnopqrstuvwxyz0123456789"),
        random,
        text,
    };
    for (const auto& in : cases) {
        const std::vector<uint8_t> code = LzssEncodeBytes(in);
        std::vector<uint8_t> back;
        // The limit is one byte above the expected size, so a decoder that produces a surplus byte
        // shows it in the comparison below instead of having it cut off.
        ASSERT_TRUE(LzssDecodeBytes(code, in.size() + 1, &back));
        EXPECT_EQ(back, in) << "input of " << in.size() << " bytes";
    }
    EXPECT_TRUE(LzssEncodeBytes({}).empty());
    // Size is checked for the repetitive text alone. Random bytes find few matches, and each group
    // of eight literals costs an extra flag byte, so that input may grow.
    EXPECT_LT(LzssEncodeBytes(text).size(), text.size() / 2);
}

TEST(Lzss, DecoderStopsAtItsOutputLimit) {
    // Each reference yields 18 bytes from 2 code bytes.
    std::vector<uint8_t> code;
    for (int g = 0; g < 100; g++) {
        code.push_back(0);
        // The pair is position 0 with length 15 + 3 = 18, and the zero flag byte makes all eight
        // items references. The 1700 code bytes stand for 100 * 8 * 18 = 14400 output bytes, so a
        // limit of 1000 is hit in the seventh group of 144.
        for (int i = 0; i < 8; i++) code.insert(code.end(), {0x00, 0x0F});
    }
    std::vector<uint8_t> out;
    EXPECT_FALSE(LzssDecodeBytes(code, 1000, &out));
    EXPECT_LE(out.size(), 1000u);
    // A limit equal to the exact output size must succeed; the decoder fails when it would have to
    // go past it.
    EXPECT_TRUE(LzssDecodeBytes(code, 100 * 8 * 18, &out));
    // A reference cut after its first byte ends the output there.
    EXPECT_TRUE(LzssDecodeBytes(std::vector<uint8_t>{0x01, 'a', 0x00}, 10, &out));
    // The output is replaced, not appended to: the 14400 bytes of the call before are gone.
    EXPECT_EQ(out, Bytes("a"));
}

TEST(Lzss, FileFormStoresTheCodeLengthInThePlaceholder) {
    FILE* src = std::tmpfile();
    FILE* dst = std::tmpfile();
    ASSERT_TRUE(src && dst);
    const std::string body = "skip" + std::string(3000, 'k') + "tail";
    std::fwrite(body.data(), 1, body.size(), src);
    // The seek also satisfies the C rule that a stream be repositioned between writing and
    // reading; the rewind of dst below does the same.
    std::fseek(src, 4, SEEK_SET);  // read from the current position
    const uint8_t zero[8] = {};
    std::fwrite(zero, 1, 8, dst);
    ASSERT_EQ(LzssEncode(src, dst), 0);
    // The position is taken as the file's size, so the encoder has to return to the end after
    // going back to fill in the eight-byte placeholder. Left at the start, the buffer would be too
    // small and the read back would fail.
    const long end = std::ftell(dst);
    std::vector<uint8_t> file(static_cast<size_t>(end));
    std::rewind(dst);
    ASSERT_EQ(std::fread(file.data(), 1, file.size(), dst), file.size());
    std::fclose(dst);
    std::vector<uint8_t> back;
    ASSERT_EQ(CfgContentFromFile(file, &back), CfgReadError::None);
    EXPECT_EQ(std::string(back.begin(), back.end()), body.substr(4));
}

// Builds a content with all five sections in file order: operators, devices, personnel,
// attendance, logs. Tests rely on that order when they index sections and steps, and on the logs
// being last when they cut the end off.
std::vector<uint8_t> FullContent(uint32_t version) {
    CfgContentWriter w(version);
    w.AddText(kCfgSectOperators, R"({"users":[]})");
    w.AddText(kCfgSectDevices, R"([{"name":"gate, east"}])");
    const std::vector<uint8_t> persons(2 * kCfgPersonRecordSize, 0x11);
    const std::vector<uint8_t> groups(3 * kCfgGroupRecordSize, 0x22);
    w.AddPersonnel(persons, groups);
    std::vector<std::vector<uint8_t>> blocks(kCfgAttendanceBlocks);
    // Block b holds b bytes of value b, so a block's length tells which one it is, and block 0 is
    // empty. Block 9 must have the SMTP record size or the import plan is refused.
    for (size_t b = 0; b < blocks.size(); b++) blocks[b].assign(b == 9 ? kCfgSmtpRecordSize : b, uint8_t(b));
    w.AddAttendance(blocks);
    w.AddLogs(Bytes("logblocks"));
    return w.Finish();
}

TEST(CfgFile, WrittenFileReadsBackWithEverySection) {
    const std::vector<uint8_t> content = FullContent(0x01000105);
    std::vector<uint8_t> decoded;
    ASSERT_EQ(CfgContentFromFile(CfgFileFromContent(content), &decoded), CfgReadError::None);
    ASSERT_EQ(decoded, content);
    CfgContent c;
    ASSERT_TRUE(ParseCfgContent(decoded, &c));
    EXPECT_EQ(c.sectionCount, 5u);
    // The top byte of the version comes back as 0xFF, whatever was passed in: 0x01000105 is stored
    // as 0xFF000105.
    EXPECT_EQ(c.version, 0xFF000105u);
    ASSERT_EQ(c.sections.size(), 5u);
    EXPECT_EQ(c.sections[1].type, kCfgSectDevices);
    EXPECT_EQ(std::string(c.sections[1].parts[0].begin(), c.sections[1].parts[0].end()), R"([{"name":"gate, east"}])");
    EXPECT_EQ(c.sections[3].parts.size(), kCfgAttendanceBlocks);
    EXPECT_EQ(c.sections[3].parts[13].size(), 13u);

    std::vector<CfgImportStep> steps;
    ASSERT_TRUE(PlanCfgImport(c, kCfgSelOperators | kCfgSelDevices | kCfgSelPersonnel | kCfgSelLogs, &steps));
    // One step each for operators and devices, one each for persons and groups, one per attendance
    // block and one for the logs. The personnel selection covers the attendance section too.
    ASSERT_EQ(steps.size(), 2u + 2u + kCfgAttendanceBlocks + 1u);
    EXPECT_EQ(steps[0].commandType, "user");
    EXPECT_EQ(steps[1].commandType, "device");
    EXPECT_EQ(steps[2].importKind, 4u);
    EXPECT_EQ(steps[3].importKind, 8u);
    EXPECT_EQ(steps[4].importKind, 0x10u);
    EXPECT_TRUE(steps[4].data.empty());  // empty blocks are imported too
    // Step 17 is attendance block 13, as the blocks start at step 4. Doubling 0x10 thirteen times
    // would give 0x20000, so the kinds are not a plain shift by block index.
    EXPECT_EQ(steps[17].importKind, 0x80000u);
    EXPECT_EQ(steps.back().importKind, 0x100u);
}

TEST(CfgFile, SelectionPassesOverSectionsButReadsThemWhole) {
    const std::vector<uint8_t> content = FullContent(1);
    CfgContent c;
    ASSERT_TRUE(ParseCfgContent(content, &c));
    std::vector<CfgImportStep> steps;
    ASSERT_TRUE(PlanCfgImport(c, kCfgSelLogs, &steps));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].importKind, 0x100u);
    EXPECT_EQ(steps[0].data, Bytes("logblocks"));
}

TEST(CfgFile, PersonSectionWithoutPersonsStillImportsGroups) {
    CfgContentWriter w(1);
    w.AddPersonnel({}, std::vector<uint8_t>(kCfgGroupRecordSize, 5));
    const std::vector<uint8_t> content = w.Finish();
    CfgContent c;
    ASSERT_TRUE(ParseCfgContent(content, &c));
    std::vector<CfgImportStep> steps;
    ASSERT_TRUE(PlanCfgImport(c, kCfgSelPersonnel, &steps));
    // An empty person list gives no step, unlike an empty attendance block, so the groups come
    // first here.
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].importKind, 8u);
}

TEST(CfgFile, SmtpBlockOfAnotherLengthStopsTheImport) {
    CfgContentWriter w(1);
    std::vector<std::vector<uint8_t>> blocks(kCfgAttendanceBlocks);
    blocks[9].assign(100, 0);
    w.AddAttendance(blocks);
    const std::vector<uint8_t> content = w.Finish();
    CfgContent c;
    ASSERT_TRUE(ParseCfgContent(content, &c));
    std::vector<CfgImportStep> steps;
    // The parser accepts the block, since its length prefix is sound; the record size is checked
    // when the import is planned.
    EXPECT_FALSE(PlanCfgImport(c, kCfgSelPersonnel, &steps));
}

TEST(CfgFile, OldestLayoutConvertsDevicesAndGroups) {
    std::vector<uint8_t> content(24, 0);
    std::memcpy(content.data(), "oldcfg", 6);
    // The count sits at offset 24 in both layouts, but here the first section starts at 28, where
    // the newer layout has its version. The unknown section below is included in the four.
    PutU32(&content, 4);  // sections; no version field follows
    PutU32(&content, kCfgSectDevices);
    PutU32(&content, 1);  // one 488-byte record
    std::vector<uint8_t> dev(kCfgOldDeviceRecordSize, 0);
    std::memcpy(dev.data(), "door1", 5);
    std::memcpy(dev.data() + 128, "10.0.0.9", 8);
    std::memcpy(dev.data() + 383, "admin", 5);
    std::memcpy(dev.data() + 415, "sealed", 6);
    dev[480] = 7;
    dev[484] = 9;
    content.insert(content.end(), dev.begin(), dev.end());
    PutU32(&content, kCfgSectPersonnel);
    PutBlob(&content, {});
    std::vector<uint8_t> group(kCfgOldGroupRecordSize);
    for (size_t i = 0; i < group.size(); i++) group[i] = static_cast<uint8_t>(i + 1);
    PutBlob(&content, group);
    PutU32(&content, 0x77);  // unknown: no payload
    PutU32(&content, kCfgSectAttendance);
    for (size_t b = 0; b < kCfgOldAttendanceBlocks; b++) PutBlob(&content, {});

    CfgContent c;
    ASSERT_TRUE(ParseCfgContent(content, &c));
    EXPECT_EQ(c.version, 0u);
    ASSERT_EQ(c.sections.size(), 4u);
    EXPECT_EQ(c.sections[3].parts.size(), kCfgOldAttendanceBlocks);

    std::vector<CfgImportStep> steps;
    ASSERT_TRUE(PlanCfgImport(c, kCfgSelDevices | kCfgSelPersonnel, &steps));
    // One device step, one group step and one per attendance block; the empty person list and the
    // unknown section add nothing.
    ASSERT_EQ(steps.size(), 2u + kCfgOldAttendanceBlocks);
    const std::vector<uint8_t>& d = steps[0].data;
    EXPECT_EQ(steps[0].importKind, 2u);
    ASSERT_EQ(d.size(), kCfgImportDeviceRecordSize);
    EXPECT_EQ(d[0], 0x03);
    EXPECT_EQ(d[1], 0x02);
    // Fields move by different amounts: the name from 0 to 4, the address from 128 to 132, the
    // user from 383 to 483, the password from 415 to 515, and the two numbers from 480 and 484 to
    // 600 and 604.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[4])), "door1");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[132])), "10.0.0.9");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[483])), "admin");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[515])), "sealed");
    EXPECT_EQ(d[600], 7);
    EXPECT_EQ(d[604], 9);
    const std::vector<uint8_t>& g = steps[1].data;
    ASSERT_EQ(g.size(), kCfgGroupRecordSize);
    // The group record grows from 72 to 76 bytes by four zero bytes put in at offset 8. Old byte
    // 8, value 9, lands at 12, and old byte 71, value 72, at 75.
    EXPECT_EQ(g[7], 8);
    EXPECT_EQ(g[8], 0);
    EXPECT_EQ(g[11], 0);
    EXPECT_EQ(g[12], 9);
    EXPECT_EQ(g[75], 72);
}

TEST(CfgFile, DamagedFilesAreRefused) {
    const std::vector<uint8_t> file = CfgFileFromContent(FullContent(1));
    std::vector<uint8_t> out;
    EXPECT_EQ(CfgContentFromFile(std::span(file).first(file.size() - 1), &out), CfgReadError::Short);
    EXPECT_EQ(CfgContentFromFile(std::span(file).first(5), &out), CfgReadError::Short);

    struct Case {
        const char* what;
        uint32_t type;
        uint32_t length;
    };
    for (const Case& k :
         {Case{"operator text over its limit", kCfgSectOperators, kCfgMaxOperatorText + 1},
          Case{"empty device text", kCfgSectDevices, 0}, Case{"log payload past the end", kCfgSectLogs, 100}}) {
        CfgContentWriter w(1);
        std::vector<uint8_t> c = w.Finish();
        // The finished content has no sections, so its count is raised by hand to make the parser
        // read the header appended below, which has no payload behind it.
        c[24] = 1;
        PutU32(&c, k.type);
        PutU32(&c, k.length);
        CfgContent parsed;
        EXPECT_FALSE(ParseCfgContent(c, &parsed)) << k.what;
    }
    CfgContent parsed;
    std::vector<uint8_t> cut = FullContent(1);
    cut.resize(cut.size() - 3);
    EXPECT_FALSE(ParseCfgContent(cut, &parsed));
    EXPECT_EQ(parsed.sections.size(), 4u);  // what was read before the cut
}

}  // namespace
