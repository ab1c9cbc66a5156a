#include "egserver/device/UnitBlockWriter.h"

#include <system_error>

namespace kdx::device {

DEVICE_LOG_UNIT* UnitBlockWriter::Room(size_t* room) {
    if (!haveCurrent_) {
        std::unique_lock<std::mutex> lk(lock_);
        if (free_.empty() && blocks_.size() < kBlocks) {
            // calloc: fresh pages come zeroed without a pass over them, and a
            // record sets only its own fields of a unit.
            auto* p = static_cast<DEVICE_LOG_UNIT*>(std::calloc(kBlockUnits, sizeof(DEVICE_LOG_UNIT)));
            if (p) {
                blocks_.emplace_back(p);
                free_.push_back(blocks_.size() - 1);
            }
        }
        if (free_.empty() && blocks_.empty()) {
            failed_ = true;  // no memory at all: nothing can be written
            return nullptr;
        }
        changed_.wait(lk, [this] { return failed_ || !free_.empty(); });
        if (failed_) return nullptr;
        current_ = free_.back();
        free_.pop_back();
        filled_ = 0;
        haveCurrent_ = true;
    } else if (Failed()) {
        return nullptr;
    }
    *room = kBlockUnits - filled_;
    return blocks_[current_].get() + filled_;
}

void UnitBlockWriter::Filled(size_t n) {
    filled_ += n;
    if (filled_ >= kBlockUnits) Flush();
}

void UnitBlockWriter::Flush() {
    if (!haveCurrent_ || filled_ == 0) return;
    haveCurrent_ = false;
    Hand(current_, filled_);
}

void UnitBlockWriter::Hand(size_t block, size_t units) {
    {
        std::lock_guard<std::mutex> lk(lock_);
        if (!thread_.joinable() && !failed_ && jobs_.empty() && !writing_ && units < kBlockUnits) {
            // A short reply (or the pause before the link's next piece) is
            // written here: no thread for what one write does.
            const bool ok = file_.Append(blocks_[block].get(), units);
            if (ok) written_ += units;
            failed_ = !ok;
            free_.push_back(block);
            return;
        }
        if (failed_) {
            free_.push_back(block);
            return;
        }
        jobs_.push_back({block, units});
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { Run(false); });
            } catch (const std::system_error&) {
                // No thread to be had: the blocks are written here instead.
            }
        }
    }
    changed_.notify_all();
    if (!thread_.joinable()) Run(true);
}

// The writing thread's loop; run by the caller too when no thread could be
// started (inlineRun), returning once the jobs are done.
void UnitBlockWriter::Run(bool inlineRun) {
    std::unique_lock<std::mutex> lk(lock_);
    for (;;) {
        changed_.wait(lk, [&] { return inlineRun || stop_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        const Job job = jobs_.front();
        jobs_.erase(jobs_.begin());
        if (!failed_) {
            writing_ = true;
            lk.unlock();
            const bool ok = file_.Append(blocks_[job.block].get(), job.units);
            lk.lock();
            writing_ = false;
            if (ok)
                written_ += job.units;
            else
                failed_ = true;
        }
        free_.push_back(job.block);
        changed_.notify_all();
    }
}

bool UnitBlockWriter::Finish() {
    Flush();
    {
        std::unique_lock<std::mutex> lk(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lk(lock_);
    stop_ = false;
    return !failed_;
}

bool UnitBlockWriter::Failed() {
    std::lock_guard<std::mutex> lk(lock_);
    return failed_;
}

uint64_t UnitBlockWriter::Written() {
    std::lock_guard<std::mutex> lk(lock_);
    return written_;
}

}  // namespace kdx::device
