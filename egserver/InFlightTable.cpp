/*
 * Counts held places per address and per session under one mutex. TryTake hands out a Slot that
 * remembers its table and both keys, and the slot's Reset passes those keys back to Give.
 */
#include "egserver/InFlightTable.h"

namespace nqeg {

InFlightTable::Slot& InFlightTable::Slot::operator=(Slot&& o) noexcept {
    if (this != &o) {
        Reset();
        table_ = o.table_;
        address_ = o.address_;
        session_ = std::move(o.session_);
        // The source forgets the table, so its own destructor does not give the same place back
        // twice.
        o.table_ = nullptr;
    }
    return *this;
}

void InFlightTable::Slot::Reset() {
    if (table_) table_->Give(address_, session_);
    table_ = nullptr;
    session_.clear();
}

InFlightTable::Slot InFlightTable::TryTake(uint32_t address, const std::string& session) {
    Slot slot;
    std::lock_guard<std::mutex> lk(lock_);
    auto a = perAddress_.find(address);
    if (a != perAddress_.end() && a->second >= kPerAddress) return slot;
    if (!session.empty()) {
        auto s = perSession_.find(session);
        if (s != perSession_.end() && s->second >= kPerSession) return slot;
        // Counted only once both bounds have passed, so a refusal changes neither map.
        ++perSession_[session];
    }
    ++perAddress_[address];
    slot.table_ = this;
    slot.address_ = address;
    slot.session_ = session;
    return slot;
}

void InFlightTable::Give(uint32_t address, const std::string& session) {
    std::lock_guard<std::mutex> lk(lock_);
    // An entry that falls to zero is erased, so addresses without places take no memory.
    if (auto a = perAddress_.find(address); a != perAddress_.end() && --a->second <= 0) perAddress_.erase(a);
    if (session.empty()) return;
    if (auto s = perSession_.find(session); s != perSession_.end() && --s->second <= 0) perSession_.erase(s);
}

}  // namespace nqeg
