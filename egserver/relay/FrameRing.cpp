/*
 * Passes packets from the writer to readers through reused slots, with no queue kept for any
 * reader. The writer fills the slot from NextSlot, then Commit moves the write position onto it,
 * which makes it visible. Readers hold their own index and lap and hand them to Read, which steps
 * them one slot on, jumps them ahead or leaves them as they are.
 */
#include "egserver/relay/FrameRing.h"

namespace nqeg {

FrameRing::FrameRing(int slotSize, int slots, bool keyFirst)
    : storage_(size_t(slotSize) * size_t(slots)),
      slots_(size_t(slots)),
      slotCount_(slots),
      slotSize_(slotSize),
      keyFirst_(keyFirst) {
    // The slots point into storage_, so it must keep its size from here on.
    for (int i = 0; i < slots; ++i) slots_[size_t(i)] = Slot{storage_.data() + size_t(i) * size_t(slotSize), 0};
}

uint8_t* FrameRing::NextSlot() {
    std::lock_guard<std::mutex> lk(lock_);
    return slots_[size_t((writeIndex_ + 1) % slotCount_)].data;
}

void FrameRing::Commit(uint32_t length, bool key) {
    std::lock_guard<std::mutex> lk(lock_);
    const int slot = (writeIndex_ + 1) % slotCount_;
    slots_[size_t(slot)].length = length;
    writeIndex_ = slot;
    // The lap starts at -1, so the first packet, in slot 0, makes it 0.
    if (slot == 0) ++writeLap_;
    if (key) keyIndex_ = writeIndex_, keyLap_ = writeLap_;
}

bool FrameRing::HasNews(int index, int lap) {
    std::lock_guard<std::mutex> lk(lock_);
    if (index < 0) return keyFirst_ ? keyIndex_ >= 0 : writeIndex_ >= 0;
    // With 100 slots, a reader at (98, 0) and the writer at (3, 1) are 100 + 3 - 98 = 5 packets
    // apart.
    return int64_t(writeLap_ - lap) * slotCount_ + writeIndex_ - index >= 1;
}

void FrameRing::Position(int* index, int* lap) {
    std::lock_guard<std::mutex> lk(lock_);
    *index = writeIndex_, *lap = writeLap_;
}

const uint8_t* FrameRing::Read(uint32_t* length, int* index, int* lap) {
    int keyIndex, keyLap, writeIndex, writeLap;
    {
        std::lock_guard<std::mutex> lk(lock_);
        keyIndex = keyIndex_, keyLap = keyLap_, writeIndex = writeIndex_, writeLap = writeLap_;
    }
    const auto at = [&](int i, int l) {
        *index = i, *lap = l;
        *length = slots_[size_t(i)].length;
        return slots_[size_t(i)].data;
    };
    const auto jump = [&]() -> const uint8_t* {
        if (writeIndex < 0) return nullptr;
        if (!keyFirst_) return at(writeIndex, writeLap);
        if (keyIndex < 0) return nullptr;
        // A key packet half a ring old is about to be overwritten: starting
        // there would only jump back to it again.
        if (int64_t(writeLap - keyLap) * slotCount_ + writeIndex - keyIndex > slotCount_ / 2)
            return at(writeIndex, writeLap);
        // This never moves a lagging reader back: it is over half a ring behind, the key packet at
        // most half.
        return at(keyIndex, keyLap);
    };
    if (*index < 0) return jump();
    const int64_t distance = int64_t(writeLap - *lap) * slotCount_ - *index + writeIndex;
    if (distance > slotCount_ / 2) return jump();
    if (distance < 1) return nullptr;
    const int next = (*index + 1) % slotCount_;
    return at(next, next == 0 ? *lap + 1 : *lap);
}

}  // namespace nqeg
