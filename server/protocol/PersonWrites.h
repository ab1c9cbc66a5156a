#pragma once
// The person write of data code 14, shared by both server builds over the
// person table each one names: value 0 adds, 1 changes, 2 deletes the
// record's person (with his person schedules); id 0 never stands for every
// person. On success one operation-log row: 9 added, 11 changed, 10 deleted,
// the person id as "%08d".
#include <cstdint>
#include <functional>
#include <string>

struct PERSONEL_UNIT;

struct PersonWriteTables {
    std::function<bool(const PERSONEL_UNIT&)> insert;
    std::function<bool(const PERSONEL_UNIT&)> update;
    std::function<bool(uint32_t id)> remove;  // the person and his schedules
    std::function<void(int operation, const std::string& detail)> log;
};

// A handler in the form of DataDispatch.h over those tables: *out 1 when the
// write was made, else 0.
int PersonWriteCode(const PersonWriteTables& tables, int value, void* data, int* out);
