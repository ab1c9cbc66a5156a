// Mail text pieces: base64, encoded headers, addresses, dot-stuffing, date,
// boundary and the header block.
#include "socket/MailCompose.h"
#include "socket/SmtpSocket.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <vector>

using namespace sockwire::mail;

namespace {

// Checks the pieces of a mail message, from base64 and encoded headers to the complete header
// block, mostly against exact strings. Two helpers take results apart. Lines cuts at each CRLF and
// keeps the rest, so text that ends in CRLF yields a last, empty element, and the expected line
// counts include it. Unbase64 is a decoder of its own, so encoded text can be compared with its
// input without trusting the code under test. The date test changes the time zone of the whole
// process and puts it back at the end.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2)
        out.push_back(text.substr(start, p - start));
    out.push_back(text.substr(start));
    return out;
}

// Each character adds six bits to v, and a byte goes out once eight are there. "Zg==" gives 25 and
// 32, so v is 25 * 64 + 32 = 1632; of its 12 bits the upper eight are 102, the letter f. Padding
// and line breaks are not in the alphabet and are skipped, so wrapped text can be passed as it is.
std::string Unbase64(const std::string& s) {
    static const std::string a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned v = 0;
    int bits = 0;
    for (char c : s) {
        const size_t i = a.find(c);
        if (i == std::string::npos) continue;
        v = (v << 6) | static_cast<unsigned>(i);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((v >> bits) & 0xFF);
        }
    }
    return out;
}

TEST(MailBase64, Rfc4648VectorsAndBothEncoders) {
    const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"},
                                                         {std::string("\xff\xfe\x00", 3), "//4A"}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(Base64(in), out) << in;
        // Four characters for each full group of three bytes, four more for a rest and one for the
        // final zero: 4 bytes need 8 + 1, and 4 / 3 * 4 + 5 is 9.
        std::vector<char> buf(in.size() / 3 * 4 + 5, 0);
        Base64Encode(reinterpret_cast<const unsigned char*>(in.data()), buf.data(), static_cast<int>(in.size()));
        EXPECT_EQ(std::string(buf.data()), out) << in;
    }
}

