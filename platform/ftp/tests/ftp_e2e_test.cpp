// The FTP service against curl (and a raw client for what curl cannot be made
// to do), all on 127.0.0.1, through the library's exports as the upload
// receiver calls them.
//
// Sections: the test's callback / fixture / uploads with curl / names / bounds /
// addresses / protocol details / start and stop
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/base/codepage.h"
#include "platform/ftp/ftp.h"
#include "test_support.h"

using namespace ftp_test;

// ---- the test's callback ------------------------------------------------------------------------
namespace {
// A copy of one callback's arguments, taken before OnFtpEvent writes its answer into the same
// value and name.
struct Event {
    DWORD peer;
    int event;
    int value;
    std::string text;
};

// Files uploads as the receiver does, but under a test folder: <root>/KDXRecord/<name>.
// Names starting with "refuse" are refused; names starting with "escape" get a
// path that leaves the folder.
struct Recorder {
    // Guards events alone. The tests set root and reenter without it, before they start the
    // service.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Event> events;
    std::string root;
    bool reenter = false;  // event 2 calls the exports back

    void Add(Event e) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(e));
        changed.notify_all();
    }
    // Returns a copy, so a test can walk the result while the service's threads go on adding
    // events.
    std::vector<Event> Of(int event) {
        std::lock_guard lock(mutex);
        std::vector<Event> out;
        for (const auto& e : events)
            if (e.event == event) out.push_back(e);
        return out;
    }
    // Waits until count events of the kind have come.
    bool WaitFor(int event, size_t count, int ms = 10000) {
        // Counts everything since the last Clear, so events that came before the call are enough
        // to return at once. False means the time ran out first.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            return static_cast<size_t>(std::count_if(events.begin(), events.end(),
                                                     [&](const Event& e) { return e.event == event; })) >= count;
        });
    }
    // Must not hold the mutex itself, since Of locks it and std::mutex is not recursive. It
    // doesn't wait either: a test has to know by other means, such as a finished curl run or
    // WaitFor, that the error has already been reported.
    bool HasError(int code, const std::string& part) {
        for (const auto& e : Of(FTP_EVENT_ERROR))
            if (e.value == code && e.text.find(part) != std::string::npos) return true;
        return false;
    }
    void Clear() {
        std::lock_guard lock(mutex);
        events.clear();
    }
};
Recorder g_rec;

// For an upload, name is both input and output: it arrives as the uploaded file's name and leaves
// as the full path to store it under, with *value set to 0 to accept. Returning with both
// untouched refuses the upload.
void CALLBACK OnFtpEvent(DWORD peer, int event, int* value, char* name) {
    g_rec.Add({peer, event, *value, name});
    // Add has released the mutex by now, so an event raised by these two calls can be recorded
    // without a deadlock.
    if (event == FTP_EVENT_SOURCE_CLOSED && g_rec.reenter) {
        FTP_DeleteSourceConnect(*value);  // allowed: the connection is freed once its thread has ended
        FTP_StopServer();                 // refused: it would wait for this very callback
    }
    if (event != FTP_EVENT_UPLOAD) return;
    const std::string file = name;
    if (file.rfind("refuse", 0) == 0) return;
    const std::string path =
        file.rfind("escape", 0) == 0 ? g_rec.root + "/KDXRecord/../escaped/" + file : g_rec.root + "/KDXRecord/" + file;
    // The copy below includes the terminating NUL, so a path of exactly FTP_NAME_BUFFER characters
    // is already one byte too long.
    if (path.size() >= FTP_NAME_BUFFER) return;
    std::memcpy(name, path.c_str(), path.size() + 1);
    *value = 0;
}

constexpr DWORD kLoopback = 0x7F000001;
}  // namespace

