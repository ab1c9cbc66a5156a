#pragma once
// Attendance, schedule, leave, overtime, report and mail records as the
// action API, the server's attendance tables and the configuration export
// exchange them. Layouts are byte-exact and little-endian, packed, with the
// alignment gaps of the wire format spelled out as reserved bytes (always
// zero); texts are NUL-terminated in their arrays.
//
// Sections: holidays and time frames / schedules and groups / attendance
//           corrections, leave and overtime / mail and reports / old work shifts
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// ---- holidays and time frames --------------------------------------------------
struct HOLIDAY_UNIT {
    uint16_t year;
    uint16_t month;
    uint16_t day;
    char remark[128];  // ANSI code page
};
static_assert(sizeof(HOLIDAY_UNIT) == 134);
static_assert(offsetof(HOLIDAY_UNIT, remark) == 6);

struct TIMEFRAME_UNIT {
    int32_t id;
    char name[64];  // ANSI code page
    int32_t startcheckin;
    int32_t checkin;
    int32_t endcheckin;
    uint16_t delayallow;
    uint8_t reserved1[2];
    int32_t startcheckout;
    int32_t checkout;
    int32_t endcheckout;
    uint16_t earlyallow;
    uint8_t reserved2[2];
};
static_assert(sizeof(TIMEFRAME_UNIT) == 100);
static_assert(offsetof(TIMEFRAME_UNIT, startcheckin) == 68);
static_assert(offsetof(TIMEFRAME_UNIT, delayallow) == 80);
static_assert(offsetof(TIMEFRAME_UNIT, startcheckout) == 84);
static_assert(offsetof(TIMEFRAME_UNIT, endcheckout) == 92);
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
static_assert(offsetof(PERSON_SCHEDULE_UNIT, CreateDate) == 20);

struct PERSON_GROUP_UNIT {
    int32_t id;
    int32_t parentid;
    int32_t schid;
    char name[64];  // UTF-8
};
static_assert(sizeof(PERSON_GROUP_UNIT) == 76);
static_assert(offsetof(PERSON_GROUP_UNIT, name) == 12);

struct SPECIAL_SCHEDULE_UNIT {
    int32_t id;
    int32_t stime;      // first date, yyyymmdd
    int32_t etime;      // last date, yyyymmdd
    int32_t timeframe;  // 0: no duty
    char remark[128];   // ANSI code page
};
static_assert(sizeof(SPECIAL_SCHEDULE_UNIT) == 144);
static_assert(offsetof(SPECIAL_SCHEDULE_UNIT, remark) == 16);

struct VALID_CARD_SCHEDULE_UNIT {
    int32_t id;
    char name[64];  // UTF-8
    int32_t holidayid;
    char datetime[1024];  // ANSI code page
};
static_assert(sizeof(VALID_CARD_SCHEDULE_UNIT) == 1096);
static_assert(offsetof(VALID_CARD_SCHEDULE_UNIT, holidayid) == 68);
static_assert(offsetof(VALID_CARD_SCHEDULE_UNIT, datetime) == 72);

struct HOLIDAY_SCHEDULE_UNIT {
    int32_t id;
    char name[64];   // UTF-8
    char date[600];  // ANSI code page
};
static_assert(sizeof(HOLIDAY_SCHEDULE_UNIT) == 668);
static_assert(offsetof(HOLIDAY_SCHEDULE_UNIT, date) == 68);

// ---- attendance corrections, leave and overtime ----------------------------------------
// Texts in the ANSI code page; the one-byte states are signed in the tables.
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
static_assert(offsetof(SUPPLE_ATTEND_UNIT, supplestate) == 12);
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
static_assert(offsetof(LEAVE_CATEGORY_UNIT, rounding) == 44);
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
static_assert(offsetof(LEAVE_RECORD_UNIT, ctime) == 28);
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
static_assert(offsetof(OVERTIME_RECORD_UNIT, ctime) == 28);
static_assert(offsetof(OVERTIME_RECORD_UNIT, type) == 32);
static_assert(offsetof(OVERTIME_RECORD_UNIT, reason) == 33);
static_assert(offsetof(OVERTIME_RECORD_UNIT, approvalstate) == 97);
static_assert(offsetof(OVERTIME_RECORD_UNIT, approvalreason) == 98);
static_assert(offsetof(OVERTIME_RECORD_UNIT, remark) == 162);

// ---- mail and reports ------------------------------------------------------------------
// Texts in the ANSI code page.
struct SMTP_SERVER_UNIT {
    int32_t ssl;  // 1: TLS
    int32_t port;
    char serveraddr[256];
    char senderemail[128];
    char user[32];
    char password[64];
};
static_assert(sizeof(SMTP_SERVER_UNIT) == 488);
static_assert(offsetof(SMTP_SERVER_UNIT, serveraddr) == 8);
static_assert(offsetof(SMTP_SERVER_UNIT, senderemail) == 264);
static_assert(offsetof(SMTP_SERVER_UNIT, user) == 392);
static_assert(offsetof(SMTP_SERVER_UNIT, password) == 424);

// One entry of the recent e-mail address list.
struct RECENT_EMAIL_ADDR_UNIT {
    char addr[128];
};
static_assert(sizeof(RECENT_EMAIL_ADDR_UNIT) == 128);

struct REPORT_SCHEDULE_UNIT {
    int32_t id;
    char name[64];
    int32_t sendtime;       // low 16 bits the send kind, high 16 bits its value
    uint8_t timeframetype;  // signed in the table
    char mail[1283];        // receivers, one per line, CR LF between
    int32_t reporttype;     // bit set of reports
    int32_t staffgroup;     // person group; 0 every person in a group
    char mailsub[256];
    char mailtext[1024];
    uint32_t lastSendDate;
    uint32_t lastSendTime;
};
static_assert(sizeof(REPORT_SCHEDULE_UNIT) == 2652);
static_assert(offsetof(REPORT_SCHEDULE_UNIT, sendtime) == 68);
static_assert(offsetof(REPORT_SCHEDULE_UNIT, timeframetype) == 72);
static_assert(offsetof(REPORT_SCHEDULE_UNIT, mail) == 73);
static_assert(offsetof(REPORT_SCHEDULE_UNIT, reporttype) == 1356);
static_assert(offsetof(REPORT_SCHEDULE_UNIT, staffgroup) == 1360);
static_assert(offsetof(REPORT_SCHEDULE_UNIT, mailsub) == 1364);
static_assert(offsetof(REPORT_SCHEDULE_UNIT, mailtext) == 1620);
static_assert(offsetof(REPORT_SCHEDULE_UNIT, lastSendDate) == 2644);
static_assert(offsetof(REPORT_SCHEDULE_UNIT, lastSendTime) == 2648);

// ---- old work shifts (read once by the schema upgrade) -------------------------------------
struct WORK_SHIFT_OLD_UNIT {
    uint32_t ID;
    char fdName[64];
    uint8_t fdPeridUnit;
    uint8_t reserved[3];
    uint32_t fdPeridCount;
    uint32_t fdTimeFrames;  // bit set of time frames
    uint32_t fdDates;
};
static_assert(sizeof(WORK_SHIFT_OLD_UNIT) == 84);
static_assert(offsetof(WORK_SHIFT_OLD_UNIT, fdPeridUnit) == 68);
static_assert(offsetof(WORK_SHIFT_OLD_UNIT, fdPeridCount) == 72);

#pragma pack(pop)
