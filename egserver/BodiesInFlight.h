#pragma once
// Request bodies still arriving, counted per source address and per
// operator session: a sender that spreads slow bodies over many connections
// holds only a few at a time (the others are refused), whatever rate it
// keeps. A body counts from when its head is whole and the rest is still to
// come until it is whole or its connection ends.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace nqeg {

class BodiesInFlight {
public:
    static constexpr int kPerAddress = 8;
    static constexpr int kPerSession = 4;

    // One body's place; destruction (or Reset) gives it back. The table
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
        friend class BodiesInFlight;
        BodiesInFlight* table_ = nullptr;
        uint32_t address_ = 0;
        std::string session_;
    };

    // A slot for one more body from address (IPv4, host order) and, when not
    // empty, the operator session (its cookie); empty when either is at its
    // bound.
    Slot TryTake(uint32_t address, const std::string& session);

private:
    void Give(uint32_t address, const std::string& session);

    std::mutex lock_;
    std::unordered_map<uint32_t, int> perAddress_;
    std::unordered_map<std::string, int> perSession_;
};

}  // namespace nqeg