// ---- fixture ----------------------------------------------------------------------------------
class FtpService : public ::testing::Test {
protected:
    // g_rec is global and outlives each test, so it is reset before FTP_Startup hands the callback
    // over. The port is only chosen here; nothing listens until a test calls Start, which leaves
    // room to set limits, a certificate or the code page first.
    void SetUp() override {
        g_rec.Clear();
        g_rec.reenter = false;
        g_rec.root = m_dir.str() + "/rec";
        m_port = FreePort();
        ASSERT_TRUE(FTP_Startup(OnFtpEvent));
        ASSERT_TRUE(FTP_SetAccount("station", "s3cret pass"));
    }
    // Runs after tests that never started the server or have already stopped it too, so both calls
    // have to cope with that.
    void TearDown() override {
        FTP_StopServer();
        FTP_Cleanup();
    }
    void Start(const wchar_t* admitted = L"127.0.0.1") {
        if (admitted) {
            ASSERT_TRUE(FTP_AddDeviceConnect(7, admitted, 554, 1, this));
        }
        ASSERT_TRUE(FTP_StartServer("127.0.0.1", m_port));
    }
    // Keeps the certificate's path in m_cert so that a test can give it to curl as the authority
    // to check against. The key's path is needed only for this call.
    bool UseCertificate() {
        std::string key;
        return MakeCertificate(m_dir.str(), &m_cert, &key) && FTP_SetCertificate(m_cert.c_str(), key.c_str());
    }
    std::string Url(const std::string& path = "/") { return "ftp://127.0.0.1:" + std::to_string(m_port) + path; }
    // A local file of the given size to upload.
    std::string Payload(const std::string& name, size_t size) {
        std::string data(size, '\0');
        // Steps through the alphabet by 7: bytes 0, 1 and 4 are 'a', 'h' and 'c' (28 % 26 = 2). As
        // 7 and 26 share no factor, all 26 letters come before the pattern repeats, so a piece
        // lost in transfer shows up in the comparison unless its length is a multiple of 26.
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + i * 7 % 26);
        const std::string path = m_dir.str() + "/" + name;
        WriteFile(path, data);
        return path;
    }
    RunResult Curl(std::vector<std::string> args) {
        std::vector<std::string> argv = {"curl", "-sS", "--max-time", "30", "--user", "station:s3cret pass"};
        // The test's arguments follow the common ones. The time limit turns a transfer that hangs
        // into a failed status instead of a test run that never ends.
        argv.insert(argv.end(), args.begin(), args.end());
        return ftp_test::Run(argv);
    }
    // A raw control connection past the greeting, logged in when asked.
    void Open(RawClient& c, bool login) {
        // A failed ASSERT returns from this helper only, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to end the test as well.
        ASSERT_TRUE(c.Connect(m_port));
        ASSERT_EQ(c.Reply().substr(0, 3), "220");
        if (!login) return;
        ASSERT_EQ(c.Send("USER station"), 331);
        ASSERT_EQ(c.Send("PASS s3cret pass"), 230);
    }
    // Has to match the path that OnFtpEvent builds for an accepted upload.
    std::string Stored(const std::string& name) { return g_rec.root + "/KDXRecord/" + name; }

    TempDir m_dir;
    int m_port = 0;
    std::string m_cert;
};

// ---- uploads with curl --------------------------------------------------------------------------
TEST_F(FtpService, CurlUploadLandsWhereTheCallbackFilesIt) {
    Start();
    const std::string local = Payload("pic.jpg", 300000);
    for (const char* pasv : {"--ftp-pasv", "--disable-epsv"}) {  // EPSV, then PASV
        // Both rounds store under the same name, so the second also replaces an existing file.
        // Clearing the events keeps the first round's upload out of the count of one expected
        // below.
        g_rec.Clear();
        const RunResult r = Curl({pasv, "-T", local, Url("/pics/2024/snap_0001_2024-05-07_1.jpg")});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(readAll(Stored("snap_0001_2024-05-07_1.jpg")), readAll(local));
        const auto uploads = g_rec.Of(FTP_EVENT_UPLOAD);
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(uploads[0].text, "snap_0001_2024-05-07_1.jpg") << "the callback gets the name alone";
        EXPECT_EQ(uploads[0].peer, kLoopback);
        // The connection's end is reported with its number, which is handed back.
        ASSERT_TRUE(g_rec.WaitFor(FTP_EVENT_SOURCE_CLOSED, 1));
        const auto closed = g_rec.Of(FTP_EVENT_SOURCE_CLOSED);
        EXPECT_GT(closed[0].value, 0);
        FTP_DeleteSourceConnect(closed[0].value);
        FTP_DeleteSourceConnect(closed[0].value);  // a second time is harmless
    }
    EXPECT_EQ(ListTree(g_rec.root), (std::vector<std::string>{"KDXRecord", "KDXRecord/snap_0001_2024-05-07_1.jpg"}))
        << "no temporary file is left";
}

