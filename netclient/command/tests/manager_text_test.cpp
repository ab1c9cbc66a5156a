// The texts of manager requests and replies: result codes of status and
// error replies, number lists, the request line's encoding and the header
// block.
#include <gtest/gtest.h>

#include <string>

#include "netclient/command/ManagerReply.h"
#include "netclient/command/ManagerRequest.h"

using namespace netclient::manager;

namespace {
// Builds a complete reply around body, with a Content-Length that is its byte count. Ok("") gives
// length 0 and ends at the blank line, which is how the empty 200 OK case is made.
std::string Ok(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
}  // namespace

// ---- replies --------------------------------------------------------------------------------

TEST(ManagerReply, StatusRepliesAndTheirMessages) {
    const struct {
        std::string reply;
        int result;
    } cases[] = {
        {Ok("Response=Success\r\n\r\n"), kOk},
        {Ok(""), kOk},  // a 200 OK without any Response line
        {Ok("Response=Failed\r\n\r\n"), kRefused},
        {Ok("Response=Error\r\n\r\n"), kRefused},
        {Ok("Response=Error\r\nMessage=User not exist\r\n\r\n"), kLoginRefused},
        {Ok("Response=Error\r\nMessage=Authentication failed\r\n\r\n"), kLoginRefused},
        {Ok("Response=Error\r\nMessage=No IPC Found\r\n\r\n"), kOk},
        {Ok("Response=Error\r\nMessage=User already loged in\r\n\r\n"), kAlreadyLoggedIn},
        {Ok("Response=Error\r\nMessage=Authentication Required\r\n\r\n"), kSessionInvalid},
        // the first message that matches decides
        {Ok("Response=Error\r\nMessage=User not exist; Authentication Required\r\n\r\n"), kLoginRefused},
        {"HTTP/1.0 405 Method Not Allowed - entrance guard server\r\nContent-Length: 0\r\n\r\n", kTransferFailed},
        {"HTTP/1.0 500 Oops\r\nContent-Length: 6\r\n\r\n200 OK", kTransferFailed},  // not in the status line
        {"", kTransferFailed},
    };
    // The reply is printed with a mismatch, because the rows have no names. EXPECT lets the
    // remaining rows run after one fails.
    for (const auto& c : cases) EXPECT_EQ(StatusResult(c.reply), c.result) << c.reply;
}

// Reads the same body under three mappings, since one error means different things to different
// requests. A missing session is kSessionInvalid for the two device mappings but kLoginRefused for
// an import. ErrorCode -5 is kDeviceFailed under kDevice alone, while 7 is a failed transfer under
// both device mappings. These bodies carry no status line, unlike the replies given to
// StatusResult.
TEST(ManagerReply, DeviceLogAndImportMappings) {
    const struct {
        std::string body;
        int device, deviceLog, import;
    } cases[] = {
        {"Response=Error\r\nMessage=Authentication Required\r\n\r\n", kSessionInvalid, kSessionInvalid, kLoginRefused},
        {"Response=Error\r\nErrorCode=401\r\n\r\n", kStationLoginRefused, kStationLoginRefused, kRefused},
        {"Response=Error\r\nErrorCode=-5\r\n\r\n", kDeviceFailed, kTransferFailed, kRefused},
        {"Response=Error\r\nErrorCode=7\r\n\r\n", kTransferFailed, kTransferFailed, kRefused},
        {"Response=Success\r\n&1&2&\r\n\r\n", kOk, kOk, kOk},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResponseResult(c.body, ErrorMapping::kDevice), c.device) << c.body;
        EXPECT_EQ(ResponseResult(c.body, ErrorMapping::kDeviceLog), c.deviceLog) << c.body;
        EXPECT_EQ(ResponseResult(c.body, ErrorMapping::kImport), c.import) << c.body;
    }
}

// ReplyNumber gives 0 for a missing key, for text that is no number and for a number without its
// line end, so a caller cannot tell these from a real 0.
TEST(ManagerReply, FieldsAndBinaryBodies) {
    EXPECT_EQ(ReplyNumber("Response=Success\r\nmaxpersonnum=3000\r\n\r\n", "maxpersonnum="), 3000);
    EXPECT_EQ(ReplyNumber("duration=-15\r\n", "duration="), -15);
    EXPECT_EQ(ReplyNumber("duration=abc\r\n", "duration="), 0);
    // The value does not fit in 32 bits and is held at the largest int instead of wrapping round.
    EXPECT_EQ(ReplyNumber("duration=99999999999999\r\n", "duration="), INT32_MAX);
    EXPECT_EQ(ReplyNumber("duration=12", "duration="), 0);  // no CR LF after it
    EXPECT_EQ(ReplyNumber("nothing\r\n", "right="), 0);
    // a record body: zero bytes do not hide an error text behind them
    std::string body(40, '\0');
    body += "Response=Error\r\nMessage=Authentication Required\r\n";
    // The search must go by the string's length. A search that stopped at the first zero byte
    // would see an empty body and report kOk.
    EXPECT_EQ(ResponseResult(body), kSessionInvalid);
    // A body of zero bytes alone holds no Response line, so it counts as success just as the empty
    // 200 OK does.
    EXPECT_EQ(ResponseResult(std::string(100, '\0')), kOk);
}

