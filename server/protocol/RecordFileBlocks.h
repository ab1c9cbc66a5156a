#pragma once
// The record-file blocks of a configuration import (kind 0x100): the body of
// a log query's record-file reply, sent back to the server. Each block is
// {u32 name length, the device's name, u32 date yyyymmdd, u32 index, u32
// size, size bytes of 704-byte access records}, back to back.
#include <cstddef>
#include <cstdint>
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
