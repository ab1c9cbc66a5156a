/*
 * Keeps a failure count and a wait-until time per key, where each failed login feeds two keys: the
 * address, and the name at that address. Callers ask Refuses before checking a proof and report
 * the result through Failed or Succeeded. One mutex guards the map and the recency list, which
 * must hold the same keys.
 */
#include "server/protocol/LoginThrottle.h"

#include <algorithm>

namespace {
// Names longer than an account name can be are cut: they can never log in,
// and the key stays small whatever a guesser sends.
constexpr size_t kMaxKeyName = 64;

// The "a" and "u" prefixes keep the two kinds of key apart in the one map.
std::string AddressKey(uint32_t address) { return "a" + std::to_string(address); }
std::string AccountKey(uint32_t address, const std::string& user) {
    return "u" + std::to_string(address) + ":" + user.substr(0, kMaxKeyName);
}
}  // namespace

LoginThrottle::LoginThrottle(const LoginThrottlePolicy& policy) : policy_(policy) {}

LoginThrottle& LoginThrottle::Instance() {
    static LoginThrottle throttle;
    return throttle;
}

bool LoginThrottle::Refuses(uint32_t address, const std::string& user, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (!enabled_) return false;
    // Looking up does not touch an entry, so attempts made during a wait neither lengthen it nor
    // count as failures.
    for (const std::string& key : {AddressKey(address), AccountKey(address, user)}) {
        auto it = entries_.find(key);
        if (it != entries_.end() && now < it->second.until) return true;
    }
    return false;
}

LoginThrottle::Entry& LoginThrottle::Touch(const std::string& key, Clock::time_point now) {
    auto [it, added] = entries_.try_emplace(key);
    if (added) {
        order_.push_front(key);
    } else {
        // splice moves the node to the front without copying the key.
        order_.splice(order_.begin(), order_, it->second.order);
        if (now - it->second.last > policy_.forgetAfter) it->second.failures = 0;
    }
    it->second.order = order_.begin();
    it->second.last = now;
    return it->second;
}

std::chrono::milliseconds LoginThrottle::Count(Entry& e, uint32_t freeFailures, Clock::time_point now) {
    ++e.failures;
    if (e.failures <= freeFailures) return std::chrono::milliseconds(0);
    // With 5 free failures the 6th waits 1 s, the 7th 2 s, the 11th 32 s, and the 12th is capped
    // from 64 s to 60 s. The limit of 30 keeps the shift and the product within 64 bits.
    const uint32_t doublings = std::min<uint32_t>(e.failures - freeFailures - 1, 30);
    const auto wait = std::min(policy_.maxWait, policy_.baseWait * (int64_t{1} << doublings));
    e.until = now + wait;
    return wait;
}

std::chrono::milliseconds LoginThrottle::Failed(uint32_t address, const std::string& user, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (!enabled_) return std::chrono::milliseconds(0);
    const auto byAddress = Count(Touch(AddressKey(address), now), policy_.freeAddressFailures, now);
    const auto byAccount = Count(Touch(AccountKey(address, user), now), policy_.freeAccountFailures, now);
    // Runs after both keys were moved to the front, so the ones dropped from the back are those
    // untouched for longest.
    while (entries_.size() > policy_.capacity) {
        entries_.erase(order_.back());
        order_.pop_back();
    }
    return std::max(byAddress, byAccount);
}

void LoginThrottle::Succeeded(uint32_t address, const std::string& user) {
    std::lock_guard lock(mutex_);
    // The address keeps its count: one account of one's own must not buy
    // fresh guesses at every other name.
    auto it = entries_.find(AccountKey(address, user));
    if (it == entries_.end()) return;
    order_.erase(it->second.order);
    entries_.erase(it);
}

void LoginThrottle::SetEnabled(bool on) {
    std::lock_guard lock(mutex_);
    enabled_ = on;
}

void LoginThrottle::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    order_.clear();
}

size_t LoginThrottle::Size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}