TEST_F(FtpService, CurlUploadOverExplicitTls) {
    ASSERT_TRUE(UseCertificate());
    Start();
    const std::string local = Payload("tls.jpg", 200000);
    // curl checks that the service offers the certificate the caller gave.
    const RunResult r = Curl({"-v", "--ssl-reqd", "--cacert", m_cert, "-T", local, Url("/a_b_2024-05-07_tls.jpg")});
    // With --ssl-reqd curl gives up rather than go on in the clear, so status 0 already means TLS
    // was in use. The -v option puts the commands into the output that the next two checks search.
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("AUTH TLS"), std::string::npos);
    EXPECT_NE(r.output.find("PROT P"), std::string::npos) << "the data connection is protected too";
    EXPECT_EQ(readAll(Stored("a_b_2024-05-07_tls.jpg")), readAll(local));
}

TEST_F(FtpService, TlsIsRefusedWithoutACertificateAndPlainStillWorks) {
    Start();
    const std::string local = Payload("p.jpg", 100);
    // The -k option takes curl's own certificate check out of the picture, so the failure has to
    // come from the service not offering TLS.
    const RunResult tls = Curl({"--ssl-reqd", "-k", "-T", local, Url("/x.jpg")});
    EXPECT_NE(tls.status, 0) << tls.output;
    EXPECT_FALSE(Exists(Stored("x.jpg")));
    // Set while the server is running: a connection takes its settings when it starts, so the next
    // curl run is the first that could use the certificate.
    ASSERT_TRUE(UseCertificate());
    // Without --ssl-reqd a device may still upload in the clear.
    EXPECT_EQ(Curl({"-T", local, Url("/x.jpg")}).status, 0);
    EXPECT_TRUE(Exists(Stored("x.jpg")));
}

TEST_F(FtpService, WrongAccountIsRefused) {
    Start();
    const std::string local = Payload("p.jpg", 100);
    const RunResult r = ftp_test::Run({"curl", "-sS", "--user", "station:wrong", "-T", local, Url("/x.jpg")});
    EXPECT_EQ(r.status, 67) << r.output;  // login denied
    EXPECT_TRUE(g_rec.HasError(530, "login failed"));
    // Changes the account under a running server. Curl still sends "station", now an unknown user,
    // although the password is right.
    FTP_SetAccount("other", "s3cret pass");
    EXPECT_EQ(Curl({"-T", local, Url("/x.jpg")}).status, 67) << "the account is the caller's";
    EXPECT_FALSE(Exists(Stored("x.jpg")));
}

