#pragma once
// Appends converted units to a record file from a thread of its own, in
// large blocks, so that receiving and converting the next records goes on
// while the last ones are written. The file sees the same units in the same
// order as if each had been appended at once; a failed write ends the
// writing (the file keeps its whole units, as RecordFileWriter::Append
// leaves it) and what was handed over after it is dropped.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "egserver/device/RecordFile.h"

namespace kdx::device {

class UnitBlockWriter {
public:
    static constexpr size_t kBlockUnits = 1024;  // 704 KB a write
    static constexpr size_t kBlocks = 3;

    explicit UnitBlockWriter(records::RecordFileWriter& file) : file_(file) {}
    ~UnitBlockWriter() { Finish(); }
    UnitBlockWriter(const UnitBlockWriter&) = delete;
    UnitBlockWriter& operator=(const UnitBlockWriter&) = delete;

    // Where the next units go (*room of them, at least 1), in a block that
    // holds zeros or units converted before; null once a write failed.
    DEVICE_LOG_UNIT* Room(size_t* room);
    // n units were put at Room(); a full block goes to be written.
    void Filled(size_t n);
    // The units put so far are handed over now, whole block or not.
    void Flush();
    // Waits until everything handed over is written; false when a write
    // failed. The file is the caller's again afterwards.
    bool Finish();
    bool Failed();
    // Units written to the file so far (exact after Finish).
    uint64_t Written();

private:
    struct Free {
        void operator()(DEVICE_LOG_UNIT* p) const { std::free(p); }
    };
    struct Job {
        size_t block, units;
    };
    void Hand(size_t block, size_t units);
    void Run(bool inlineRun);

    records::RecordFileWriter& file_;
    std::vector<std::unique_ptr<DEVICE_LOG_UNIT, Free>> blocks_;
    size_t current_ = 0, filled_ = 0;  // the block being filled, and its units
    bool haveCurrent_ = false;

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<size_t> free_;  // blocks ready to be filled
    std::vector<Job> jobs_;     // blocks to be written, in order
    bool writing_ = false;      // the thread is in a write
    bool failed_ = false, stop_ = false;
    uint64_t written_ = 0;
    std::thread thread_;
};

}  // namespace kdx::device
