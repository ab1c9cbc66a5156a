/*
 * Keeps short-lived random codes in one queue per source address, oldest first, behind a single
 * mutex. Issue appends a code, Live copies out the candidates for a proof, and Consume removes the
 * one that was met. Age is applied only in Expire, so a caller has to run it regularly with the
 * current tick.
 */
#include "server/db/tables/LoginChallenges.h"

#include <algorithm>

#include "common/crypto/random.h"
#include "platform/base/kernel.h"
#include "server/db/tables/Ticks.h"

LoginChallenges& LoginChallenges::Instance() {
    static LoginChallenges challenges;
    return challenges;
}

std::string LoginChallenges::Issue(const std::string& user, uint32_t peer) {
    // Made before the lock is taken, so a failed generator leaves no empty queue behind.
    std::string code = kdx::crypto::RandomText(kLength);
    if (code.empty()) return {};
    std::lock_guard lock(mutex_);
    auto& live = byPeer_[peer];
    const auto sameName = [&](const Challenge& c) { return c.user == user; };
    // A 17th code for one name replaces that name's oldest, so the queue does not grow and the
    // address limit needs no check.
    if (size_t(std::count_if(live.begin(), live.end(), sameName)) >= kPerName)
        live.erase(std::find_if(live.begin(), live.end(), sameName));
    else if (live.size() >= kPerAddress)
        live.pop_front();
    live.push_back(Challenge{user, code, GetTickCount()});
    return code;
}

std::vector<std::string> LoginChallenges::Live(const std::string& user, uint32_t peer) {
    std::vector<std::string> out;
    std::lock_guard lock(mutex_);
    // Uses find, not [], so that asking about an unknown address adds no entry.
    const auto it = byPeer_.find(peer);
    if (it == byPeer_.end()) return out;
    for (auto c = it->second.rbegin(); c != it->second.rend(); ++c)
        if (c->user == user) out.push_back(c->code);
    return out;
}

void LoginChallenges::Consume(const std::string& user, uint32_t peer, const std::string& used) {
    std::lock_guard lock(mutex_);
    const auto it = byPeer_.find(peer);
    if (it == byPeer_.end()) return;
    std::erase_if(it->second, [&](const Challenge& c) { return c.user == user && c.code == used; });
    if (it->second.empty()) byPeer_.erase(it);
}

void LoginChallenges::Expire(uint32_t nowTick) {
    std::lock_guard lock(mutex_);
    for (auto it = byPeer_.begin(); it != byPeer_.end();) {
        auto& live = it->second;
        while (!live.empty() && TickOlderThan(nowTick, live.front().issued, kLifeMs)) live.pop_front();
        it = live.empty() ? byPeer_.erase(it) : std::next(it);
    }
}

size_t LoginChallenges::Count() {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& [peer, live] : byPeer_) n += live.size();
    return n;
}

void LoginChallenges::Clear() {
    std::lock_guard lock(mutex_);
    byPeer_.clear();
}