// ---- names --------------------------------------------------------------------------------------
TEST_F(FtpService, UploadNamesAreSafeComponentsOrRefused) {
    Start();
    const std::string local = Payload("n.jpg", 64);
    const struct {
        const char* urlName;  // as it stands in the URL
        const char* stored;   // the file that must exist afterwards; null: refused
        int code;             // the error reported for a refusal (0: none, the callback's own)
    } cases[] = {
        {"caf%C3%A9_1_2024-05-07.jpg", "caf\xC3\xA9_1_2024-05-07.jpg", 0},
        {"a%2Fb.jpg", nullptr, 553},   // "a/b.jpg" in one STOR
        {"a%5Cb.jpg", nullptr, 553},   // "a\b.jpg"
        {"%2E%2E", nullptr, 553},      // ".."
        {"%FF%FE.jpg", nullptr, 553},  // not UTF-8 (nor a Telnet command)
        {"refuse_1_2024-05-07.jpg", nullptr, 0},
        {"escape_1.jpg", nullptr, 550},  // the callback's path leaves its folder
    };
    for (const auto& c : cases) {
        // The events are cleared for each case, because the checks below count the uploads of this
        // one name.
        g_rec.Clear();
        // nocwd: the whole path goes into STOR, as curl would not send a '/' otherwise.
        const RunResult r =
            Curl({"--path-as-is", "--ftp-method", "nocwd", "-T", local, Url(std::string("/") + c.urlName)});
        if (c.stored) {
            EXPECT_EQ(r.status, 0) << c.urlName << ": " << r.output;
            EXPECT_EQ(readAll(Stored(c.stored)), readAll(local)) << c.urlName;
        } else {
            EXPECT_NE(r.status, 0) << c.urlName << r.output;
            // A 553 comes from the name check ahead of the callback, so no upload event may exist.
            // In the other two refusals the callback has been asked once: it either declined or
            // returned a path that was then turned down.
            EXPECT_EQ(g_rec.Of(FTP_EVENT_UPLOAD).size(), c.code == 553 ? 0u : 1u)
                << c.urlName << ": unsafe names never reach the callback";
            if (c.code) {
                EXPECT_TRUE(g_rec.HasError(c.code, c.code == 553 ? "upload name refused" : "filing path is not usable"))
                    << c.urlName << r.output;
            }
        }
    }
    // UploadFile::Open makes missing folders, so the absence of this one shows that the escaping
    // path was turned down before any file was opened for it.
    EXPECT_FALSE(Exists(g_rec.root + "/escaped"));
    EXPECT_EQ(ListTree(g_rec.root), (std::vector<std::string>{"KDXRecord", "KDXRecord/caf\xC3\xA9_1_2024-05-07.jpg"}));
}

TEST_F(FtpService, NamesReachTheCallbackInTheSystemCodePage) {
    // The code page is a setting of the whole process. The uploads below use EXPECT, not ASSERT,
    // so that a failure still reaches the line that puts it back and later tests don't run under
    // GBK.
    kdx::SetAnsiCodePage("GBK");
    Start();
    const std::string local = Payload("n.jpg", 64);
    // 名字.jpg: GBK bytes for the callback, and the same name in UTF-8 on disk.
    EXPECT_EQ(Curl({"-T", local, Url("/%E5%90%8D%E5%AD%97.jpg")}).status, 0);
    // An emoji the code page cannot hold is refused.
    EXPECT_NE(Curl({"-T", local, Url("/%F0%9F%98%80.jpg")}).status, 0);
    kdx::SetAnsiCodePage("");
    const auto uploads = g_rec.Of(FTP_EVENT_UPLOAD);
    // One event for two uploads: the emoji name was refused before the callback was asked.
    ASSERT_EQ(uploads.size(), 1u);
    // C3 FB and D7 D6 are the two characters in GBK, two bytes each, where the UTF-8 name on disk
    // has three bytes for each.
    EXPECT_EQ(uploads[0].text, "\xC3\xFB\xD7\xD6.jpg");
    EXPECT_TRUE(Exists(Stored("\xE5\x90\x8D\xE5\xAD\x97.jpg")));
    EXPECT_TRUE(g_rec.HasError(553, "not representable in the system code page"));
}

