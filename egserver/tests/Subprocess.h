#pragma once
// A child program with pipes to its stdin and stdout (stderr joins stdout),
// for driving curl and openssl from the tests. The child is killed and reaped
// when the object goes.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Debian's programs, not whatever comes first on PATH.
inline constexpr const char* kCurl = "/usr/bin/curl";
inline constexpr const char* kOpenssl = "/usr/bin/openssl";

class Subprocess {
public:
    // stderr joins stdout unless dropStderr (openssl s_client chats there).
    explicit Subprocess(std::vector<std::string> argv, bool dropStderr = false);
    ~Subprocess();
    bool Started() const { return pid_ > 0; }
    bool Write(const std::string& data);
    void CloseStdin();
    // Reads until done(output) holds, the child closes stdout, or the time is up.
    bool ReadUntil(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit);
    // Reads to end of output (bounded by limit) and reaps the child; its exit code or -1.
    int Finish(std::chrono::milliseconds limit);
    const std::string& Output() const { return out_; }

private:
    int pid_ = -1;
    int in_ = -1;
    int outFd_ = -1;
    std::string out_;
};

// Runs argv to the end with stdin data; the output (stdout and stderr).
std::string RunProgram(const std::vector<std::string>& argv, const std::string& input = {},
                       std::chrono::milliseconds limit = std::chrono::seconds(60), int* exitCode = nullptr);
