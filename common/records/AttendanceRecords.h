#pragma once
// Attendance, schedule, leave, overtime, report and mail records as the
// action API, the server's attendance tables and the configuration export
// exchange them. Layouts are byte-exact and little-endian; texts are
// NUL-terminated in their arrays.
//
// Sections: holidays and time frames / schedules and groups / attendance
//           corrections, leave and overtime / mail and reports / old work shifts
#include <cstddef>
#include <cstdint>

// ---- holidays and time frames --------------------------------------------------
#pragma pack(push, 1)
struct HOLIDAY_UNIT {
    uint16_t year;
    uint16_t month;
    uint16_t day;
    uint8_t remark[128];  // UTF-16 text as received
};
#pragma pack(pop)
static_assert(sizeof(HOLIDAY_UNIT) == 134);
static_assert(offsetof(HOLIDAY_UNIT, remark) == 6);

struct TIMEFRAME_UNIT {
    int32_t id;
    char name[64];
    int32_t startcheckin;
    int32_t checkin;
    int32_t endcheckin;
    uint16_t delayallow;
    int32_t startcheckout;
    int32_t checkout;
    int32_t endcheckout;
    uint16_t earlyallow;
};
static_assert(sizeof(TIMEFRAME_UNIT) == 100);
static_assert(offsetof(TIMEFRAME_UNIT, delayallow) == 80);
static_assert(offsetof(TIMEFRAME_UNIT, startcheckout) == 84);
static_assert(offsetof(TIMEFRAME_UNIT, earlyallow) == 96);

// ---- schedules and groups ----------------------------------------------------------
struct PERSON_SCHEDULE_UNIT {
    uint32_t ID;
    uint32_t PersonID;
    uint32_t WorkShiftID;
    uint32_t StartDate;
    uint32_t EndDate;  // inclusive
    uint32_t CreateDate;
};
static_assert(sizeof(PERSON_SCHEDULE_UNIT) == 24);

struct PERSON_GROUP_UNIT {
    int32_t id;
    int32_t parentid;
    int32_t schid;
    char name[64];
};
static_assert(sizeof(PERSON_GROUP_UNIT) == 76);

struct SPECIAL_SCHEDULE_UNIT {
    int32_t id;
    int32_t stime;
    int32_t etime;
    int32_t timeframe;
    char remark[128];
};
static_assert(sizeof(SPECIAL_SCHEDULE_UNIT) == 144);

struct VALID_CARD_SCHEDULE_UNIT {
    int32_t id;
    char name[64];
    int32_t holidayid;
    char datetime[1024];
};
static_assert(sizeof(VALID_CARD_SCHEDULE_UNIT) == 1096);
static_assert(offsetof(VALID_CARD_SCHEDULE_UNIT, holidayid) == 68);

struct HOLIDAY_SCHEDULE_UNIT {
    int32_t id;
    char name[64];
    char date[600];
};
static_assert(sizeof(HOLIDAY_SCHEDULE_UNIT) == 668);

// ---- attendance corrections, leave and overtime ----------------------------------------
#pragma pack(push, 1)
struct SUPPLE_ATTEND_UNIT {
    int32_t id;
    int32_t personid;
    int32_t date;
    uint8_t supplestate;
    uint8_t approvalstate;
    char approvalreason[64];
    char supplereason[32];
    char remark[128];
    uint8_t reserved[2];
};
static_assert(sizeof(SUPPLE_ATTEND_UNIT) == 240);
static_assert(offsetof(SUPPLE_ATTEND_UNIT, approvalreason) == 14);
static_assert(offsetof(SUPPLE_ATTEND_UNIT, supplereason) == 78);
static_assert(offsetof(SUPPLE_ATTEND_UNIT, remark) == 110);

struct LEAVE_CATEGORY_UNIT {
    int32_t id;
    char name[32];
    float minunit;
    int32_t unittype;
    int32_t rounding;
    char notation[5];
    char remark[128];
    uint8_t reserved[3];
};
static_assert(sizeof(LEAVE_CATEGORY_UNIT) == 184);
static_assert(offsetof(LEAVE_CATEGORY_UNIT, minunit) == 36);
static_assert(offsetof(LEAVE_CATEGORY_UNIT, notation) == 48);
static_assert(offsetof(LEAVE_CATEGORY_UNIT, remark) == 53);