// ---- bounds -------------------------------------------------------------------------------------
TEST_F(FtpService, SizeBoundRefusesALargerFileAndKeepsNothingOfIt) {
    ASSERT_TRUE(FTP_SetLimits(1000, 0));
    Start();
    const RunResult big = Curl({"-T", Payload("big.jpg", 200000), Url("/big.jpg")});
    EXPECT_NE(big.status, 0) << big.output;
    EXPECT_TRUE(g_rec.HasError(552, "larger than 1000 bytes"));
    // The bound is inclusive: a file of exactly 1000 bytes is accepted.
    const RunResult exact = Curl({"-T", Payload("exact.jpg", 1000), Url("/exact.jpg")});
    EXPECT_EQ(exact.status, 0) << exact.output;
    EXPECT_EQ(ListTree(g_rec.root), (std::vector<std::string>{"KDXRecord", "KDXRecord/exact.jpg"}))
        << "neither the big file nor a temporary file is left";
}

TEST_F(FtpService, CountBoundEndsTheConnectionAfterItsFiles) {
    ASSERT_TRUE(FTP_SetLimits(0, 2));
    Start();
    const std::string a = Payload("a.jpg", 10), b = Payload("b.jpg", 10), c = Payload("c.jpg", 10);
    // The braces make curl upload the three files one after the other over a single connection,
    // and the trailing slash makes it use each local file's name. With a bound of 2, a.jpg and
    // b.jpg are stored and c.jpg meets the 421.
    const RunResult r = Curl({"-T", "{" + a + "," + b + "," + c + "}", Url("/")});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(g_rec.HasError(421, "stored its 2 files"));
    EXPECT_EQ(ListTree(g_rec.root), (std::vector<std::string>{"KDXRecord", "KDXRecord/a.jpg", "KDXRecord/b.jpg"}));
    // A new connection may go on.
    EXPECT_EQ(Curl({"-T", c, Url("/")}).status, 0);
    EXPECT_TRUE(Exists(Stored("c.jpg")));
}

// ---- addresses ------------------------------------------------------------------------------------
TEST_F(FtpService, OnlyAdmittedAddressesMayLogIn) {
    Start(L"127.0.0.2");
    const std::string local = Payload("p.jpg", 100);
    const RunResult stranger = Curl({"-T", local, Url("/from1.jpg")});
    EXPECT_NE(stranger.status, 0) << stranger.output;
    EXPECT_TRUE(g_rec.HasError(421, "not an admitted device address"));
    const RunResult device = Curl({"--interface", "127.0.0.2", "-T", local, Url("/from2.jpg")});
    EXPECT_EQ(device.status, 0) << device.output;
    EXPECT_FALSE(Exists(Stored("from1.jpg")));
    EXPECT_TRUE(Exists(Stored("from2.jpg")));
    // Withdrawn: refused again. A device given by name is resolved.
    FTP_DeleteDeviceConnect(7, L"127.0.0.2", 554, 1, nullptr);
    EXPECT_NE(Curl({"--interface", "127.0.0.2", "-T", local, Url("/again.jpg")}).status, 0);
    FTP_AddDeviceConnect(8, L"localhost", 554, 1, nullptr);
    EXPECT_EQ(Curl({"-T", local, Url("/byname.jpg")}).status, 0);
}

TEST_F(FtpService, DataConnectionsFromAnotherAddressAreRefused) {
    Start();
    RawClient c;
    ASSERT_NO_FATAL_FAILURE(Open(c, true));
    std::string reply;
    ASSERT_EQ(c.Send("EPSV", &reply), 229);
    const int port = PassivePort(reply);
    ASSERT_GT(port, 0) << reply;
    // The 150 comes before any data connection exists, so the service is now waiting on the
    // passive port and the order of the two connections below decides what it sees.
    ASSERT_EQ(c.Send("STOR snap_1_2024-05-07_x.jpg"), 150);
    // Someone else reaches the data port first: closed without a byte taken.
    const int intruder = ConnectFrom(port, "127.0.0.2");
    ASSERT_GE(intruder, 0);
    (void)send(intruder, "evil", 4, MSG_NOSIGNAL);
    char byte;
    // Either 0 for an orderly close or -1 for a reset will do: closing a socket with unread bytes,
    // here "evil", can send a reset.
    EXPECT_LE(recv(intruder, &byte, 1, 0), 0) << "the intruder's connection is closed";
    close(intruder);
    // Uses the same port again: the refused connection must not have used up the passive listener
    // or ended the STOR.
    const int device = ConnectFrom(port, "127.0.0.1");
    ASSERT_GE(device, 0);
    ASSERT_EQ(send(device, "good", 4, MSG_NOSIGNAL), 4);
    // In stream mode the end of the data connection is the end of the file, so the 226 can come
    // only after this close.
    close(device);
    EXPECT_EQ(c.Reply().substr(0, 3), "226");
    EXPECT_EQ(readAll(Stored("snap_1_2024-05-07_x.jpg")), "good");
    EXPECT_TRUE(g_rec.HasError(0, "data connection from 127.0.0.2 refused"));
    EXPECT_EQ(c.Send("SIZE snap_1_2024-05-07_x.jpg"), 213);
}

