#pragma once
// The peers of the server-commands suite: the built KDXServer in a fresh
// program folder, started headless, and kdx-doorsim with its stations, each
// driven over its standard input; the database read back with the sqlite3
// shell.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace e2e {

// kdx-doorsim's stations on 127.0.0.2 and 127.0.0.3 listen on fixed ports
// (their service ports, the README's), which two test runs on one machine
// cannot both hold. A test that starts stations there holds this lock, which
// every process on the machine shares, from before they start until they
// have ended; a second holder waits for the first. flock: the lock goes with
// its holder's process, also when a test is killed.
class FixedAddressLock {
public:
    static constexpr const char* kPath = "/tmp/kdx-doorsim-fixed-addresses.lock";
    explicit FixedAddressLock(const char* path = kPath);
    ~FixedAddressLock();
    FixedAddressLock(const FixedAddressLock&) = delete;
    FixedAddressLock& operator=(const FixedAddressLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// kdx-doorsim as a child process: its listening lines, then commands on its
// standard input answered line by line (tools/doorsim/Control.h).
class DoorSim {
public:
    struct Ports {
        int mctp = 0, http = 0;
        int tls = 0;  // the TLS text-protocol service (tls=), 0 without one
    };
    // False when it did not start or did not report "ready" in time.
    bool Start(const std::vector<std::string>& args);
    void Stop();
    ~DoorSim() { Stop(); }
    // One command line; its answer line ("" on time-out).
    std::string Command(const std::string& line);
    Ports StationPorts(const std::string& name) const;

private:
    std::string ReadLine(std::chrono::milliseconds limit);

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string pending_;
    std::map<std::string, Ports> ports_;
};

// The server program in its own program folder.
class ServerProgram {
public:
    // Makes the folder with its settings (extra lines go to [KDXServer]).
    bool Prepare(const std::vector<std::string>& settings);
    bool Start();
    // SIGTERM and the exit status (0 for an orderly end).
    int Stop();
    // SIGKILL, as a power cut or a crash ends it; waits for the end.
    void Kill();
    ~ServerProgram();

    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    const std::filesystem::path& Home() const { return home_; }
    std::string CaFile() const { return (home_ / "Data" / "server.crt").string(); }
    std::string Log() const;
    // One SQL statement through the sqlite3 shell on a database file
    // ("SystemData" or "ClientLog"); its output, trailing line break removed.
    std::string Sql(const std::string& file, const std::string& statement) const;
    bool keep = false;  // leave the folder for a look after a failure

private:
    std::filesystem::path home_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// A line of /proc/<pid>/status ("VmRSS:", "VmHWM:") in MiB; -1 when absent.
long StatusMiB(pid_t pid, const char* key);

// One device of command 0's list: a simulator station with its ports and the
// simulator's default accounts.
std::string DeviceItem(const char* name, const char* addr, int mctp, int http, const char* pin);
// Command 32's CSV of two persons (user ids ev001 and ev002).
std::string TwoPersonsCsv();

}  // namespace e2e
