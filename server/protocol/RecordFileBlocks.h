#pragma once
// The record-file blocks of a configuration import (kind 0x100): the body of
// a log query's record-file reply, sent back to the server. Each block is
// {u32 name length, the device's name, u32 date yyyymmdd, u32 index, u32
// size, size bytes of 704-byte access records}, back to back.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

struct RecordFileBlock {
    std::string deviceName;  // 8-bit, as the device list names it
    uint32_t date = 0;
    uint32_t index = 0;
    std::span<const uint8_t> content;  // inside the parsed data
};

inline constexpr size_t kMaxRecordBlockName = 127;

// Every block of data; false (and *blocks undefined) when one does not fit
// the rest of the data, names no device or more than 127 bytes of one, has
// a date that is not eight digits, or content that is not whole records.
bool ParseRecordFileBlocks(std::span<const uint8_t> data, std::vector<RecordFileBlock>* blocks);

// Where a server build keeps the record files of its devices.
struct RecordFilePlace {
    // The folder of the device the block names; empty when no device has the
    // name (or the device has no folder now): then nothing is imported.
    std::function<std::string(const std::string& deviceName)> folderOf;
    // Makes a folder folderOf named; true when it exists afterwards.
    std::function<bool(const std::string& folder)> makeFolder;
    const char* extension = ".log2";  // the files are "yyyymmdd_n" and this
};

// Every file of the blocks in data, or none: each target is held against
// the log pulls (their writer lock), its new content written beside it and,
// only when every one is written, moved into its place. The file names are
// made from the blocks' numbers, never from the peer's text, and a folder
// comes from folderOf only. False (nothing written) when the data does not
// parse, a block names no device or a file cannot be written or is being
// written by a log pull.
bool ImportRecordFileBlocks(std::span<const uint8_t> data, const RecordFilePlace& place);