// ---- protocol details ------------------------------------------------------------------------------
TEST_F(FtpService, CommandsAnswerAsRfc959AndItsExtensionsSay) {
    ASSERT_TRUE(UseCertificate());
    Start();
    RawClient c;
    ASSERT_NO_FATAL_FAILURE(Open(c, false));
    // The rows form one conversation on one connection, so their order matters: each answer
    // depends on the login, folder and passive state that the rows above left. "CWD pics" makes
    // the next PWD answer "/pics", and "EPSV ALL" turns a PASV that got 227 before into a 503
    // while EPSV still works. The NOOP after the 5000-character line shows that the reader finds
    // the next command again. A null replyHas means that only the code is checked.
    const struct {
        std::string line;
        int code;
        const char* replyHas;
    } cases[] = {
        {"PWD", 530, "log in"},
        {"STOR x.jpg", 530, nullptr},
        {"FEAT", 211, " AUTH TLS\r\n PBSZ\r\n PROT\r\n EPSV\r\n PASV\r\n SIZE\r\n UTF8\r\n"},
        {"PBSZ 0", 503, nullptr},  // before AUTH TLS
        {"AUTH SSL", 504, nullptr},
        {"BOGUS", 500, nullptr},
        {"PASS s3cret pass", 503, nullptr},  // before USER
        {"USER station", 331, nullptr},
        {"PASS s3cret pass", 230, nullptr},
        {"AUTH TLS", 503, nullptr},  // after the login
        {"PWD", 257, "\"/\""},
        {"MKD pics/2024", 257, "\"/pics/2024\" created"},
        {"CWD pics", 250, nullptr},
        {"PWD", 257, "\"/pics\""},
        {"CWD ../etc", 550, nullptr},
        {"MKD a\\b", 550, nullptr},
        {"TYPE I", 200, nullptr},
        {"TYPE A N", 200, nullptr},
        {"TYPE E", 504, nullptr},
        {"MODE S", 200, nullptr},
        {"STRU F", 200, nullptr},
        {"OPTS UTF8 ON", 200, nullptr},
        {"SYST", 215, nullptr},
        {"SIZE nothing.jpg", 550, nullptr},
        {"STOR x.jpg", 425, "PASV"},
        {"STOR bad\x01.jpg", 553, nullptr},  // curl will not send a control character
        {"STOR new\rline.jpg", 553, nullptr},
        {"PORT 127,0,0,1,4,1", 502, nullptr},
        {"EPRT |1|127.0.0.1|1025|", 502, nullptr},
        {"RETR x.jpg", 502, nullptr},
        {"EPSV 2", 522, nullptr},
        {"PASV", 227, "(127,0,0,1,"},
        {"EPSV ALL", 200, nullptr},
        {"PASV", 503, nullptr},
        {"EPSV", 229, "(|||"},
        {std::string(5000, 'x'), 500, "too long"},
        {"NOOP", 200, nullptr},
        {"QUIT", 221, nullptr},
    };
    for (const auto& k : cases) {
        std::string reply;
        // Only the first 40 characters go into the message, which keeps the 5000-character row
        // readable.
        EXPECT_EQ(c.Send(k.line, &reply), k.code) << k.line.substr(0, 40) << " -> " << reply;
        if (k.replyHas) {
            EXPECT_NE(reply.find(k.replyHas), std::string::npos) << k.line.substr(0, 40) << " -> " << reply;
        }
    }
    EXPECT_TRUE(c.Closed());
}

