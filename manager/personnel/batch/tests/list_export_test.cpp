// The list exports on the headless display: which rows each attendance
// export kind writes from a list with and without tick boxes, and the
// export dialog writing its file where [Export] Path points, driven beside
// its modal loop as an operator would press Start and the success box.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ZBFC/ZBListCtrl.h"
#include "ZBFC/tests/zbfc_test_support.h"
#include "manager/personnel/batch/ListExportDlg.h"
#include "platform/base/paths.h"
#include "platform/ui/tests/headless.h"

namespace fs = std::filesystem;

namespace {
::testing::Environment* const kApp = ::testing::AddGlobalTestEnvironment(new zbtest::AppEnvironment);

// A list of three rows (the second ticked when the list has tick boxes).
struct Sheet {
    explicit Sheet(bool ticks) {
        host = zbtest::MakeHost(20, 20, 420, 200);
        list.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(0, 0, 400, 180), host);
        list.SetCheckFlag(ticks);
        list.InsertColumn(L"Name", 100, 0, static_cast<enumSortType>(0), 0);
        list.InsertColumn(L"Late", 100, 0, static_cast<enumSortType>(0), 0);
        for (const wchar_t* name : {L"Ann", L"Doe, J", L"Eve"}) {
            list.InsertItem(name, -1, 0);
            list.SetItem(1, L"3", 0);
        }
        if (ticks) list.SetCheck(1, TRUE);
    }
    ~Sheet() { DestroyWindow(host); }
    HWND host;
    ZBListCtrl list;
};

std::vector<std::wstring> FirstCells(const ListExportRows& rows) {
    std::vector<std::wstring> out;
    for (const auto& r : rows.rows) out.push_back(r.front());
    return out;
}
}  // namespace

TEST(ListExport, RowsEachKindWrites) {
    Sheet ticked(true), plain(false);
    const std::vector<std::wstring> all{L"Ann", L"Doe, J", L"Eve"}, one{L"Doe, J"}, none{};
    const struct {
        int kind;
        std::vector<std::wstring> withTicks, withoutTicks;
        bool percent;
    } cases[] = {
        {0, one, all, true},   {1, one, all, true}, {2, all, all, false}, {3, one, none, false},
        {4, one, none, false}, {5, one, all, true}, {6, one, all, true},  {7, one, all, true},
    };
    for (const auto& c : cases) {
        const ListExportRows a = AttendanceExportRows(ticked.list, c.kind);
        EXPECT_EQ(FirstCells(a), c.withTicks) << c.kind;
        EXPECT_EQ(FirstCells(AttendanceExportRows(plain.list, c.kind)), c.withoutTicks) << c.kind;
        EXPECT_EQ(a.percent, c.percent) << c.kind;
        EXPECT_EQ(a.titles, (std::vector<std::wstring>{L"Name", L"Late"}));
    }
    EXPECT_EQ(AttendanceKindText(6), 605);
    EXPECT_EQ(AttendanceKindText(8), 0);
}

TEST(ListExport, DialogWritesTheListWhereTheSavedFolderPoints) {
    char tmpl[] = "/tmp/kdx-list-export-XXXXXX";
    const fs::path home = mkdtemp(tmpl);
    fs::create_directories(home / "Data");
    fs::create_directories(home / "out");
    std::ofstream(home / "Data" / "config.ini") << "[Export]\r\nPath=" << (home / "out").string() << "\r\n";
    setenv("KDX_HOME", (home.string() + "/").c_str(), 1);

    Sheet sheet(true);
    CExportAttendance dialog(sheet.list, 0);
    // The operator: Start once the dialog shows, then OK on the success box.
    std::atomic<bool> done{false};
    std::thread driver([&] {
        bool started = false;
        for (int i = 0; i < 400 && !done; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            if (HWND box = uitest::FindShown([](HWND h) { return ::GetDlgItem(h, 0xFFFF) != nullptr; })) {
                ::PostMessageW(box, WM_COMMAND, IDOK, 0);
            } else if (!started) {
                if (HWND shown = uitest::FindShown(L"Export")) {
                    ::PostMessageW(shown, WM_COMMAND, IDOK, 0);
                    started = true;
                }
            }
        }
    });
    const INT_PTR result = dialog.DoModal();
    done = true;
    driver.join();
    unsetenv("KDX_HOME");
    ASSERT_EQ(result, IDOK);
    const fs::path written = kdx::MapPath(dialog.m_written);
    EXPECT_EQ(written.parent_path(), home / "out");
    std::ifstream in(written, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The ticked row only; a comma in a cell is quoted.
    EXPECT_EQ(text.str(), "Name,Late,\n\"Doe, J\",3\n");
    fs::remove_all(home);
}
