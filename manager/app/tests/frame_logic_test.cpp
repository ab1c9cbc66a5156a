// The frame's alarm chain (types to kinds to record reasons, the five-second
// repeat filter, the queue worker, the bell's worker), the idle lock's
// ticks, the state written at shut-down, the operation log's rows and range
// check, and the local preview save.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "common/records/OperLogUnit.h"
#include "manager/devices/CEGDevice.h"
#include "manager/devices/DeviceMap.h"
#include "manager/devices/liveview/CVideoPane.h"
#include "common/records/AttendanceRecords.h"
#include "manager/app/AlarmChain.h"
#include "manager/app/ComboFillers.h"
#include "manager/app/FrameState.h"
#include "manager/app/LanguageAudit.h"
#include "manager/app/LocalCfgPane.h"
#include "manager/app/LogManage.h"
#include "platform/base/codepage.h"
#include "platform/base/profile.h"
#include "platform/base/tests/test_util.h"
#include "platform/ui/commctrl_listview.h"
#include "platform/ui/winuser_controls.h"

namespace {

using namespace std::chrono_literals;

// ---- alarm chain ------------------------------------------------------------------------------

TEST(AlarmChain, TypesKindsAndRecordReasons) {
    // A kind of -1 marks a type that has no alarm kind; the reason beside it is only a filler.
    struct Case {
        uint32_t type;
        int kind, reason;
    };
    // The mapping is neither one to one nor in order: types 2, 101 and 102 share kind 5, while
    // types 7 and 8 cross over to kinds 8 and 7.
    const Case cases[] = {{0, 0, 2},     {1, 6, 4},     {2, 5, 6},     {101, 5, 6},   {102, 5, 6},
                          {6, 4, 3},     {7, 8, 8},     {8, 7, 5},     {9, 9, 13},    {10, 10, 14},
                          {100, 12, 16}, {103, 14, 18}, {104, 13, 17}, {105, 15, 19}, {200, 16, 20},
                          {3, -1, 0},    {4, -1, 0},    {5, -1, 0},    {11, -1, 0},   {0x100, -1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(frame::AlarmKindOf(c.type), c.kind) << c.type;
        // Reasons are looked up by kind, not by type, so a row without a kind has nothing to look
        // up.
        if (c.kind >= 0) {
            EXPECT_EQ(frame::RecordReasonOf(c.kind), c.reason) << c.type;
        }
    }
    // No type in the table yields kinds 1 and 11, so they are asked for directly; 0 is the answer
    // for a kind without a record reason.
    EXPECT_EQ(frame::RecordReasonOf(1), 7);
    EXPECT_EQ(frame::RecordReasonOf(11), 0);
}

// In each item the tick comes first, the device id second and the kind last. The filter compares
// device and kind together, and an alarm exactly 5,000 ms after the last admitted one passes.
TEST(AlarmChain, RepeatFilterPassesOneAlarmPerDeviceAndKindInFiveSeconds) {
    frame::AlarmRepeatFilter f;
    EXPECT_TRUE(f.Admit({1000, 7, 0, 6}));
    EXPECT_FALSE(f.Admit({5999, 7, 0, 6})) << "4,999 ms later";
    EXPECT_TRUE(f.Admit({6000, 7, 0, 6})) << "5,000 ms later";
    EXPECT_TRUE(f.Admit({6000, 8, 0, 6})) << "another device";
    EXPECT_TRUE(f.Admit({6000, 7, 0, 5})) << "another kind";
    // Four alarms were admitted but three are listed: the second one of device 7, kind 6 took the
    // place of the first instead of adding an entry.
    EXPECT_EQ(f.Size(), 3u);

    // A steady series every 3 s: dropped alarms do not renew the listed tick.
    frame::AlarmRepeatFilter series;
    // The alarm at 3000 is dropped and the one at 6000 is measured against 0, so every second one
    // passes. If a dropped alarm renewed the tick, a 3 s series would be silenced for good after
    // its first alarm.
    std::vector<uint32_t> passed;
    for (uint32_t t = 0; t <= 18000; t += 3000)
        if (series.Admit({t, 1, 0, 0})) passed.push_back(t);
    EXPECT_EQ(passed, (std::vector<uint32_t>{0, 6000, 12000, 18000}));

    // Across the tick counter's wrap.
    frame::AlarmRepeatFilter wrap;
    // The age has to be an unsigned 32-bit difference: from 0xFFFFF000 to 0x100 is 0x1100 (4,352
    // ms, dropped), and to 0x1000 is 0x2000 (8,192 ms, passed). Comparing the ticks themselves
    // would go wrong at the wrap.
    EXPECT_TRUE(wrap.Admit({0xFFFFF000u, 1, 0, 0}));
    EXPECT_FALSE(wrap.Admit({0x00000100u, 1, 0, 0}));
    EXPECT_TRUE(wrap.Admit({0x00001000u, 1, 0, 0}));
}

TEST(AlarmChain, QueueWorkerPassesInOrderAndDropsRepeats) {
    // The callback runs on the queue's worker, hence the lock around the list; the test reads the
    // list only after Stop.
    std::mutex lock;
    std::vector<frame::AlarmItem> passed;
    frame::AlarmQueue queue([&](const frame::AlarmItem& item) {
        std::lock_guard<std::mutex> hold(lock);
        passed.push_back(item);
    });
    queue.Start();
    // The arguments are kind, value, device id and tick. The ticks are given by the caller, so the
    // filter's verdicts here do not depend on how fast the test runs.
    queue.Push(6, 3, 10, 100);
    queue.Push(6, 4, 10, 200);  // a repeat
    queue.Push(6, 5, 11, 200);
    queue.Push(4, 6, 10, 300);
    // Gives the worker up to one second (200 waits of 5 ms) to take all four items before the
    // stop.
    for (int i = 0; i < 200 && queue.Pending(); ++i) std::this_thread::sleep_for(5ms);
    queue.Stop();
    // Values 3, 5 and 6 remain. The distinct value in each push shows which alarm was dropped: the
    // later one of the equal pair, not the first.
    ASSERT_EQ(passed.size(), 3u);
    EXPECT_EQ(passed[0].value, 3);
    EXPECT_EQ(passed[1].deviceId, 11u);
    EXPECT_EQ(passed[2].kind, 4);
    queue.Push(6, 7, 12, 400);
    EXPECT_EQ(queue.Pending(), 0u) << "nothing is queued after the stop";
}

TEST(AlarmChain, BellLoopsUntilItsEndOrTheStopRequest) {
    std::mutex lock;
    // Each call to the player is logged by name; an empty name is the call that ends the sound.
    std::vector<std::wstring> played;
    // The bell reads its time through this variable, so the test can jump an hour ahead without
    // waiting. It is atomic because the bell's worker may read it while the test writes it.
    std::atomic<uint32_t> now{1000};
    frame::AlarmSound sound(
        [&](const std::wstring& name) {
            std::lock_guard<std::mutex> hold(lock);
            played.push_back(name);
        },
        [&] { return now.load(); });
    // Waits up to two seconds for at least n player calls. The lock is released before each sleep
    // so that the callback can add its entry.
    auto wait = [&](size_t n) {
        for (int i = 0; i < 400; ++i) {
            {
                std::lock_guard<std::mutex> hold(lock);
                if (played.size() >= n) return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    };
    sound.Start();
    // The second argument is the ringing time in milliseconds: one hour, counted from the clock's
    // 1000.
    sound.Arm(L"Bell.wav", 3600000);
    ASSERT_TRUE(wait(1));
    EXPECT_EQ(sound.Current(), L"Bell.wav");
    sound.Arm(L"Bell.wav", 3600000);  // a later alarm: the same sound goes on
    sound.RequestStop();              // the pop-up's OK
    ASSERT_TRUE(wait(2));
    EXPECT_EQ(sound.Current(), L"");
    // A stop request ends only the current ringing; arming again starts the sound anew, this time
    // for two seconds.
    sound.Arm(L"Bell.wav", 2000);
    ASSERT_TRUE(wait(3));
    // The clock now reads 3,602,000, past the 2 s ringing and past the end of the earlier one-hour
    // ringing as well.
    now = 1000 + 3601000;  // past the end: the next round stops it
    ASSERT_TRUE(wait(4));
    sound.Stop();
    std::lock_guard<std::mutex> hold(lock);
    // The exact list also proves that arming the bell while it already rang made no player call of
    // its own.
    EXPECT_EQ(played, (std::vector<std::wstring>{L"Bell.wav", L"", L"Bell.wav", L""}));
}

// ---- idle lock and state ----------------------------------------------------------------------

TEST(FrameState, IdleLockFiresOnTheTickPastTheLockTime) {
    // A tick adds 6,000 ms and the lock fires only when the idle time exceeds the limit: 300 ticks
    // make exactly 1,800,000 ms, which is not yet enough. The bound of 1000 keeps a clock that
    // never fires from hanging the test.
    frame::IdleClock clock;
    int ticks = 0;
    while (!clock.Tick(30) && ticks < 1000) ++ticks;
    EXPECT_EQ(ticks + 1, 301) << "30 minutes: the 301st tick (1,806,000 ms)";
    // A lock time of 0 minutes turns the lock off, however long the idle time grows.
    frame::IdleClock off;
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(off.Tick(0));
    frame::IdleClock reset;
    // Ten ticks reach exactly 60,000 ms, so one more would fire for a one-minute lock. After the
    // reset that next tick counts as the first, leaving 6,000 ms.
    for (int i = 0; i < 10; ++i) reset.Tick(1);
    reset.Reset();
    EXPECT_FALSE(reset.Tick(1));
    EXPECT_EQ(reset.IdleMs(), 6000u);

    TempDir dir;
    const std::wstring ini = kdx::Utf8ToWide((dir.path / "config.ini").string());
    EXPECT_EQ(frame::ReadLockMinutes(ini), 30) << "no key";
    // A stored 0 must come back as 0 and not as the default of 30, since 0 is how the lock is
    // switched off.
    WritePrivateProfileStringW(L"Login", L"Lock", L"0", ini.c_str());
    EXPECT_EQ(frame::ReadLockMinutes(ini), 0);
}

TEST(FrameState, ViewStateKeepsOlderDeviceSectionsAndDropsStaleKeys) {
    TempDir dir;
    const std::wstring ini = kdx::Utf8ToWide((dir.path / "config.ini").string());
    // Sections 1 and 2 will be rewritten for the two devices in the map, and section 3 lies beyond
    // them. The two extra keys in section 1 belong to the device that was listed there before.
    std::ofstream(dir.path / "config.ini") << "[Device 1]\r\nID=1\r\nLive view=3\r\nManual record=1\r\n"
                                           << "[Device 2]\r\nID=2\r\n[Device 3]\r\nID=99\r\n";
    {
        std::lock_guard<std::recursive_mutex> hold(DeviceMapLock());
        // Inserted in descending order, so that the ascending order checked below cannot come from
        // the order of insertion.
        for (uint32_t id : {20u, 10u}) {
            auto* d = new CEGDevice();
            d->SetID(id);
            TheDeviceMap()[id] = d;
        }
    }
    // With no panes, no device has a live view to save, so the old key has to go.
    CVideoPaneList none;
    frame::SaveViewState(none, ini);
    frame::SaveTreeShown(true, ini);
    // The map is shared by the whole process; it is emptied here so that later tests do not find
    // these devices. The checks below read only the file.
    ClearDeviceMap();
    wchar_t text[64];
    GetPrivateProfileStringW(L"Device 1", L"ID", L"", text, 64, ini.c_str());
    EXPECT_STREQ(text, L"10") << "id order";
    GetPrivateProfileStringW(L"Device 2", L"ID", L"", text, 64, ini.c_str());
    EXPECT_STREQ(text, L"20");
    GetPrivateProfileStringW(L"Device 3", L"ID", L"", text, 64, ini.c_str());
    EXPECT_STREQ(text, L"99") << "a section beyond the map's count stays";
    // The default is empty, so a length of 0 means the key is gone. Left in place, it would apply
    // device 1's old view to device 10, which now holds that section.
    EXPECT_EQ(GetPrivateProfileStringW(L"Device 1", L"Live view", L"", text, 64, ini.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileStringW(L"Device 1", L"Manual record", L"", text, 64, ini.c_str()), 0u);
    GetPrivateProfileStringW(L"LAYOUT", L"device tree", L"", text, 64, ini.c_str());
    EXPECT_STREQ(text, L"1");
}

// ---- operation log ----------------------------------------------------------------------------

std::string Entry(uint32_t date, uint32_t time, uint32_t code, const char* user, const std::string& detail) {
    // Zeroed first, so that a short name or detail is followed by its terminator.
    OPER_LOG_UNIT e{};
    e.date = date;
    e.time = time;
    e.operate = code;
    // A name as long as the field is stored without a terminator, which the last entry of the rows
    // test relies on.
    std::strncpy(e.user, user, sizeof e.user);
    std::memcpy(e.detail, detail.data(), std::min(detail.size(), sizeof e.detail));
    return std::string(reinterpret_cast<const char*>(&e), sizeof e);
}

// Shows a text id as itself, such as <148>, so the rows reveal which ids were looked up without
// depending on any language.
std::wstring Text(uint32_t id) { return L"<" + std::to_wstring(id) + L">"; }

TEST(OperationLog, RowsOfTheTimeWindowWithTheirTexts) {
    // Times are decimal HHMMSS, so 75959 is one second before 08:00:00. The window applies to the
    // time of day on every date: 75959 and 180001 fall outside it, which leaves five of the seven
    // entries.
    std::string reply = Entry(20250301, 75959, 1, "oper1", "") + Entry(20250301, 80000, 4, "admin", "Gate 2") +
                        Entry(20250302, 170000, 15, "admin", "backup") + Entry(20250302, 170001, 99, "x", "odd") +
                        Entry(20250302, 170002, 25, "guess", "from 127.0.0.2") +
                        Entry(20250302, 180001, 1, "late", "") +
                        Entry(20250303, 90000, 1, std::string(32, 'u').c_str(), std::string(128, 'd'));
    reply += std::string(100, '\0');  // a cut entry at the end
    const auto rows = frame::OperationLogRows(reply.data(), reply.size(), 80000, 180000, Text);
    ASSERT_EQ(rows.size(), 5u);
    // Numbers count the rows shown, not the entries received: this one is second in the reply.
    EXPECT_EQ(rows[0].number, L"1");
    EXPECT_EQ(rows[0].when, L"2025-03-01 08:00:00");
    EXPECT_EQ(rows[0].user, L"admin");
    EXPECT_EQ(rows[0].action, L"<148>");
    // For a code with an object text, the detail is composed of the action's text, the object's
    // text and the logged detail in quotes.
    EXPECT_EQ(rows[0].detail, L"<148> <169> \"Gate 2\"");
    EXPECT_EQ(rows[1].detail, L"backup") << "no object text: the detail alone";
    EXPECT_EQ(rows[2].action, L"") << "unknown code";
    EXPECT_EQ(rows[3].action, L"") << "24 and above have no text";
    EXPECT_EQ(rows[3].detail, L"from 127.0.0.2");
    // A field filled to its last byte is shown empty, not cut short, and the row itself is kept.
    EXPECT_EQ(rows[4].user, L"") << "a name without its end";
    EXPECT_EQ(rows[4].detail, L"");
    // 171 bytes do not hold one whole entry, so no row is made of them.
    EXPECT_TRUE(frame::OperationLogRows(reply.data(), 171, 0, 235959, Text).empty());
    EXPECT_TRUE(frame::OperationLogRows(nullptr, 0, 0, 235959, Text).empty());
}

TEST(OperationLog, RangeChecks) {
    struct Case {
        // The refusal is the id of the message to show: 180 for the dates, 183 for the times, 0
        // when the range is accepted.
        uint32_t fromDate, toDate, fromTime, toTime, refusal;
    };
    // Time order matters only within a single day: 23:00 to 01:00 passes over two dates, while
    // 08:00 to 07:59 on one date is refused. Equal times pass.
    const Case cases[] = {
        {20250102, 20250101, 0, 235959, 180},   {20250101, 20250101, 80000, 75900, 183},
        {20250101, 20250102, 230000, 10000, 0}, {20250101, 20250101, 80000, 80000, 0},
        {20250101, 20250101, 0, 235959, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame::CheckLogRange(c.fromDate, c.toDate, c.fromTime, c.toTime), c.refusal) << c.fromTime;
}

// ---- local preview ----------------------------------------------------------------------------

TEST(LocalPreview, SaveTakesAFolderItCanMakeAndRefusesTheRest) {
    TempDir dir;
    const std::wstring ini = kdx::Utf8ToWide((dir.path / "config.ini").string());
    LOCAL_CFG_UNIT cfg;
    std::wcscpy(cfg.snapshotPath, L"old");
    // Neither of the two levels exists yet, so the save has to create the parent as well.
    const std::wstring folder = kdx::Utf8ToWide((dir.path / "snap" / "deeper").string());
    // The result is a message id: 189 when saved, 590 when the folder is refused.
    EXPECT_EQ(frame::SaveLocalPreview(cfg, folder, 0, ini), 189u);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path / "snap" / "deeper"));
    EXPECT_EQ(std::wstring(cfg.snapshotPath), folder);
    EXPECT_EQ(cfg.priStreamGridLimit, 0);
    wchar_t text[512];
    GetPrivateProfileStringW(L"LocalCfg", L"PriStreamGridLimit", L"", text, 64, ini.c_str());
    EXPECT_STREQ(text, L"0") << "written in decimal even when 0";

    // The save above has written config.ini as a plain file, so no directory can be made beneath
    // it.
    const std::wstring blocked = kdx::Utf8ToWide((dir.path / "config.ini" / "under-a-file").string());
    // Three separate grounds for refusal: no path, a path of 255 characters, and one that cannot
    // be created.
    for (const std::wstring& bad : {std::wstring(), std::wstring(255, L'a'), blocked}) {
        EXPECT_EQ(frame::SaveLocalPreview(cfg, bad, 9, ini), 590u);
        EXPECT_EQ(std::wstring(cfg.snapshotPath), folder) << "kept";
        // The limit of 9 is not taken either: a refused folder leaves the whole block as it was.
        EXPECT_EQ(cfg.priStreamGridLimit, 0);
    }
}

// ---- combo fillers ----------------------------------------------------------------------------

std::string Groups(int count) {
    // Builds a reply of records laid end to end, with ids counting up from 100.
    std::string reply;
    for (int i = 0; i < count; ++i) {
        PERSON_GROUP_UNIT g{};
        g.id = 100 + i;
        // The second group's name fills its 64 bytes and so has no terminator; the others are
        // short UTF-8 names.
        const std::string name = i == 1 ? std::string(64, 'x') : "组" + std::to_string(i);
        std::memcpy(g.name, name.data(), std::min(name.size(), sizeof g.name));
        reply.append(reinterpret_cast<const char*>(&g), sizeof g);
    }
    return reply;
}

TEST(ComboFillers, DisabledFirstThenTheNamesUpToTheLimit) {
    // Exactly the limit: 50 groups plus the leading disabled entry give 51 entries.
    const std::string fifty = Groups(50);
    const auto entries = frame::MakeComboEntries(fifty.data(), fifty.size(), sizeof(PERSON_GROUP_UNIT),
                                                 offsetof(PERSON_GROUP_UNIT, name), 50, L"禁用");
    ASSERT_EQ(entries.size(), 51u);
    EXPECT_EQ(entries[0], (std::pair<std::wstring, int32_t>{L"禁用", 0}));
    EXPECT_EQ(entries[1], (std::pair<std::wstring, int32_t>{L"组0", 100}));
    EXPECT_EQ(entries[2].first, L"") << "a name filling its field shows empty";
    EXPECT_EQ(entries[2].second, 101);
    // One group over the limit empties the whole list, the disabled entry included, instead of
    // cutting it at 50.
    const std::string more = Groups(51);
    EXPECT_TRUE(frame::MakeComboEntries(more.data(), more.size(), sizeof(PERSON_GROUP_UNIT),
                                        offsetof(PERSON_GROUP_UNIT, name), 50, L"禁用")
                    .empty())
        << "51 groups: nothing";
    // The length decides, not the pointer: an empty reply still offers the disabled entry.
    EXPECT_EQ(frame::MakeComboEntries(more.data(), 0, sizeof(PERSON_GROUP_UNIT), offsetof(PERSON_GROUP_UNIT, name), 50,
                                      L"禁用")
                  .size(),
              1u);
}

// What the text checks of the language table flag on the program's own labels.
TEST(LanguageAudit, LabelsOfOneLanguage) {
    // The flag says which language the label is meant for; an empty fault means it is accepted. A
    // short form passes alone or beside Chinese, but not beside an ordinary English word, as in
    // "IP Camera".
    const struct {
        const wchar_t* text;
        bool english;
        const char* fault;
    } cases[] = {
        {L"Cancel", false, "English in Chinese"},
        {L"Keep Door Open", false, "English in Chinese"},
        {L"IP Camera", false, "English in Chinese"},
        {L"取消", false, ""},
        {L"IP", false, ""},          // short forms are the same in both
        {L"DVS 通道", false, ""},    // Chinese with a short form
        {L"KDXManager", false, ""},  // the program's name
        {L"Wiegand 26", false, ""},
        {L"Cancel", true, ""},
        {L"取消", true, "Chinese in English"},
        {L".....Schedule", true, "a place-holder of dots"},
        {L"ENABLE_EMERGENCY_PASSWORD", false, "a raw key"},
    };
    for (const auto& c : cases) EXPECT_EQ(frame::LabelFault(c.text, c.english), c.fault) << kdx::WideToUtf8(c.text);
}

// Labels, boxes, buttons and list headings measured in their font: only the
// ones that show part of their text are reported, each by its text.
TEST(LanguageAudit, ReportsTextsShownInPart) {
    HWND top =
        ::CreateWindowExW(0, L"Static", L"", WS_POPUP | WS_VISIBLE, 0, 0, 500, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(top);
    // The last field says whether the audit must report the control. The same check box text
    // appears at widths 60 and 160, so only the room differs between the two.
    const struct {
        const wchar_t* cls;
        const wchar_t* text;
        DWORD style;
        int width, height;
        bool clipped;
    } controls[] = {
        {L"Static", L"Name", SS_LEFT, 100, 13, false},
        {L"Static", L"A label far too long for its place", SS_LEFT, 60, 13, true},
        {L"Static", L"Two short lines of text", SS_LEFT, 90, 40, false},  // wraps into its height
        {L"Static", L"Not wrapped and too long", SS_LEFTNOWORDWRAP, 60, 40, true},
        {L"Static", L"Shortened on purpose with dots", SS_LEFT | SS_ENDELLIPSIS, 40, 13, false},
        {L"Button", L"OK", BS_PUSHBUTTON, 60, 22, false},
        {L"Button", L"Synchronise to every device", BS_PUSHBUTTON, 60, 22, true},
        {L"Button", L"Keep the door open", BS_AUTOCHECKBOX, 60, 16, true},
        {L"Button", L"Keep the door open", BS_AUTOCHECKBOX, 160, 16, false},
        {L"Button", L"By domain name only", BS_AUTORADIOBUTTON, 50, 16, true},
        {L"Button", L"Door settings of the station", BS_GROUPBOX, 80, 60, true},
    };
    // Stacked without overlap: the heights add up to 271 of the window's 300, and the widest
    // control ends at 160, left of the list at 200.
    int y = 0;
    for (const auto& c : controls) {
        ASSERT_TRUE(::CreateWindowExW(0, c.cls, c.text, WS_CHILD | WS_VISIBLE | c.style, 0, y, c.width, c.height, top,
                                      nullptr, nullptr, nullptr));
        y += c.height;
    }
    HWND list = ::CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 200, 0, 290, 200, top,
                                  nullptr, nullptr, nullptr);
    ASSERT_TRUE(list);
    // Only the first heading is too narrow for its text. A width of 0 counts as a hidden column,
    // not as a clipped one.
    const struct {
        const wchar_t* title;
        int width;
    } columns[] = {{L"Number", 30}, {L"Name", 120}, {L"Hidden on purpose", 0}};
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        // The structure's text pointer is not const because it also serves for reading back;
        // inserting a column does not write through it.
        column.pszText = const_cast<wchar_t*>(columns[i].title);
        column.cx = columns[i].width;
        ::SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }

    // Starts with the one clipped heading; the clipped controls are added from their table below.
    std::vector<std::string> clipped, expected{"Number"};
    // Other kinds of fault are passed over. The text stands in quotes at the end of the message:
    // after the last " '" two characters are skipped and the closing quote is left off, so a
    // message ending in 'Number' gives Number.
    for (const std::string& fault : frame::AuditShownTexts(nullptr, true))
        if (fault.find(" clipped ") != std::string::npos)
            clipped.push_back(fault.substr(fault.rfind(" '") + 2, fault.size() - fault.rfind(" '") - 3));
    for (const auto& c : controls)
        if (c.clipped) expected.push_back(kdx::WideToUtf8(c.text));
    // Both lists are sorted because the order of the reports is not part of what is checked.
    std::sort(clipped.begin(), clipped.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(clipped, expected);
    ::DestroyWindow(top);
}

}  // namespace
