/*
 * Stands in for a recording in tests: each write call is split into header fields and payload and
 * appended to a vector, while index times and stops are kept beside it. Normal and alarm
 * recordings have separate lists and flags but share one mutex. A stop clears its flag, and the
 * start calls do not set it again.
 */
#pragma once
// A recording that keeps what the sources hand it: every frame record
// written, every index entry, every stop; armed with its headers written, as
// a recording is once its first key frame arrived.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "netclient/record/AVSource.h"

namespace srctest {

class FakeRecord : public IRecord {
public:
    struct Record {
        // Media is bits 0-1, kind bits 2-5 and length bits 12-31: 0x5005 reads as media 1, kind 1,
        // length 5.
        uint32_t word = 0;  // media, kind, length
        uint32_t time = 0;
        std::vector<uint8_t> data;  // behind the 12-byte header
        int Media() const { return int(word & 3); }
        int Kind() const { return int((word >> 2) & 15); }
        uint32_t Length() const { return word >> 12; }
    };

    bool recording = true, alarm = true, headers = true;
    std::vector<Record> records, alarmRecords;
    std::vector<uint32_t> index, alarmIndex;
    int stops = 0, alarmStops = 0, opens = 0, alarmOpens = 0;

    int IsRecording() override { return recording; }
    int IsAlarmRecording() override { return alarm; }
    // The lock stays held until UnlockRecord, and it also shuts out alarm writes from other
    // threads.
    void LockRecord() override { lock_.lock(); }
    void UnlockRecord() override { lock_.unlock(); }
    int WriteRecord(const void* data, uint32_t length) override {
        std::lock_guard<std::recursive_mutex> lk(lock_);
        records.push_back(Parse(data, length));
        return 1;
    }
    int AddRecordIndex(uint32_t time) override {
        std::lock_guard<std::recursive_mutex> lk(lock_);
        index.push_back(time);
        return 1;
    }
    int AddAlarmRecordIndex(uint32_t time) override {
        std::lock_guard<std::recursive_mutex> lk(lock_);
        alarmIndex.push_back(time);
        return 1;
    }
    void LockAlarmRecord() override { lock_.lock(); }
    void UnlockAlarmRecord() override { lock_.unlock(); }
    int WriteAlarmRecord(const void* data, uint32_t length) override {
        std::lock_guard<std::recursive_mutex> lk(lock_);
        alarmRecords.push_back(Parse(data, length));
        return 1;
    }
    int StartRecord() override { return 1; }
    int StopRecord() override {
        std::lock_guard<std::recursive_mutex> lk(lock_);
        ++stops;
        recording = false;
        return 1;
    }
    int StartAlarmRecord() override { return 1; }
    int StopAlarmRecord() override {
        std::lock_guard<std::recursive_mutex> lk(lock_);
        ++alarmStops;
        alarm = false;
        return 1;
    }
    int IsRecordHeaderWritten() override { return headers; }
    void OpenRecordFile() override { ++opens; }
    int IsAlarmHeaderWritten() override { return headers; }
    void OpenAlarmRecordFile(uint32_t) override { ++alarmOpens; }
    // Returns 0 and stores nothing, so alarmRecords fills only through WriteAlarmRecord.
    int WriteAlarmVideo(const void*, uint32_t, uint32_t, uint32_t) override { return 0; }
    int WriteAlarmAudio(const void*, uint32_t, uint32_t) override { return 0; }

    // Copies under the lock, so a test can inspect the result while another thread still writes;
    // reading the public vectors directly has no such protection.
    std::vector<Record> Records() {
        std::lock_guard<std::recursive_mutex> lk(lock_);
        return records;
    }

private:
    // Needs length to be at least 12, which is not checked here. Bytes 4 to 7 are skipped; a
    // length of 17 leaves 5 payload bytes.
    static Record Parse(const void* data, uint32_t length) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        Record r;
        std::memcpy(&r.word, p, 4);
        std::memcpy(&r.time, p + 8, 4);
        r.data.assign(p + 12, p + length);
        return r;
    }
    // Recursive because a caller holding LockRecord may call WriteRecord, which locks again on the
    // same thread.
    std::recursive_mutex lock_;
};

}  // namespace srctest
