/*
 * Ties a login cookie, its rights and its event client to an account's entry in one list under one
 * mutex. AddUser must have made the entry before StartSession can issue a cookie; later requests
 * find the session through FindCookie, and BindEventClient attaches a subscription by the same
 * cookie. Ending a session clears the cookie but keeps the entry for the next login. Helpers named
 * Locked expect the caller to hold the mutex, which is not recursive.
 */
#include "server/db/tables/SessionList.h"

#include <algorithm>
#include <cstdlib>

#include "common/crypto/random.h"
#include "platform/base/kernel.h"
#include "server/db/tables/TestSwitch.h"
#include "server/db/tables/Ticks.h"

namespace {
// GetTickCount passes through 0 when its 32 bits wrap after about 49.7 days; 1 stands in there, so
// a stamped entry never holds the 0 of an unused one.
uint32_t NonZeroTick() {
    const uint32_t t = GetTickCount();
    return t ? t : 1;
}
}  // namespace

CSessionList& CSessionList::Instance() {
    static CSessionList list;
    static const bool configured = [] {
        if (const char* s = kdx::tables::TestSwitch("KDX_TEST_SESSION_IDLE_SECONDS")) {
            const long seconds = std::strtol(s, nullptr, 10);
            // The upper bound keeps the product within 32 bits: 86399 gives 86,399,000 ms. Text
            // without a number reads as 0 and leaves the default limit.
            if (seconds > 0 && seconds < 86400) list.SetSessionIdleLimit(uint32_t(seconds) * 1000u);
        }
        return true;
    }();
    (void)configured;
    return list;
}

void CSessionList::SetSessionIdleLimit(uint32_t ms) {
    std::lock_guard lock(mutex_);
    idleLimitMs_ = ms;
}

void CSessionList::SetStopClient(std::function<void(uintptr_t)> stop) {
    std::lock_guard lock(mutex_);
    stop_ = std::move(stop);
}

SESSION_UNIT* CSessionList::FindLocked(const std::string& user) {
    for (auto& e : entries_)
        if (e.user == user) return &e;
    return nullptr;
}

void CSessionList::StopLocked(SESSION_UNIT& e) {
    if (e.eventClient && stop_) stop_(e.eventClient);
    // Zeroed even without a hook, so a handle is never stopped twice.
    e.eventClient = 0;
}

bool CSessionList::AddUser(const std::string& user) {
    std::lock_guard lock(mutex_);
    entries_.push_back(SESSION_UNIT{});
    entries_.back().user = user;
    return true;
}

bool CSessionList::RemoveUser(const std::string& user) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->user != user) continue;
        StopLocked(*it);
        entries_.erase(it);
        return true;
    }
    return false;
}

void CSessionList::StopUserClient(const std::string& user) {
    std::lock_guard lock(mutex_);
    for (auto& e : entries_) {
        // The cookie stays, so the session goes on and can bind a new client.
        if (e.user == user && e.eventClient) {
            StopLocked(e);
            return;
        }
    }
}

void CSessionList::EndSession(const std::string& user) {
    std::lock_guard lock(mutex_);
    if (SESSION_UNIT* e = FindLocked(user)) {
        StopLocked(*e);
        e->cookie.clear();
    }
}

void CSessionList::BindEventClient(const std::string& cookie, uintptr_t client) {
    // Logged-out entries have an empty cookie, so an empty argument would match the first of them.
    if (cookie.empty()) return;
    std::lock_guard lock(mutex_);
    for (auto& e : entries_) {
        if (e.cookie != cookie) continue;
        // A different client replaces the old one, which is stopped first; binding the same client
        // again or passing 0 stops nothing.
        if (client && e.eventClient && e.eventClient != client) StopLocked(e);
        e.eventClient = client;
        // The idle time counts from the end of the subscription.
        if (!client) e.lastUse = NonZeroTick();
        return;
    }
}

bool CSessionList::RenameUser(const std::string& oldName, const std::string& newName) {
    std::lock_guard lock(mutex_);
    SESSION_UNIT* e = FindLocked(oldName);
    if (!e) return false;
    StopLocked(*e);
    e->user = newName;
    e->cookie.clear();
    return true;
}

std::string CSessionList::StartSession(const std::string& user, int rights, bool mustChangePassword) {
    // Made before the lock is taken; when it comes back empty, an existing session stays
    // untouched.
    std::string cookie = kdx::crypto::RandomText(kCookieLength);
    if (cookie.empty()) return {};
    std::lock_guard lock(mutex_);
    SESSION_UNIT* e = FindLocked(user);
    if (!e) return {};
    StopLocked(*e);
    e->cookie = cookie;
    e->rights = rights;
    e->mustChangePassword = mustChangePassword;
    e->timestamp = NonZeroTick();
    e->lastUse = e->timestamp;
    return cookie;
}

bool CSessionList::FindCookie(const std::string& cookie, std::string* user, int* rights, bool* mustChangePassword) {
    if (cookie.empty()) return false;
    std::lock_guard lock(mutex_);
    for (auto& e : entries_) {
        if (e.cookie.size() != cookie.size() || e.cookie != cookie) continue;
        // One value for the whole list, not per thread: CurrentUser returns the user of the latest
        // match, and a failed lookup leaves it.
        currentUser_ = e.user;
        if (user) *user = e.user;
        if (rights) *rights = e.rights;
        if (mustChangePassword) *mustChangePassword = e.mustChangePassword;
        e.lastUse = NonZeroTick();
        return true;
    }
    return false;
}

std::string CSessionList::CurrentUser() const {
    std::lock_guard lock(mutex_);
    return currentUser_;
}

void CSessionList::ExpireIdleSessions(uint32_t nowTick) {
    std::lock_guard lock(mutex_);
    for (auto& e : entries_) {
        // A bound client keeps its session alive however old lastUse is.
        if (!e.cookie.empty() && !e.eventClient && TickOlderThan(nowTick, e.lastUse, idleLimitMs_)) {
            e.cookie.clear();
            e.mustChangePassword = false;
        }
    }
}

void CSessionList::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    currentUser_.clear();
}

size_t CSessionList::Size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}
