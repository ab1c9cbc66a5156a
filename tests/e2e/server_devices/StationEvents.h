#pragma once
// Shared by the device suites: a loopback address of its own for a
// simulated station, a file's size, and the events of one subscription of
// the built server as they came.
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tests/e2e/server_commands/TestOperator.h"

namespace e2e {

inline std::string RandomLoopback() {
    static std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> byte(2, 250);
    return "127." + std::to_string(byte(rng)) + "." + std::to_string(byte(rng)) + "." + std::to_string(byte(rng));
}

inline uint64_t FileSize(const std::filesystem::path& p) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(p, ec);
    return ec ? 0 : n;
}

class Events {
public:
    Events(const ServerProgram& server, const std::string& cookie)
        : sub_(server.Port(), server.CaFile()), answer_(sub_.Subscribe(cookie)) {}
    const std::string& Answer() const { return answer_; }
    // The index of the first event from `from` on that contains part; -1 when none came in time.
    int Find(const std::string& part, size_t from = 0, std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (size_t i = from;; ++i) {
            while (i >= seen_.size()) {
                if (std::chrono::steady_clock::now() >= end) return -1;
                const std::string next = sub_.Next(1000);
                if (!next.empty()) seen_.push_back(next);
            }
            if (seen_[i].find(part) != std::string::npos) return static_cast<int>(i);
        }
    }
    size_t Count() const { return seen_.size(); }

private:
    EventSubscription sub_;
    std::string answer_;
    std::vector<std::string> seen_;
};

}  // namespace e2e
