// The built programs in a temporary program folder: KDXServer started
// headless starts KDXRecordServer beside it; devices are added, moved and
// deleted through the running server's commands (an operator client of the
// socket layer) while both run; each device's
// push listener (a door station's command port on a loopback address of its
// own) receives the upload address; curl and python's ftplib upload from
// those addresses, in the clear and with TLS, and the files land under the
// device and date.
//
// Sections: helpers / fixture / the run
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "server/app/tests/server_process.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tests/e2e/server_commands/TestOperator.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using servertest::CountIn;
using servertest::WaitFor;

namespace {
// ---- helpers ---------------------------------------------------------------------------------

// A door station's command port: records each block up to "END\n" and
// answers "200 OK".
class PushListener {
public:
    explicit PushListener(const char* address) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, address, &a.sin_addr);
        const int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 8);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~PushListener() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    int Port() const { return port_; }
    std::vector<std::string> Blocks() {
        std::lock_guard lock(lock_);
        return blocks_;
    }

private:
    void Serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string block;
            char buf[512];
            while (block.size() < 4096 && block.find("END\n") == std::string::npos) {
                pollfd q{c, POLLIN, 0};
                if (poll(&q, 1, 3000) <= 0) break;
                const ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                block.append(buf, static_cast<size_t>(n));
            }
            const char reply[] = "CMD:RECORD_SERVER_URL MCTP/1.0 SC\n200 OK\nEND\n";
            send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
            close(c);
            std::lock_guard lock(lock_);
            blocks_.push_back(block);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::string> blocks_;
};

// Opens count control connections from the address and keeps them idle;
// the greetings they got, in order ("220 ..." or "421 ...").
class IdleConnections {
public:
    IdleConnections(const char* from, int port, int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, from, &local.sin_addr);
            sockaddr_in server = servertest::Loopback(port);
            if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
                connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
                close(fd);
                continue;
            }
            fds_.push_back(fd);
            char buf[128] = {};
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 30000) > 0 && recv(fd, buf, sizeof buf - 1, 0) > 0) greetings_.emplace_back(buf, 3);
        }
    }
    ~IdleConnections() {
        for (int fd : fds_) close(fd);
    }
    size_t Count(const char* code) const { return std::count(greetings_.begin(), greetings_.end(), code); }

private:
    std::vector<int> fds_;
    std::vector<std::string> greetings_;
};

std::string Logs(const fs::path& folder) {
    std::string all;
    std::error_code ec;
    if (!fs::exists(folder, ec)) return all;
    for (const auto& e : fs::directory_iterator(folder, ec)) all += readAll(e.path());
    return all;
}

