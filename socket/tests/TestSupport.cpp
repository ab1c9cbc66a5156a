// Test support: temporary folders, peer processes, ports, certificates.
#include "TestSupport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include "platform/base/tests/test_util.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestChild.h"

namespace sockwire_test {

// Supplies what the socket tests need around them: scratch folders, child processes, port probes
// and fresh certificates. A Process collects its child's stdout and stderr through one pipe; Pump
// moves the bytes into m_output, and WaitFor, Output and Wait all go through it, so a talkative
// child does not stall on a full pipe while a test waits. Run wraps one whole child life, and
// TestCerts::Make builds its files with Run and the openssl command.
std::string TestSourceDir() { return kdx_test::TestDir(); }

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sockwire-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs a writable, terminated
    // copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (mkdtemp(buf.data())) m_path = buf.data();
}

TempDir::~TempDir() {
    // With an error_code, remove_all reports a file system failure there instead of throwing out
    // of the destructor.
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

namespace {
// Without inFd the child reads /dev/null and sees end of input at once instead of sharing the
// test's stdin. An empty argv gives -1.
pid_t Spawn(const std::vector<std::string>& argv, int inFd, int outFd, const std::string& cwd) {
    kdx_test::ChildFiles files;
    if (inFd >= 0)
        files.Dup2(inFd, 0);
    else
        files.Open(0, "/dev/null", O_RDONLY);
    if (outFd >= 0) files.Dup2(outFd, 1).Dup2(outFd, 2);
    if (!cwd.empty()) files.Chdir(cwd);
    return argv.empty() ? -1 : kdx_test::StartChild(argv[0], argv, files);
}
}  // namespace

Process::~Process() { Stop(); }

bool Process::Start(const std::vector<std::string>& argv, bool withStdin, const std::string& cwd) {
    int out[2];
    // O_CLOEXEC keeps these ends out of other children, whose copies would hold the pipe open and
    // delay end of file.
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    int in[2] = {-1, -1};
    if (withStdin && pipe2(in, O_CLOEXEC) != 0) return false;
    m_pid = Spawn(argv, in[0], out[1], cwd);
    // The parent must drop its write end, or reading m_out would not reach end of file after the
    // child exits.
    close(out[1]);
    if (in[0] >= 0) close(in[0]);
    m_out = out[0];
    m_in = in[1];
    fcntl(m_out, F_SETFL, O_NONBLOCK);
    return m_pid > 0;
}

// False means that the output has ended or failed; a time-out with nothing to read still returns
// true.
bool Process::Pump(int timeoutMs) {
    if (m_out < 0) return false;
    pollfd p{m_out, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return true;
    char buf[4096];
    const ssize_t n = read(m_out, buf, sizeof(buf));
    if (n > 0) {
        m_output.append(buf, static_cast<size_t>(n));
        return true;
    }
    if (n == 0) {
        close(m_out);
        m_out = -1;
        return false;
    }
    return errno == EAGAIN || errno == EINTR;
}

bool Process::WaitFor(const std::string& needle, int timeoutMs, std::string* line) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Searches everything collected so far, so text printed before this call matches too.
        const size_t at = m_output.find(needle);
        if (at != std::string::npos) {
            if (line) {
                // Cuts out the line around the match. In "a\nready 80\n" with needle "ready", b is
                // 1 and e is 10, giving the 8 characters from index 2. A line still being printed
                // is returned as far as it has arrived.
                const size_t b = m_output.rfind('\n', at);
                const size_t e = m_output.find('\n', at);
                *line =
                    m_output.substr(b == std::string::npos ? 0 : b + 1, (e == std::string::npos ? m_output.size() : e) -
                                                                            (b == std::string::npos ? 0 : b + 1));
            }
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        if (!Pump(static_cast<int>(left < 200 ? left : 200)) && m_output.find(needle) == std::string::npos)
            return false;
    }
}

const std::string& Process::Output() {
    while (m_out >= 0) {
        const size_t before = m_output.size();
        // Pump also returns true when nothing was waiting, so an unchanged size is what ends the
        // drain.
        if (!Pump(0) || m_output.size() == before) break;
    }
    return m_output;
}

bool Process::WriteStdin(const std::string& data) {
    if (m_in < 0) return false;
    size_t off = 0;
    while (off < data.size()) {
        const ssize_t n = write(m_in, data.data() + off, data.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

void Process::CloseStdin() {
    if (m_in >= 0) close(m_in);
    m_in = -1;
}

// Returns -1 on time-out as well as when there is no child left to wait for.
int Process::Wait(int timeoutMs) {
    if (m_pid <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            // Once reaped, the pid may be reused by the system; clearing it keeps Stop from
            // signalling a stranger.
            m_pid = -1;
            // Picks up what the child printed just before it exited.
            Output();
            // Death by a signal follows the shell's convention: SIGKILL, number 9, gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        // Serves as the pause between checks and keeps the pipe from filling up.
        Pump(50);
    }
}

void Process::Stop() {
    // Closing stdin first lets a child that reads to end of input finish by itself. SIGTERM
    // follows, and after five seconds SIGKILL, whose blocking waitpid leaves no zombie.
    CloseStdin();
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        if (Wait(5000) < 0 && m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    if (m_out >= 0) close(m_out);
    m_out = -1;
}

int Run(const std::vector<std::string>& argv, std::string* out, const std::string& cwd) {
    Process p;
    if (!p.Start(argv, false, cwd)) return -1;
    // After two minutes the status is -1, and the destructor of p then stops the child.
    const int status = p.Wait(120000);
    if (out) *out = p.Output();
    return status;
}

// The leading :: selects the global function; without it this one would call itself.
unsigned short FreePort() { return static_cast<unsigned short>(::FreePort()); }

bool WaitForPort(unsigned short port, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        // The probe is a real connection, so the listening server sees a client that leaves at
        // once.
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
        close(fd);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool TestCerts::Make(const TempDir& dir) {
    caPem = dir.file("ca.pem");
    serverPem = dir.file("server.pem");
    serverKey = dir.file("server.key");
    otherPem = dir.file("other.pem");
    otherKey = dir.file("other.key");
    const std::string caKey = dir.file("ca.key");
    const std::string csr = dir.file("server.csr");
    const std::string ext = dir.file("server.ext");
    if (!WriteFile(ext, "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n")) return false;
    const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // Puts the shared key options between the command and its own arguments; -nodes leaves the
    // keys without a passphrase.
    auto req = [&](std::vector<std::string> head, std::vector<std::string> tail) {
        head.insert(head.end(), ec.begin(), ec.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return Run(head) == 0;
    };
    if (!req({"openssl", "req", "-x509"},
             {"-keyout", caKey, "-out", caPem, "-days", "2", "-subj", "/CN=Sockwire Test CA"}))
        return false;
    if (!req({"openssl", "req"}, {"-keyout", serverKey, "-out", csr, "-subj", "/CN=localhost"})) return false;
    if (Run({"openssl", "x509", "-req", "-in", csr, "-CA", caPem, "-CAkey", caKey, "-CAcreateserial", "-out", serverPem,
             "-days", "2", "-extfile", ext}) != 0)
        return false;
    // Same subject and alternative names as the server certificate, but self-signed, so only the
    // missing CA signature sets it apart for a verifier.
    if (!req({"openssl", "req", "-x509"}, {"-keyout", otherKey, "-out", otherPem, "-days", "2", "-subj",
                                           "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"}))
        return false;
    std::string out;
    if (Run({"openssl", "x509", "-in", serverPem, "-noout", "-fingerprint", "-sha256"}, &out) != 0) return false;
    const size_t eq = out.find('=');
    if (eq == std::string::npos) return false;
    serverSha256 = out.substr(eq + 1);
    while (!serverSha256.empty() && (serverSha256.back() == '\n' || serverSha256.back() == '\r'))
        serverSha256.pop_back();
    // 32 bytes as two digits each plus 31 colons make 95 characters.
    return serverSha256.size() == 95;
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened gives an empty string, just like an empty file.
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool WriteFile(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary);
    f << data;
    return static_cast<bool>(f);
}

}  // namespace sockwire_test
