#pragma once
// Test support for the socket library: temporary folders, peer processes
// started on 127.0.0.1, free ports, test certificates made with openssl.
#include <string>
#include <sys/types.h>
#include <vector>

namespace sockwire_test {

// Debian's interpreter: the peers need its packages (aiosmtpd, websockets).
inline const char* Python() { return "/usr/bin/python3"; }
// Folder of the test sources (peer scripts live there).
std::string TestSourceDir();

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A peer process with its stdout and stderr gathered (and optionally a stdin
// pipe). Ended with SIGTERM (then SIGKILL) when the object goes.
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Start(const std::vector<std::string>& argv, bool withStdin = false, const std::string& cwd = "");
    // Reads output until it contains needle (true) or the time is up or the
    // process ended (false). The line holding the needle goes to line.
    bool WaitFor(const std::string& needle, int timeoutMs, std::string* line = nullptr);
    bool WriteStdin(const std::string& data);
    void CloseStdin();
    // Gathers what is waiting without blocking.
    const std::string& Output();
    // Waits for the process to end by itself: its exit status, -1 on time-out.
    int Wait(int timeoutMs);
    void Stop();
    pid_t pid() const { return m_pid; }

private:
    bool Pump(int timeoutMs);

    pid_t m_pid = -1;
    int m_out = -1;
    int m_in = -1;
    std::string m_output;
};

// Runs a command to its end; its exit status and stdout.
int Run(const std::vector<std::string>& argv, std::string* out = nullptr, const std::string& cwd = "");

// A port that was free a moment ago on 127.0.0.1.
unsigned short FreePort();
// Connects to 127.0.0.1:port until it succeeds (true) or the time is up.
bool WaitForPort(unsigned short port, int timeoutMs);

// A CA, a server certificate it signed (for 127.0.0.1 and localhost), and an
// unrelated self-signed certificate, all made afresh in dir.
struct TestCerts {
    std::string caPem, serverPem, serverKey, otherPem, otherKey;
    std::string serverSha256;  // fingerprint of serverPem, "AA:BB:..."
    bool Make(const TempDir& dir);
};

std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& data);

}  // namespace sockwire_test
