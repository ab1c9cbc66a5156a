/*
 * Counts connections per address and overall under one mutex; TryTake raises both counts and
 * returns a slot that lowers them again through Give when reset, overwritten or destroyed.
 */
#include "egserver/AddressTable.h"

namespace nqeg {

AddressSlot& AddressSlot::operator=(AddressSlot&& o) noexcept {
    if (this != &o) {
        // Gives back the slot held so far; the self-check keeps a self-move from losing it.
        Reset();
        table_ = std::move(o.table_);
        address_ = o.address_;
    }
    return *this;
}

void AddressSlot::Reset() {
    if (table_) table_->Give(address_);
    table_.reset();
}

AddressSlot AddressTable::TryTake(uint32_t address) {
    {
        std::lock_guard<std::mutex> lk(lock_);
        if (used_ >= total_) return {};
        size_t& n = counts_[address];
        if (n >= perAddress_) {
            // The lookup inserted a zero entry if the address was new, which happens here only
            // with a per-address bound of 0.
            if (n == 0) counts_.erase(address);
            return {};
        }
        ++n;
        ++used_;
    }
    return AddressSlot(shared_from_this(), address);
}

void AddressTable::Give(uint32_t address) {
    std::lock_guard<std::mutex> lk(lock_);
    auto it = counts_.find(address);
    if (it == counts_.end()) return;
    // Dropping entries at zero keeps the map to addresses that hold slots.
    if (--it->second == 0) counts_.erase(it);
    --used_;
}

size_t AddressTable::Count(uint32_t address) const {
    std::lock_guard<std::mutex> lk(lock_);
    auto it = counts_.find(address);
    return it == counts_.end() ? 0 : it->second;
}

size_t AddressTable::Total() const {
    std::lock_guard<std::mutex> lk(lock_);
    return used_;
}

}  // namespace nqeg
