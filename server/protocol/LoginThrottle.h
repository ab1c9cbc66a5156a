#pragma once
// Back-off for failed operator logins, kept in memory per source address and
// per account at a source address. After a number of free failures each
// further failure makes the key wait before its next proof is checked; the
// wait doubles with every failure up to a cap. A success clears the
// account's key at that address; the address keeps its count. The keys are
// bounded in number: a guesser who tries many names pushes the oldest keys
// out instead of growing the table.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

struct LoginThrottlePolicy {
    uint32_t freeAccountFailures = 5;   // per account and address before the first wait
    uint32_t freeAddressFailures = 20;  // per address, all names together
    std::chrono::milliseconds baseWait{1000};
    std::chrono::milliseconds maxWait{60000};
    // A key whose last failure is older than this starts counting afresh.
    std::chrono::milliseconds forgetAfter{15 * 60 * 1000};
    size_t capacity = 8192;  // keys of both kinds together
};

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit LoginThrottle(const LoginThrottlePolicy& policy = {});
    static LoginThrottle& Instance();

    // True while the address or the account at the address waits out a
    // back-off: the proof must not be checked.
    bool Refuses(uint32_t address, const std::string& user, Clock::time_point now);
    // A checked proof failed. The wait that this failure started (zero when
    // the key still had free failures); a non-zero result is one engagement
    // of the throttle, to be logged once.
    std::chrono::milliseconds Failed(uint32_t address, const std::string& user, Clock::time_point now);
    void Succeeded(uint32_t address, const std::string& user);

    // Off: nothing is refused or counted (the benchmark's reference run).
    void SetEnabled(bool on);
    void Clear();
    size_t Size() const;

private:
    struct Entry {
        uint32_t failures = 0;
        Clock::time_point last{}, until{};
        std::list<std::string>::iterator order;
    };
    Entry& Touch(const std::string& key, Clock::time_point now);
    std::chrono::milliseconds Count(Entry& e, uint32_t freeFailures, Clock::time_point now);

    const LoginThrottlePolicy policy_;
    mutable std::mutex mutex_;
    bool enabled_ = true;
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> order_;  // most recently touched first
};