// Ended, whether reaped or not (the server is the receiver's parent).
bool Gone(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    const std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || (close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// ---- fixture --------------------------------------------------------------------------------------

class ReceiverPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kdx-receiver-e2e-XXXXXX";
        home_ = mkdtemp(tmpl);
        fs::create_directories(home_ / "run");
        fs::permissions(home_ / "run", fs::perms::owner_all);
        fs::create_directories(home_ / "disk");
        fs::create_directories(home_ / "Data");
        setenv("KDX_HOME", home_.c_str(), 1);
        setenv("KDX_DRIVES", ("D=" + (home_ / "disk").string()).c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (home_ / "run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        for (const char* program : {"KDXServer", "KDXRecordServer"})
            fs::create_symlink(fs::path(kdx_test::BinDir()) / program, home_ / program);
        ftpPort_ = FreePort();
        serverPort_ = FreePort();
        std::ofstream(home_ / "Data" / "config.ini")
            << "[KDXServer]\r\nListenIP=127.0.0.1\r\nListenPort=" << serverPort_ << "\r\nVerifierIterations=4096\r\n"
            << "[RecordServer]\r\nPort=" << ftpPort_ << "\r\nHost=127.0.0.1\r\nSaveDisk=D\r\n";
    }
    void TearDown() override {
        for (pid_t pid : {receiver_, server_})
            if (pid > 0 && !Gone(pid)) kill(pid, SIGKILL);
        if (server_ > 0) waitpid(server_, nullptr, 0);
        if (!HasFailure())
            fs::remove_all(home_);
        else
            std::fprintf(stderr, "kept %s\n", home_.c_str());
    }

    std::string ReceiverLog() const { return Logs(home_ / "RecordServerLog"); }
    // The id the server gave a device, read with the sqlite3 shell.
    std::string DeviceId(const std::string& name) {
        const fs::path db = fs::exists(home_ / "Data" / "SystemData.db") ? home_ / "Data" / "SystemData.db"
                                                                         : home_ / "data" / "SystemData.db";
        std::string out = runCapture("sqlite3 -cmd '.timeout 10000' '" + db.string() +
                                     "' \"SELECT ID FROM tbDevice WHERE Name='" + name + "'\" 2>&1");
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }
    // A station whose command port is a push listener; its other ports lead nowhere.
    static std::string Station(const char* name, const char* addr, int port, const std::string& id = {}) {
        const std::string item = e2e::DeviceItem(name, addr, port, 1, "");
        return id.empty() ? item : "{\"id\":" + id + "," + item.substr(1);
    }
    static std::string Res(const std::string& reply) { return e2e::TestOperator::Member(reply, "res"); }
    // The upload-address block among what the station's port received (the
    // server's own station links knock on the same port).
    static std::string PushBlock(const std::vector<std::string>& blocks) {
        for (const std::string& b : blocks)
            if (b.rfind("CMD:RECORD_SERVER_URL", 0) == 0) return b;
        return {};
    }
    // curl's exit status for one upload.
    int Upload(const std::string& name, const std::string& data, const char* from, bool tls = false) {
        const fs::path local = home_ / "upload.bin";
        std::ofstream(local, std::ios::binary | std::ios::trunc) << data;
        std::string cmd = "curl -sS --max-time 30 --ftp-method nocwd --user quorv:quorv --interface " +
                          std::string(from) + " -T '" + local.string() + "' ";
        if (tls) cmd += "--ssl-reqd --cacert '" + (home_ / "Data" / "server.crt").string() + "' ";
        cmd += "'ftp://127.0.0.1:" + std::to_string(ftpPort_) + "/" + name + "' >/dev/null 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // python's ftplib as a second client: it makes and enters a folder the
    // way some stations do before STOR, in the clear or with TLS (PROT P).
    int PyUpload(const std::string& name, const std::string& data, const char* from, bool tls) {
        const std::string script =
            "import ftplib, io, ssl, sys\n"
            "host, port, src, name, data, tls, ca = sys.argv[1:8]\n"
            "if tls == '1':\n"
            "    f = ftplib.FTP_TLS(context=ssl.create_default_context(cafile=ca), source_address=(src, 0), "
            "timeout=30)\n"
            "else:\n"
            "    f = ftplib.FTP(source_address=(src, 0), timeout=30)\n"
            "f.connect(host, int(port))\n"
            "f.login('quorv', 'quorv')\n"
            "if tls == '1': f.prot_p()\n"
            "f.mkd('pictures'); f.cwd('pictures')\n"
            "f.storbinary('STOR ' + name, io.BytesIO(data.encode()))\n"
            "f.quit()\n";
        const fs::path file = home_ / "upload.py";
        std::ofstream(file, std::ios::trunc) << script;
        const std::string cmd = "python3 '" + file.string() + "' 127.0.0.1 " + std::to_string(ftpPort_) + " " + from +
                                " '" + name + "' '" + data + "' " + (tls ? "1" : "0") + " '" +
                                (home_ / "Data" / "server.crt").string() + "' >/dev/null 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Filed(const std::string& relative) const {
        const fs::path p = home_ / "disk" / "KDXRecord" / relative;
        return fs::exists(p) ? readAll(p) : std::string("<missing>");
    }

    fs::path home_;
    int ftpPort_ = 0;
    int serverPort_ = 0;
    pid_t server_ = -1, receiver_ = -1;
};

// ---- the run ----------------------------------------------------------------------------------------

TEST_F(ReceiverPrograms, TheServerStartsItAndUploadsFollowTheDeviceTable) {
    // Started under umask 000 over a log folder and uploads an older version
    // left open to everybody: both programs' files end up their owner's.
    const fs::path oldUploads = home_ / "disk" / "KDXRecord" / "7" / "2020-01-01";
    fs::create_directories(oldUploads);
    fs::create_directories(home_ / "RecordServerLog");
    std::ofstream(oldUploads / "snap_0001_2020-01-01_1.jpg") << "older";
    std::ofstream(home_ / "RecordServerLog" / "2001-01-01.log") << "older";
    for (const fs::path& p :
         {home_ / "disk" / "KDXRecord", oldUploads.parent_path(), oldUploads, home_ / "RecordServerLog"})
        fs::permissions(p, fs::perms::all);
    for (const fs::path& p : {oldUploads / "snap_0001_2020-01-01_1.jpg", home_ / "RecordServerLog" / "2001-01-01.log"})
        fs::permissions(p, fs::perms(0666));
    const mode_t mask = ::umask(0);
    server_ = servertest::SpawnServer(home_);
    ::umask(mask);
    ASSERT_GT(server_, 0);
    ASSERT_TRUE(WaitFor([&] { return CountIn(servertest::ServerLog(home_), "KDXServer is running") > 0; }))
        << readAll(home_ / "server.out");
    const std::string listening = "FTP service listening on 127.0.0.1 port " + std::to_string(ftpPort_);
    ASSERT_TRUE(WaitFor([&] { return CountIn(ReceiverLog(), listening) > 0; })) << readAll(home_ / "server.out");
    std::smatch pid;
    const std::string log = ReceiverLog();
    ASSERT_TRUE(std::regex_search(log, pid, std::regex(R"(KDXRecordServer starting in .* \(pid (\d+)\))")));
    receiver_ = std::stoi(pid[1]);

    // Two door stations are added through the server while both programs run.
    e2e::TestOperator admin(serverPort_, (home_ / "Data" / "server.crt").string());
    ASSERT_FALSE(admin.Login("admin", "quorv").empty());
    PushListener gateA("127.0.0.2"), gateB("127.0.0.4");
    ASSERT_EQ(Res(admin.Command(0, "{\"list\":[" + Station("Gate A", "127.0.0.2", gateA.Port()) + "," +
                                       Station("Gate ../B", "127.0.0.4", gateB.Port()) + "]}")),
              "ok");
    const std::string a = DeviceId("Gate A"), b = DeviceId("Gate ../B");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    ASSERT_TRUE(WaitFor([&] { return !PushBlock(gateA.Blocks()).empty() && !PushBlock(gateB.Blocks()).empty(); }, 30s));
    // base64: admin, pass, quorv
    EXPECT_EQ(PushBlock(gateA.Blocks()), "CMD:RECORD_SERVER_URL MCTP/1.0 CS\n@YWRtaW4=@cGFzcw==@127.0.0.1@" +
                                             std::to_string(ftpPort_) + "@cXVvcnY=@cXVvcnY=@\nEND\n");

    // Uploads land under the device's id and the date of the name.
    EXPECT_EQ(Upload("snap_0001_2024-05-07_1.jpg", "plain", "127.0.0.2"), 0);
    EXPECT_EQ(Upload("snap_0002_2024-05-08_1.jpg", "with tls", "127.0.0.2", true), 0);
    EXPECT_EQ(Upload("snap_0003_2024-05-07_1.jpg", "gate b", "127.0.0.4"), 0);
    EXPECT_EQ(Filed(a + "/2024-05-07/snap_0001_2024-05-07_1.jpg"), "plain");
    EXPECT_EQ(Filed(a + "/2024-05-08/snap_0002_2024-05-08_1.jpg"), "with tls");
    EXPECT_EQ(Filed(b + "/2024-05-07/snap_0003_2024-05-07_1.jpg"), "gate b");
    EXPECT_EQ(PyUpload("snap_0010_2024-05-10_1.jpg", "ftplib", "127.0.0.2", false), 0);
    EXPECT_EQ(PyUpload("snap_0011_2024-05-10_1.jpg", "ftplib tls", "127.0.0.4", true), 0);
    EXPECT_EQ(Filed(a + "/2024-05-10/snap_0010_2024-05-10_1.jpg"), "ftplib");
    EXPECT_EQ(Filed(b + "/2024-05-10/snap_0011_2024-05-10_1.jpg"), "ftplib tls");

    // Names: ".." inside one name harmless; a separator or a ".." component
    // refused, nothing outside.
    EXPECT_EQ(Upload("a..b_0005_2024-05-07_1.jpg", "dots", "127.0.0.2"), 0);
    EXPECT_EQ(Filed(a + "/2024-05-07/a..b_0005_2024-05-07_1.jpg"), "dots");
    EXPECT_NE(Upload("..%2Fescape_0006_2024-05-07_1.jpg", "x", "127.0.0.2"), 0);
    EXPECT_NE(Upload("%2E%2E", "x", "127.0.0.2"), 0);
    EXPECT_NE(Upload("nodate.jpg", "x", "127.0.0.2"), 0);
    for (const auto& e : fs::recursive_directory_iterator(home_ / "disk"))
        EXPECT_EQ(e.path().filename().string().find("escape"), std::string::npos) << e.path();

    // Only days of the calendar become folders, and only names of the
    // stations' shape are stored: none that reads differently from what it
    // is (a right-to-left override or mark, an Arabic letter mark, a
    // zero-width space, a byte order mark, a trailing blank or dot), no date
    // with a sign, and (this suite's own case) no fullwidth digit or other
    // non-ASCII letter.
    for (const char* name :
         {"x_0_-1--1--1_1.jpg", "snap_0012_2024-13-07_1.jpg", "snap_0013_2024-05-45_1.jpg",
          "snap_0014_9999-05-07_1.jpg", "snap_0015_2023-02-29_1.jpg", "snap_%E2%80%AEgpj_2024-05-07_1.exe",
          "snap_0018_2024-05-07_1%E2%80%8F.jpg", "snap_0019_2024-05-07_1%D8%9C.jpg",
          "snap_0020_2024-05-07_%E2%80%8B1.jpg", "%EF%BB%BFsnap_0021_2024-05-07_1.jpg", "snap_0022_+2024-05-07_1.jpg",
          "snap_0023_2024-05-07_1.jpg%20", "snap_0024_2024-05-07_1.jpg.", "snap_0025_%EF%BC%92024-05-07_1.jpg",
          "%E9%97%A8%E5%8F%A3_0004_2024-05-07_1.jpg"})
        EXPECT_NE(Upload(name, "x", "127.0.0.2"), 0) << name;
    EXPECT_EQ(Upload("snap_0016_2024-02-29_1.jpg", "leap", "127.0.0.2"), 0);
    EXPECT_EQ(Filed(a + "/2024-02-29/snap_0016_2024-02-29_1.jpg"), "leap");
    // The stations' date without its leading zeros goes to the same folder.
    EXPECT_EQ(Upload("snap_0026_2024-5-7_1.jpg", "short date", "127.0.0.2"), 0);
    EXPECT_EQ(Filed(a + "/2024-05-07/snap_0026_2024-5-7_1.jpg"), "short date");
    // Every file and folder of both programs is its owner's: the uploads,
    // the log, what an earlier version left (narrowed beside the service).
    const auto ownersOnly = [&] {
        for (const fs::path& top : {home_ / "disk" / "KDXRecord", home_ / "RecordServerLog", home_ / "Data"}) {
            if (fs::status(top).permissions() != (fs::status(top).permissions() & fs::perms::owner_all)) return false;
            for (const auto& e : fs::recursive_directory_iterator(top))
                if (!e.is_symlink() &&
                    (e.status().permissions() & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
                    return false;
        }
        return true;
    };
    EXPECT_TRUE(WaitFor(ownersOnly, 30s));
    for (const auto& e : fs::recursive_directory_iterator(home_ / "disk" / "KDXRecord" / a)) {
        const std::string n = e.path().filename().string();
        EXPECT_TRUE(n.find(' ') == std::string::npos && n.find("\xE2\x80\xAE") == std::string::npos) << e.path();
    }

    // One device holding idle connections cannot lock the others out: it
    // gets a few, the rest of its knocks are refused, and gate B still uploads.
    {
        IdleConnections held("127.0.0.2", ftpPort_, 300);
        EXPECT_GE(held.Count("220"), 1u);
        EXPECT_LE(held.Count("220"), 8u);
        EXPECT_EQ(Upload("snap_0017_2024-05-11_1.jpg", "beside a hog", "127.0.0.4"), 0);
        EXPECT_EQ(Filed(b + "/2024-05-11/snap_0017_2024-05-11_1.jpg"), "beside a hog");
    }

    // An address no device has is refused, and the log says so.
    EXPECT_NE(Upload("snap_0007_2024-05-07_1.jpg", "x", "127.0.0.5"), 0);
    EXPECT_TRUE(WaitFor([&] { return CountIn(ReceiverLog(), "FTP: 127.0.0.5") > 0; }, 10s)) << ReceiverLog();

    // Gate B moves, gate A goes: within a period uploads follow.
    EXPECT_EQ(Res(admin.Command(1, Station("Gate ../B", "127.0.0.3", gateB.Port(), b))), "ok");
    EXPECT_EQ(Res(admin.Command(2, "{\"id\":" + a + "}")), "ok");
    EXPECT_TRUE(WaitFor([&] { return Upload("snap_0008_2024-05-09_1.jpg", "moved", "127.0.0.3") == 0; }, 30s));
    EXPECT_EQ(Filed(b + "/2024-05-09/snap_0008_2024-05-09_1.jpg"), "moved");
    EXPECT_TRUE(WaitFor([&] { return Upload("snap_0009_2024-05-09_1.jpg", "x", "127.0.0.2") != 0; }, 30s));

    // A second start shows the first one and ends.
    const int second = std::system(("'" + (home_ / "KDXRecordServer").string() + "' >/dev/null 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(second) && WEXITSTATUS(second) == 0);
    EXPECT_EQ(CountIn(ReceiverLog(), "KDXRecordServer starting"), 1u);

    // SIGTERM closes it in order.
    ASSERT_EQ(kill(receiver_, SIGTERM), 0);
    EXPECT_TRUE(WaitFor([&] { return Gone(receiver_); }, 60s));
    EXPECT_TRUE(WaitFor([&] { return CountIn(ReceiverLog(), "KDXRecordServer stopped") > 0; }, 10s));
    kill(server_, SIGTERM);
    EXPECT_GE(servertest::WaitStatus(server_), 0);
}

// The receiver a server started goes with it, however the server ends.
TEST_F(ReceiverPrograms, EndsWhenItsServerHasGone) {
    const int signals[] = {SIGTERM, SIGKILL};
    for (size_t i = 0; i < std::size(signals); ++i) {
        SCOPED_TRACE(signals[i]);
        const size_t seen = ReceiverLog().size();
        server_ = servertest::SpawnServer(home_);
        ASSERT_GT(server_, 0);
        std::smatch pid;
        std::string log;
        ASSERT_TRUE(WaitFor([&] {
            log = ReceiverLog().substr(std::min(seen, ReceiverLog().size()));
            return std::regex_search(log, pid, std::regex(R"(KDXRecordServer starting in .* \(pid (\d+)\))"));
        })) << readAll(home_ / "server.out");
        receiver_ = std::stoi(pid[1]);
        ASSERT_TRUE(WaitFor([&] { return CountIn(ReceiverLog(), "FTP service listening") == i + 1; }));
        ASSERT_EQ(kill(server_, signals[i]), 0);
        servertest::WaitStatus(server_);
        server_ = -1;
        EXPECT_TRUE(WaitFor([&] { return Gone(receiver_); }, 60s)) << ReceiverLog();
        EXPECT_TRUE(WaitFor([&] { return CountIn(ReceiverLog(), "KDXRecordServer stopped") == i + 1; }, 10s));
        EXPECT_EQ(CountIn(ReceiverLog(), "has ended; closing"), i + 1);
        receiver_ = -1;
    }
}
}  // namespace