TEST_F(FtpService, CommandsSentInTheClearAfterAuthTlsDoNotCount) {
    ASSERT_TRUE(UseCertificate());
    Start();
    RawClient c;
    ASSERT_NO_FATAL_FAILURE(Open(c, false));
    // All three commands go out in one piece, so USER and PASS can already be in the service's
    // buffer when it handles AUTH TLS.
    c.SendRaw("AUTH TLS\r\nUSER station\r\nPASS s3cret pass\r\n");
    ASSERT_EQ(c.Reply().substr(0, 3), "234");
    ASSERT_TRUE(c.StartTls());
    // Had the two buffered lines been run after the handshake, the session would be logged in and
    // PWD would get 257.
    EXPECT_EQ(c.Send("PWD"), 530) << "the login sent in the clear was dropped";
    EXPECT_EQ(c.Send("PROT P"), 503) << "PBSZ first";
    EXPECT_EQ(c.Send("PBSZ 0"), 200);
    EXPECT_EQ(c.Send("PROT S"), 536);
    // The refused PROT S must not undo the PBSZ before it.
    EXPECT_EQ(c.Send("PROT P"), 200);
    EXPECT_EQ(c.Send("USER station"), 331);
    EXPECT_EQ(c.Send("PASS s3cret pass"), 230);
}

TEST_F(FtpService, ThreeFailedLoginsEndTheConnection) {
    Start();
    RawClient c;
    ASSERT_NO_FATAL_FAILURE(Open(c, false));
    // The failures add up over the whole connection: a new USER doesn't restart the count, and the
    // third failure gets 421 in place of 530.
    for (int expected : {530, 530, 421}) {
        ASSERT_EQ(c.Send("USER station"), 331);
        EXPECT_EQ(c.Send("PASS guess"), expected);
    }
    EXPECT_TRUE(c.Closed());
}

// One address gets a few connections, so it cannot take the others' slots;
// a connection that never logs in is closed long before a logged-in one.
TEST_F(FtpService, ConnectionsPerAddressAreBoundedAndQuietOnesClosedBeforeTheLogin) {
    Start();
    ASSERT_TRUE(FTP_AddDeviceConnect(8, L"127.0.0.2", 554, 1, nullptr));
    std::vector<std::unique_ptr<RawClient>> held;
    // Takes all eight places of 127.0.0.1. Only the first connection logs in; the other seven stay
    // quiet after the greeting.
    for (int i = 0; i < 8; ++i) {
        held.push_back(std::make_unique<RawClient>());
        ASSERT_NO_FATAL_FAILURE(Open(*held.back(), i == 0));
    }
    RawClient refused;
    ASSERT_TRUE(refused.Connect(m_port));
    EXPECT_EQ(refused.Reply().substr(0, 3), "421");
    RawClient other;
    ASSERT_TRUE(other.Connect(m_port, "127.0.0.2"));
    EXPECT_EQ(other.Reply().substr(0, 3), "220");

    // The quiet ones (not logged in) are told and closed after 30 s; the
    // logged-in one still answers.
    std::string idle;
    // Asks up to nine times while Reply comes back empty, since the 421 is due only after 30 s.
    for (int wait = 0; wait < 9 && idle.empty(); ++wait) idle = held[1]->Reply();
    EXPECT_EQ(idle.substr(0, 3), "421") << idle;
    EXPECT_TRUE(held[1]->Closed());
    // This connection was opened before held[1] and has been quiet for at least as long, so only
    // its login explains why it is still open.
    EXPECT_EQ(held[0]->Send("NOOP"), 200);
}