TEST(MailBase64, AttachmentLinesAreAtMost76Characters) {
    std::string data;
    for (int i = 0; i < 100; ++i) data += static_cast<char>(i * 7);
    const std::string text = Base64Lines(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    const auto lines = Lines(text);
    ASSERT_EQ(lines.size(), 3u);  // two lines and the empty rest after the last CRLF
    // A line of 76 characters holds 57 bytes. Of the 100, 43 remain: 14 groups of three and one
    // byte over make 15 * 4 = 60 characters, and the single byte brings two padding signs.
    EXPECT_EQ(lines[0].size(), 76u);
    EXPECT_EQ(lines[1].size(), 60u);  // 43 bytes
    EXPECT_EQ(lines[1].substr(58), "==");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(Unbase64(text), data);
    EXPECT_EQ(Base64Lines(nullptr, 0), "");
}

TEST(MailHeaders, TextIsEncodedUnlessPlainAscii) {
    EXPECT_EQ(EncodeHeaderText("Monthly report"), "Monthly report");
    // Line breaks and 8-bit text never stand in a header as they are.
    const std::string cases[] = {"Report\r\nBcc: victim@example.com", "Bericht f\xc3\xbcr M\xc3\xa4rz",
                                 std::string(40, 'x') + "\xe8\x80\x83\xe5\x8b\xa4\xe6\x8a\xa5\xe5\x91\x8a" +
                                     std::string(40, 'y') + "\xe8\x80\x83\xe5\x8b\xa4",
                                 "=?UTF-8?B?injected?="};
    // The third input has 98 bytes. A word of 75 characters has room for 45, so it must be split,
    // and a cut after exactly 45 would fall inside its second multi-byte character (40 + 3 + 2).
    // The last input is plain ASCII but looks like an encoded word, and a mail reader would decode
    // it if it stood as it is.
    for (const auto& in : cases) {
        const std::string enc = EncodeHeaderText(in);
        std::string decoded;
        size_t start = 0;
        for (const auto& word : Lines(enc)) {
            std::string w = word;
            if (start++ > 0) {
                ASSERT_EQ(w[0], ' ') << in;  // folded continuation
                w = w.substr(1);
            }
            ASSERT_LE(w.size(), 75u) << in;
            ASSERT_EQ(w.rfind("=?UTF-8?B?", 0), 0u) << in;
            ASSERT_EQ(w.substr(w.size() - 2), "?=") << in;
            // The opening mark has 10 characters and the closing one 2, hence 10 and 12. The check
            // below looks at the first byte: 0x80 to 0xBF only continue a character, so a word
            // that begins with one was cut in the middle.
            const std::string part = Unbase64(w.substr(10, w.size() - 12));
            // Each word holds whole UTF-8 characters.
            ASSERT_NE(static_cast<unsigned char>(part[0]) & 0xC0, 0x80u) << in;
            decoded += part;
        }
        // CR and LF each turn into a space of their own, so "Report\r\nBcc" is expected with two
        // spaces.
        std::string expect = in;
        for (auto& c : expect)
            if (c == '\r' || c == '\n') c = ' ';
        EXPECT_EQ(decoded, expect);
    }
}

TEST(MailHeaders, MailboxesAndAddresses) {
    EXPECT_EQ(FormatMailbox("Ann Lee", "ann@example.com"), "\"Ann Lee\" <ann@example.com>");
    EXPECT_EQ(FormatMailbox("say \"hi\"", "a@b"), "\"say \\\"hi\\\"\" <a@b>");
    // An encoded name stands without quotes, since mail readers do not decode encoded words inside
    // a quoted string.
    EXPECT_EQ(FormatMailbox("Zo\xc3\xab", "z@b"), "=?UTF-8?B?Wm/Dqw==?= <z@b>");
    // A line break would end the SMTP command and begin another, and a comma would turn one
    // address into two. FormatMailbox answers such an address with an empty string, which callers
    // have to expect.
    for (const char* bad : {"", "a@b>\r\nRCPT TO:<x@y", "a b@c", "<a@b>", "a@b,c@d", "\"a\"@b"}) {
        EXPECT_FALSE(IsSafeAddress(bad)) << bad;
        EXPECT_EQ(FormatMailbox("n", bad), "") << bad;
    }
    EXPECT_TRUE(IsSafeAddress("first.last+tag@sub.example.org"));
    EXPECT_EQ(FileNameOf("C:\\dir\\report.csv"), "report.csv");
    EXPECT_EQ(FileNameOf("/var/tmp/data.bin"), "data.bin");
    EXPECT_EQ(FileNameOf("plain.txt"), "plain.txt");
    EXPECT_EQ(FileNameParam("filename", "report.csv"), "filename=\"report.csv\"");
    // A name outside ASCII takes the extended form with an asterisk, the character set and percent
    // escapes: the two bytes of the accented letter become %C3%A9 and the space %20.
    EXPECT_EQ(FileNameParam("name", "b\xc3\xa9 x.csv"), "name*=UTF-8''b%C3%A9%20x.csv");
}

TEST(MailBody, DotStuffingAndLineEnds) {
    // A line holding a single dot ends the message in SMTP, so a dot at the start of a line gets
    // one more, while one in mid-line stays. Lone CR or LF becomes CRLF first, and a dot after it
    // then counts as the start of a line.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {".starts", "..starts"},
        {"a\r\n.\r\nb", "a\r\n..\r\nb"},
        {"bare\nlf\n.dot", "bare\r\nlf\r\n..dot"},
        {"cr\rend", "cr\r\nend"},
        {"mid.dot\r\n..two", "mid.dot\r\n...two"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(DotStuff(in), out) << in;
}

TEST(MailDate, LocalZoneInRfc5322Form) {
    const char* old = std::getenv("TZ");
    // Copied, because the setenv calls below may invalidate the pointer from getenv.
    const std::string saved = old ? old : "";
    // The sign in TZ is the reverse of the one in the mail date: CET-1 lies east of Greenwich and
    // gives +0100, EST5 lies west and gives -0500.
    const std::pair<const char*, const char*> zones[] = {
        {"UTC0", "+0000"}, {"CET-1", "+0100"}, {"EST5", "-0500"}, {"IST-5:30", "+0530"}};
    for (const auto& [tz, suffix] : zones) {
        setenv("TZ", tz, 1);
        tzset();
        const std::string d = FormatDate(0);
        EXPECT_TRUE(std::regex_match(
            d, std::regex(R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d [+-]\d{4})")))
            << d;
        EXPECT_EQ(d.substr(d.size() - 5), suffix) << tz;
    }
    setenv("TZ", "UTC0", 1);
    tzset();
    // Three days after Thursday, 1 January 1970.
    EXPECT_EQ(FormatDate(86400 * 3), "Sun, 04 Jan 1970 00:00:00 +0000");
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(MailText, HeaderBlockWithoutAttachments) {
    Envelope env;
    env.fromName = "Server";
    env.fromAddress = "server@example.com";
    env.toName = "Ann";
    env.toAddress = "ann@example.com";
    env.subject = "Report";
    env.body = "Line 1\n.hidden";
    const auto lines = Lines(ComposeHeader(env, 0));
    const std::vector<std::string> prefixes = {"Date: ",
                                               "From: \"Server\" <server@example.com>",
                                               "To: \"Ann\" <ann@example.com>",
                                               "Subject: Report",
                                               "X-mailer: -",
                                               "Mime-Version: 1.0",
                                               "Content-Transfer-Encoding: 7bit",
                                               "Content-Type: text/plain; charset=UTF-8",
                                               "Content-Transfer-Encoding: 7bit",
                                               "",
                                               "Line 1",
                                               "..hidden",
                                               ".",
                                               ""};
    ASSERT_EQ(lines.size(), prefixes.size());
    // A search with rfind from position 0 can match only at the start of the line, so the varying
    // time after "Date: " does not matter.
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(prefixes[i], 0), 0u) << i << ": " << lines[i];
}

TEST(MailText, CopyRecipientsAttachmentsAndBoundary) {
    Envelope env;
    env.fromAddress = "s@x";
    env.toAddress = "t@x";
    env.cc = {"a@x", "b@x"};
    env.body = "caf\xc3\xa9";
    env.hasAttachments = true;
    env.boundary = MakeBoundary();
    EXPECT_NE(env.boundary, MakeBoundary());
    EXPECT_TRUE(std::regex_match(env.boundary, std::regex("----=_1_NextPart_[0-9a-f]{24}_=----")));
    const std::string text = ComposeHeader(env, 0);
    // Copy recipients come without names, so the address serves as the name too.
    EXPECT_NE(text.find("\r\nCc: \"a@x\" <a@x>,\"b@x\" <b@x>\r\n"), std::string::npos);
    // The accented letter in the body makes this part 8bit, where the ASCII body of the previous
    // test was 7bit.
    EXPECT_NE(text.find("Content-Type: multipart/mixed; boundary=\"" + env.boundary + "\"\r\n\r\n--" + env.boundary +
                        "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\ncaf"),
              std::string::npos);
    EXPECT_EQ(text.find("\r\n.\r\n"), std::string::npos);  // the end comes after the attachments
    EXPECT_EQ(AttachmentPartHeader("B", FileNameOf("C:\\dir\\report.csv")),
              "\r\n--B\r\nContent-Type: application/octet-stream; name=\"report.csv\"\r\n"
              "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"report.csv\"\r\n\r\n");
    // The closing delimiter carries two more dashes; the line with a single dot after it ends the
    // whole SMTP message, so this has to be sent last.
    EXPECT_EQ(MultipartEnd("B"), "\r\n--B--\r\n\r\n.\r\n");
}

}  // namespace