struct LEAVE_RECORD_UNIT {
    int32_t id;
    int32_t personid;
    int32_t sdate;
    int32_t stime;
    int32_t edate;
    int32_t etime;
    int32_t cdate;
    int32_t ctime;
    int32_t leavecategroyid;
    char askreason[64];
    uint8_t approvalstate;
    char approvalreason[64];
    char remark[128];
    uint8_t reserved[3];
};
static_assert(sizeof(LEAVE_RECORD_UNIT) == 296);
static_assert(offsetof(LEAVE_RECORD_UNIT, askreason) == 36);
static_assert(offsetof(LEAVE_RECORD_UNIT, approvalstate) == 100);
static_assert(offsetof(LEAVE_RECORD_UNIT, approvalreason) == 101);
static_assert(offsetof(LEAVE_RECORD_UNIT, remark) == 165);

struct OVERTIME_RECORD_UNIT {
    int32_t id;
    int32_t personid;
    int32_t sdate;
    int32_t stime;
    int32_t edate;
    int32_t etime;
    int32_t cdate;
    int32_t ctime;
    uint8_t type;
    char reason[64];
    uint8_t approvalstate;
    char approvalreason[64];
    char remark[128];
    uint8_t reserved[2];
};
static_assert(sizeof(OVERTIME_RECORD_UNIT) == 292);
static_assert(offsetof(OVERTIME_RECORD_UNIT, type) == 32);
static_assert(offsetof(OVERTIME_RECORD_UNIT, reason) == 33);
static_assert(offsetof(OVERTIME_RECORD_UNIT, approvalstate) == 97);
static_assert(offsetof(OVERTIME_RECORD_UNIT, approvalreason) == 98);
static_assert(offsetof(OVERTIME_RECORD_UNIT, remark) == 162);
#pragma pack(pop)

// ---- mail and reports ------------------------------------------------------------------
struct SMTP_SERVER_UNIT {
    int32_t ssl;
    int32_t port;
    char serveraddr[256];
    char senderemail[128];
    char user[32];
    char password[64];
};
static_assert(sizeof(SMTP_SERVER_UNIT) == 488);
static_assert(offsetof(SMTP_SERVER_UNIT, senderemail) == 264);
static_assert(offsetof(SMTP_SERVER_UNIT, user) == 392);
static_assert(offsetof(SMTP_SERVER_UNIT, password) == 424);

// One entry of the recent e-mail address list.
struct RECENT_EMAIL_ADDR_UNIT {
    char addr[128];
};
static_assert(sizeof(RECENT_EMAIL_ADDR_UNIT) == 128);

#pragma pack(push, 1)
struct REPORT_SCHEDULE_UNIT {
    int32_t id;
    char name[64];
    int32_t sendtime;
    uint8_t timeframetype;
    char mail[1283];
    int32_t reporttype;
    int32_t staffgroup;
    char mailsub[256];
    char mailtext[1024];
    uint32_t lastSendDate;
    uint32_t lastSendTime;
};
#pragma pack(pop)
static_assert(sizeof(REPORT_SCHEDULE_UNIT) == 2652);
static_assert(offsetof(REPORT_SCHEDULE_UNIT, mail) == 73);
static_assert(offsetof(REPORT_SCHEDULE_UNIT, reporttype) == 1356);
static_assert(offsetof(REPORT_SCHEDULE_UNIT, mailsub) == 1364);
static_assert(offsetof(REPORT_SCHEDULE_UNIT, mailtext) == 1620);
static_assert(offsetof(REPORT_SCHEDULE_UNIT, lastSendDate) == 2644);

// ---- old work shifts (read once by the schema upgrade) -------------------------------------
struct WORK_SHIFT_OLD_UNIT {
    uint32_t ID;
    char fdName[64];
    uint8_t fdPeridUnit;
    uint32_t fdPeridCount;
    uint32_t fdTimeFrames;  // bit set of time frames
    uint32_t fdDates;
};
static_assert(sizeof(WORK_SHIFT_OLD_UNIT) == 84);
static_assert(offsetof(WORK_SHIFT_OLD_UNIT, fdPeridCount) == 72);
