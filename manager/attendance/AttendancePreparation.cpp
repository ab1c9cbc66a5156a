/*
 * Fills the attendance engine with what a report run needs, one server call after another. Each
 * step fetches a reply, checks its result and size and copies it into the engine, and the first
 * step that fails ends the run. Variable lists go through TakeRecords, while fixed tables are
 * copied in place with a count beside them. The engine's period filter runs last, over the
 * complete data.
 */
#include "manager/attendance/AttendancePreparation.h"

#include <cstring>
#include <memory>

#include "manager/shell/EntranceGuardServer.h"
#include "netclient/NQNetClient.h"

namespace {

// Owns the buffer a server call hands back and frees it at the end of the scope, on early returns
// too. Each call gets its own Block, so no pointer is overwritten before it is freed.
struct Block {
    char* data = nullptr;
    int length = 0;
    ~Block() { delete[] data; }
};

// Whole records of a reply into `out`; false when there are more than max.
template <typename T>
bool TakeRecords(const char* data, int length, size_t max, std::vector<T>& out) {
    // Incomplete trailing bytes are dropped, and a length of zero or less counts as no records.
    const size_t count = length > 0 ? size_t(length) / sizeof(T) : 0;
    // Emptied before the limit test, so a refused reply leaves no records of an earlier run in
    // out.
    out.clear();
    if (count > max) return false;
    out.resize(count);
    if (count > 0) std::memcpy(out.data(), data, count * sizeof(T));
    return true;
}

}  // namespace

bool PrepareAttendance(CPersonAttendance& e, CEntranceGuardServer& server, const AttendancePersonLoader& loadPersons,
                       uint32_t today, uint32_t start, uint32_t end, const std::function<void(int code)>& reportError) {
    // Reports the code if a handler was given and answers false, so that a step can report and
    // leave in one statement.
    auto failed = [&reportError](int code) {
        if (reportError) reportError(code);
        return false;
    };
    e.today = today;
    e.SetPeriod(start, end);
    e.selectedPersons.clear();
    // A local copy keeps the characters alive for the calls below that take the host as a plain
    // pointer.
    const std::string host = server.HostA();
    const char* cookie = server.Cookie().c_str();

    {
        Block b;
        e.schedules.clear();
        const int r = server.GetPersonSchedule(&b.data, &b.length);
        if (r < 0) return failed(r);
        // The limit is the largest count size_t could express, so in effect only an empty reply
        // ends the run here.
        if (!TakeRecords(b.data, b.length, size_t(-1) / sizeof(PERSON_SCHEDULE_UNIT), e.schedules) ||
            e.schedules.empty())
            return false;
    }
    e.persons.clear();
    // Without a loader the result counts as 0 and the run goes on with no persons.
    if (const int r = loadPersons ? loadPersons(e.persons) : 0; r < 0) return failed(r);
    {
        // The call fills up to 100 groups; the engine takes 50.
        std::vector<char> buffer(100 * sizeof(PERSON_GROUP_UNIT));
        int length = int(buffer.size());
        const int r = server.GetPersonGroup(buffer.data(), &length);
        if (r < 0) return failed(r);
        const size_t count = size_t(length > 0 ? length : 0) / sizeof(PERSON_GROUP_UNIT);
        // The test must precede the copy, since e.groups is not resized here.
        if (count > size_t(kMaxAttendGroups)) return false;
        std::memcpy(e.groups.data(), buffer.data(), count * sizeof(PERSON_GROUP_UNIT));
        // Only the first groupCount entries belong to this run; the copy leaves later ones as they
        // were.
        e.groupCount = int(count);
    }
    {
        Block b;
        const int r = NQNET_EGServerGetSuppleAttend(host.c_str(), server.Port(), cookie, 0, &b.data, &b.length);
        if (r < 0) return failed(r);
        if (!TakeRecords(b.data, b.length, kMaxSupplements, e.supplements)) return false;
    }
    {
        std::vector<char> buffer(kMaxAttendCategories * sizeof(LEAVE_CATEGORY_UNIT));
        int length = int(buffer.size());
        const int r = server.GetLeaveCategory(buffer.data(), &length);
        if (r < 0) return failed(r);
        const size_t count = size_t(length > 0 ? length : 0) / sizeof(LEAVE_CATEGORY_UNIT);
        if (count > size_t(kMaxAttendCategories)) return false;
        std::memcpy(e.categories.data(), buffer.data(), count * sizeof(LEAVE_CATEGORY_UNIT));
        e.categoryCount = int(count);
    }
    {
        Block b;
        const int r = NQNET_EGServerGetLeaveRecord(host.c_str(), server.Port(), cookie, 0, &b.data, &b.length);
        if (r < 0) return failed(r);
        if (!TakeRecords(b.data, b.length, kMaxLeaveRecords, e.leaves)) return false;
    }
    {
        Block b;
        const int r = NQNET_EGServerGetOvertimeRecord(host.c_str(), server.Port(), cookie, 0, &b.data, &b.length);
        if (r < 0) return failed(r);
        if (!TakeRecords(b.data, b.length, kMaxOvertimeRecords, e.overtimes)) return false;
    }
    {
        int count = 0;
        // Writes straight into the engine's table, so the table's capacity is passed along.
        const int r = server.GetWorkShifts(e.shifts.data(), kMaxAttendShifts, &count);
        if (r < 0) return failed(r);
        e.shiftCount = count;
    }
    {
        std::vector<char> buffer(100 * sizeof(TIMEFRAME_UNIT));
        int length = int(buffer.size());
        const int r = server.GetTimeFrame(buffer.data(), &length);
        if (r < 0) return failed(r);
        size_t count = size_t(length > 0 ? length : 0) / sizeof(TIMEFRAME_UNIT);
        // Surplus time frames are cut off and the run goes on, whereas too many groups or
        // categories end it.
        if (count > size_t(kMaxAttendTimeFrames)) count = kMaxAttendTimeFrames;
        std::memcpy(e.timeFrames.data(), buffer.data(), count * sizeof(TIMEFRAME_UNIT));
        e.timeFrameCount = int(count);
    }
    {
        Block b;
        // Asks for records up to the day after the period's end. Any result other than 0 is a
        // failure here, not just a negative one.
        const int r = server.SelectLog(0, 0, int(start), int(NextAttendanceDate(end)), &b.data, &b.length);
        if (r != 0) return failed(r);
        e.access.assign(b.data, b.data + (b.length > 0 ? b.length : 0));
    }
    {
        Block b;
        const int r = server.GetSpecialSchedule(&b.data, &b.length);
        if (r < 0) return failed(r);
        if (!TakeRecords(b.data, b.length, kMaxSpecialSchedules, e.specials)) return false;
    }
    // Reached only when every step above has succeeded, so it works on complete lists.
    e.FilterPeriodRecords();
    return true;
}
