#pragma once
// Person records between the server and the personnel panes: the compact
// records of the panes that need every person at once, the conversion of the
// server's PERSONEL_UNIT to and from the panes' PERSONEL_INFO, and the reading
// of one page of a person query's reply. The queries themselves are members of
// CEntranceGuardServer (QueryPersons and the calls built on it).
#include <cstdint>
#include <memory>
#include <vector>

#include "common/records/PersonelUnit.h"
#include "manager/shell/PersonelInfo.h"

// One person as the attendance and personnel panes list every person.
class CPersonBaseInfo {
public:
    CPersonBaseInfo() = default;
    virtual ~CPersonBaseInfo() = default;

    uint32_t id = 0;
    uint32_t virtualNum = 0;
    uint32_t groupId = 0;
    char cardNum[24] = {};
    char sipNum[513] = {};
    char name[65] = {};  // UTF-8
};

// The same with the person's per-day attendance records, which the attendance
// report code allocates (as a shared array of its own record type) and which
// go with the record.
class CPersonAttendanceInfo {
public:
    CPersonAttendanceInfo() = default;
    virtual ~CPersonAttendanceInfo() = default;

    uint32_t id = 0;
    uint32_t virtualNum = 0;
    uint32_t groupId = 0;
    uint16_t word = 0;
    char cardNum[24] = {};
    char sipNum[513] = {};
    char name[65] = {};          // UTF-8
    std::shared_ptr<void> days;  // null when none
};

// The query's page size and the most records one query collects.
inline constexpr int kPersonQueryPage = 1000;
inline constexpr size_t kPersonQueryLimit = 10000;
// The fixed capacities of the all-person arrays.
inline constexpr int kPersonBaseCapacity = 6765;
inline constexpr int kPersonAttendanceCapacity = 6721;

// One page of a command 38 reply: its records appended to out, stopping once
// out holds kPersonQueryLimit. False when the reply's "data" is not JSON.
struct PersonPage {
    int endIndex = 0;
    bool isEnd = false;
    bool full = false;  // out reached kPersonQueryLimit
};
bool ParsePersonsPage(const char* reply, int replyLen, std::vector<std::shared_ptr<PERSONEL_UNIT>>& out,
                      PersonPage& page);

// Both answer 1. PersonInfoToUnit stamps today's date as CreateDate and sends
// a schedule id outside 1..10 as 255 (writing 255 back into in->sch_id too,
// hence the non-const object); a text that does not fit its field is sent
// empty.
int PersonInfoToUnit(PERSONEL_INFO* in, PERSONEL_UNIT* out);
int UnitToPersonInfo(const PERSONEL_UNIT* in, PERSONEL_INFO* out);
