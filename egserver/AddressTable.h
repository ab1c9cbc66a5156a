#pragma once
// How many connections each source address holds, with a bound per address
// and one for all: a slot is taken at accept and given back when the
// connection's socket closes (the slot travels with the Connection).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace nqeg {

class AddressTable;

// One connection's place in the table; moving hands it on, destruction
// gives it back.
class AddressSlot {
public:
    AddressSlot() = default;
    AddressSlot(std::shared_ptr<AddressTable> table, uint32_t address) : table_(std::move(table)), address_(address) {}
    ~AddressSlot() { Reset(); }
    AddressSlot(AddressSlot&& o) noexcept : table_(std::move(o.table_)), address_(o.address_) {}
    AddressSlot& operator=(AddressSlot&& o) noexcept;
    AddressSlot(const AddressSlot&) = delete;
    AddressSlot& operator=(const AddressSlot&) = delete;

    void Reset();
    bool Held() const { return table_ != nullptr; }

private:
    std::shared_ptr<AddressTable> table_;
    uint32_t address_ = 0;
};

class AddressTable : public std::enable_shared_from_this<AddressTable> {
public:
    AddressTable(size_t perAddress, size_t total) : perAddress_(perAddress), total_(total) {}

    // A slot for one more connection from address (IPv4, host order), or an
    // empty slot when the address or the whole table is at its bound.
    AddressSlot TryTake(uint32_t address);
    size_t Count(uint32_t address) const;
    size_t Total() const;

private:
    friend class AddressSlot;
    void Give(uint32_t address);

    const size_t perAddress_;
    const size_t total_;
    mutable std::mutex lock_;
    std::unordered_map<uint32_t, size_t> counts_;
    size_t used_ = 0;
};

}  // namespace nqeg
