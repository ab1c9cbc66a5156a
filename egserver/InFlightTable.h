#pragma once
// Work that waits for a client, counted per source address and per operator
// session: a client that spreads slow work over many connections holds only
// a few at a time (the others are refused), whatever rate it keeps. One
// table counts request bodies still arriving (from when a head is whole and
// the rest is still to come until it is whole or its connection ends),
// another replies whose writer waits for the client to read (WaitingWriter).
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "socket/SocketIo.h"

namespace nqeg {

class InFlightTable {
public:
    static constexpr int kPerAddress = 8;
    static constexpr int kPerSession = 4;

    // One place; destruction (or Reset) gives it back. The table
    // outlives every slot (the sessions' shared serving state holds both).
    class Slot {
    public:
        Slot() = default;
        ~Slot() { Reset(); }
        Slot(Slot&& o) noexcept { *this = std::move(o); }
        Slot& operator=(Slot&& o) noexcept;
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        void Reset();
        bool Held() const { return table_ != nullptr; }

    private:
        friend class InFlightTable;
        InFlightTable* table_ = nullptr;
        uint32_t address_ = 0;
        std::string session_;
    };

    // A slot for one more from address (IPv4, host order) and, when not
    // empty, the operator session (its cookie); empty when either is at its
    // bound.
    Slot TryTake(uint32_t address, const std::string& session);

private:
    void Give(uint32_t address, const std::string& session);

    std::mutex lock_;
    std::unordered_map<uint32_t, int> perAddress_;
    std::unordered_map<std::string, int> perSession_;
};

// The wait gate of a connection's replies: while a write waits for the
// client, it holds a place of the table for the connection's address and
// the session its login named (read when the wait begins, so a login made
// by the request itself counts). No place: the write fails at once and the
// connection ends.
class WaitingWriter final : public sockwire::io::WaitGate {
public:
    // session: empty, or the cookie the connection showed; kept by the caller.
    WaitingWriter(InFlightTable& table, uint32_t address, const std::string& session)
        : table_(table), address_(address), session_(session) {}
    bool Enter() override {
        slot_ = table_.TryTake(address_, session_);
        return slot_.Held();
    }
    void Leave() override { slot_.Reset(); }

private:
    InFlightTable& table_;
    const uint32_t address_;
    const std::string& session_;
    InFlightTable::Slot slot_;
};

}  // namespace nqeg