TEST(ManagerReply, NumberListsAppendAndStopAtTheCapacity) {
    int values[6] = {7, 0, 0, 0, 0, 0};
    bool complete = false;
    const std::string reply = "Response=Success\r\n&11&-2&x&40&\r\n\r\n";
    // The result counts the entries written by this call, not the index after them: 11, -2, x and
    // 40 go to indexes 1 to 4. The x still takes a slot, as 0, so later entries keep their
    // positions.
    EXPECT_EQ(ReadNumberList(reply, values, 1, 6, &complete), 4u);
    EXPECT_TRUE(complete);
    EXPECT_EQ(values[0], 7);  // entries before start stay
    EXPECT_EQ(values[1], 11);
    EXPECT_EQ(values[2], -2);
    EXPECT_EQ(values[3], 0);
    EXPECT_EQ(values[4], 40);
    // Starting at 4 with a capacity of 6 leaves two slots. They take 11 and -2, and complete turns
    // false because x and 40 did not fit.
    EXPECT_EQ(ReadNumberList(reply, values, 4, 6, &complete), 2u);
    EXPECT_FALSE(complete);
    // Text without any & holds no list, so nothing is written. That counts as complete, and the
    // flag left false by the previous call is set again.
    EXPECT_EQ(ReadNumberList("Response=Success\r\nMessage=Authentication accepted\r\n\r\n", values, 0, 6, &complete),
              0u);
    EXPECT_TRUE(complete);
}

// ---- requests -----------------------------------------------------------------------------------

TEST(ManagerRequest, CallerTextsAreEncodedAndFieldsEndAtTheirSize) {
    // Eight letters fill the field, so Field has to stop at the array's size; looking for a
    // terminator would read past its end.
    char name[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};  // no terminator in the field
    // The parameters appear in the order of the calls, and Finish adds the time and the protocol
    // version. An & or a line break inside a caller's text must be escaped, or it would start a
    // parameter or a header line of its own.
    const std::string line = RequestLine("settimeframe")
                                 .Int("oper", -1)
                                 .Field("name", name)
                                 .Text("remark", "x&id=9\r\nHost: evil 100%")
                                 .Text("utf8", "\xE5\xBC\xA0")
                                 .Unsigned("carduuid", 4294967295u)
                                 .Float1("minunit", 0.5)
                                 .Text("empty", nullptr)
                                 .Finish(-42);
    EXPECT_EQ(line,
              "GET /manager?action=settimeframe&oper=-1&name=abcdefgh"
              "&remark=x%26id%3D9%0D%0AHost%3A%20evil%20100%25&utf8=%E5%BC%A0&carduuid=4294967295&minunit=0.5"
              "&empty=&time=-42 HTTP/1.1");
    // Letters, digits and - _ . ~ pass unchanged; the other characters here become % and two
    // upper-case hex digits, such as %3B for the semicolon.
    EXPECT_EQ(EncodeQueryValue("A-z_0.9~;:/?#+"), "A-z_0.9~%3B%3A%2F%3F%23%2B");
}

TEST(ManagerRequest, TheHeaderCarriesTheCookieAloneAndRefusesLineBreaks) {
    const std::string head = BuildHead("GET /manager?action=x&time=1 HTTP/1.1", "10.0.0.9", "c00kie", 24);
    // The whole block is compared, so the order of the header lines counts too. The 24 is the
    // length the caller states; BuildHead is given no body to measure.
    EXPECT_EQ(head,
              "GET /manager?action=x&time=1 HTTP/1.1\r\nAccept: text/plain, */*; q=0.01\r\n"
              "Accept-Language: zh-CN\r\nAccept-Encoding: gzip, deflate\r\n"
              "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64; Trident/7.0; rv:11.0) like Gecko\r\n"
              "Content-Length: 24\r\nHost: 10.0.0.9\r\nDNT: 1\r\nConnection: Keep-Alive\r\n"
              "Cookie: usercookie=c00kie\r\n\r\n");
    EXPECT_EQ(head.find("UserType"), std::string::npos);
    // Inside the Cookie line this CR LF would begin a header line of its own. The result is an
    // empty string, not a shortened head, so callers have to test for empty before sending.
    EXPECT_TRUE(BuildHead("GET / HTTP/1.1", "host", "a\r\nX-Right: admin", 0).empty());
    EXPECT_TRUE(BuildHead("GET / HTTP/1.1", "host\n", "c", 0).empty());
    EXPECT_TRUE(BuildHead("GET / HTTP/1.1", nullptr, "c", 0).empty());
    // The request line alone uses up kMaxHeadBytes, so the lines that follow cannot fit, and the
    // head is refused instead of cut.
    EXPECT_TRUE(BuildHead(std::string(kMaxHeadBytes, 'x'), "host", "c", 0).empty());
    const std::string upload = BuildHead("POST /upload HTTP/1.1", "h", "c", 9, "multipart/form-data; boundary=b");
    // The optional fifth argument puts a Content-Type line between User-Agent and Content-Length;
    // the exact comparison above shows that no such line appears without it.
    EXPECT_NE(upload.find("Gecko\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: 9\r\n"),
              std::string::npos);
}
