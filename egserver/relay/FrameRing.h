#pragma once
// A fixed ring of packet slots: one writer fills it, any number of readers
// follow it by position (index, lap). A reader that falls more than half the
// ring behind jumps ahead instead of reading what is being overwritten.
//
// Locking: the lock guards only the write and key positions. Slot contents
// are written outside it by the one writer and copied outside it by readers;
// a reader is never within half a ring of the slot being written.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace nqeg {

class FrameRing {
public:
    // keyFirst: new readers start at the last key packet (else at the newest).
    FrameRing(int slotSize, int slots, bool keyFirst);

    int SlotCount() const { return slotCount_; }
    int SlotSize() const { return slotSize_; }
    // Where the writer puts its next packet (at most SlotSize() bytes).
    uint8_t* NextSlot();
    // Publishes the packet written into NextSlot().
    void Commit(uint32_t length, bool key);
    // The next packet for the reader at (index, lap), moving the position;
    // null when there is nothing new. index -1 is a new reader.
    const uint8_t* Read(uint32_t* length, int* index, int* lap);
    // True when a reader at (index, lap) has something to read.
    bool HasNews(int index, int lap);
    // Where a reader stands once it has read every packet committed so far
    // (index -1 while the ring is empty).
    void Position(int* index, int* lap);

private:
    struct Slot {
        uint8_t* data;
        uint32_t length;
    };
    std::mutex lock_;
    std::vector<uint8_t> storage_;
    std::vector<Slot> slots_;
    const int slotCount_;
    const int slotSize_;
    const bool keyFirst_;
    int keyIndex_ = -1, keyLap_ = 0;
    int writeIndex_ = -1, writeLap_ = -1;
};

}  // namespace nqeg