// ---- start and stop ------------------------------------------------------------------------------
TEST_F(FtpService, StopEndsEveryConnectionAndNoCallbackFollows) {
    Start();
    RawClient c;
    ASSERT_NO_FATAL_FAILURE(Open(c, true));
    const auto begin = std::chrono::steady_clock::now();
    FTP_StopServer();
    // Well below the 30 s after which a quiet connection is closed even before a login, so the
    // stop itself must wake the session rather than its idle limit.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    EXPECT_TRUE(c.Closed());
    // How many events the stop causes doesn't matter here. Counting them once it has returned and
    // again 200 ms later shows whether a callback still ran afterwards.
    const size_t events = g_rec.Of(FTP_EVENT_SOURCE_CLOSED).size() + g_rec.Of(FTP_EVENT_ERROR).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(g_rec.Of(FTP_EVENT_SOURCE_CLOSED).size() + g_rec.Of(FTP_EVENT_ERROR).size(), events);
    EXPECT_EQ(ConnectFrom(m_port, nullptr), -1) << "nothing listens any more";
    // Start again on the same port; the admitted devices are kept.
    ASSERT_TRUE(FTP_StartServer("127.0.0.1", m_port));
    EXPECT_FALSE(FTP_StartServer("127.0.0.1", m_port)) << "already running";
    EXPECT_EQ(Curl({"-T", Payload("p.jpg", 10), Url("/")}).status, 0);
    EXPECT_TRUE(Exists(Stored("p.jpg")));
}

TEST_F(FtpService, TheCallbackMayCallTheExportsBackWithoutDeadlock) {
    g_rec.reenter = true;
    Start();
    const std::string local = Payload("p.jpg", 10);
    ASSERT_EQ(Curl({"-T", local, Url("/one.jpg")}).status, 0);
    ASSERT_TRUE(g_rec.WaitFor(FTP_EVENT_SOURCE_CLOSED, 1));
    // Curl can return before the connection's thread has reported its end, and the error comes
    // only from the refused stop inside that report, so both are waited for before HasError looks.
    ASSERT_TRUE(g_rec.WaitFor(FTP_EVENT_ERROR, 1));
    EXPECT_TRUE(g_rec.HasError(0, "cannot be called from the callback"));
    EXPECT_EQ(Curl({"-T", local, Url("/two.jpg")}).status, 0) << "the service still runs";
    EXPECT_TRUE(Exists(Stored("two.jpg")));
}

TEST_F(FtpService, ListenFailuresAreReportedNotShown) {
    EXPECT_FALSE(FTP_StartServer("127.0.0.1", 0));
    // The .invalid domain is reserved and never resolves, so this fails at the address and not at
    // the port.
    EXPECT_FALSE(FTP_StartServer("not-an-address.invalid", m_port));
    // Takes the port with a listening socket of the test's own, so that the server's attempt to
    // listen there has to fail.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(m_port));
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(s, 1), 0);
    EXPECT_FALSE(FTP_StartServer("127.0.0.1", m_port));
    close(s);
    EXPECT_TRUE(g_rec.HasError(0, "Address already in use"));
    // Both files are missing, but MakeTlsContext loads the certificate first, so the error names
    // the certificate and not the key.
    EXPECT_FALSE(FTP_SetCertificate("/nonexistent.crt", "/nonexistent.key"));
    EXPECT_TRUE(g_rec.HasError(0, "cannot load the certificate"));
}

// Uses plain TEST because the fixture's SetUp would call FTP_Startup. The last three calls have no
// result to check; they only have to return.
TEST(FtpExports, DoNothingBeforeStartup) {
    EXPECT_FALSE(FTP_StartServer("127.0.0.1", 2121));
    EXPECT_FALSE(FTP_AddDeviceConnect(1, L"127.0.0.1", 554, 1, nullptr));
    EXPECT_FALSE(FTP_SetAccount("a", "b"));
    FTP_DeleteSourceConnect(1);
    FTP_StopServer();
    FTP_Cleanup();
}
