// The door-station property page inside the device configuration pane of the
// built KDXManager, against a KDXServer and a kdx-doorsim station started by
// the test: the pane lists the stations, a click shows the station's page
// with its door settings read from the station; a door put into schedule
// mode gets its weekly time table, edited through the door schedule editor
// (touching spans refused, Monday's spans copied to Tuesday to Friday),
// drawn in the time table, saved and read back from the station through the
// server; the tree's several-doors command lists every door station.
#include <gtest/gtest.h>

#include <cairo.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "common/json/ZBJson.h"
#include "manager/shell/tests/manager_program.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "manager/deviceadmin/config/tests/property_station.h"
#include "tests/e2e/server_devices/StationEvents.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::TestOperator;

class PropertyProgram : public managertest::ManagerProgram {
protected:
    // Repeats a command until its answer holds text; the last answer.
    std::string Until(const std::string& line, const std::string& text, std::chrono::seconds limit = 90s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        std::string answer;
        do {
            answer = Command(line);
            if (answer.find(text) != std::string::npos) return answer;
            std::this_thread::sleep_for(200ms);
        } while (std::chrono::steady_clock::now() < end);
        return answer;
    }
    std::string DoorConfig() { return admin_->Command(17, R"({"id":10})"); }
    std::string LinkStatus(int id) {
        ZBJson inner(false);
        if (!inner.parse(TestOperator::Inner(admin_->Command(5, "{}")).c_str())) return "?";
        auto* list = static_cast<ZBJsonArray*>(inner.getArray("list"));
        for (int i = 0; list && i < list->getSize(); ++i) {
            ZBJson* item = list->getItem(unsigned(i));
            if (item->getNumber("id", -1) == id) return std::to_string(item->getNumber("link_status", -1));
        }
        return "?";
    }
};

struct Where {
    int x = 0, y = 0, w = 0, h = 0, label = 0, header = 0, hour = 0, row = 0;
};
Where ParseWhere(const std::string& answer) {
    Where w;
    std::string word;
    std::istringstream in(answer);
    in >> w.x >> w.y >> w.w >> w.h >> word >> w.label >> word >> w.header >> word >> w.hour >> word >> w.row;
    return w;
}

// The colour of a pixel of a PNG as "r,g,b" ("" when unreadable).
std::string PixelOf(const fs::path& png, int x, int y) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    std::string out;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && x >= 0 && y >= 0 && x < cairo_image_surface_get_width(s) &&
        y < cairo_image_surface_get_height(s)) {
        const unsigned char* data = cairo_image_surface_get_data(s);
        const uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(s) + x * 4);
        out = std::to_string((px >> 16) & 0xFF) + "," + std::to_string((px >> 8) & 0xFF) + "," +
              std::to_string(px & 0xFF);
    }
    cairo_surface_destroy(s);
    return out;
}

TEST_F(PropertyProgram, DoorScheduleEditedInThePaneReachesTheStation) {
    e2e::DoorSim sim;
    const std::string addr = proptest::StartStation(sim);
    const auto ports = sim.StationPorts("A");
    ASSERT_GT(ports.mctp, 0);
    const std::string added = admin_->Command(
        0, R"({"list":[)" + e2e::DeviceItem("Door A", addr.c_str(), ports.mctp, ports.http, "1234") + "]}");
    ASSERT_EQ(TestOperator::Member(added, "res"), "ok") << added;
    // The server is logged in to the station before the client asks it.
    ASSERT_TRUE(servertest::WaitFor([&] { return LinkStatus(10) == "0"; }, 60s)) << admin_->Command(5, "{}");

    WriteAutoLogin();
    EnableCommands();
    const pid_t pid = StartLoggedIn();
    ASSERT_TRUE(WaitLog("Device list: 1 devices")) << Log();
    EXPECT_EQ(Command("page 4"), "shown 0");
    EXPECT_EQ(Until("dev-config-list", "1: "), "1: Door A");
    EXPECT_EQ(Until("dev-config-click Door A", "clicked"), "clicked");
    EXPECT_EQ(Until("dev-config-shown", "Door A"), "Door A " + addr);
    EXPECT_EQ(Command("prop-page-get 1078"), "Door A enabled shown");
    EXPECT_EQ(Command("prop-page-get 1121"), "**** enabled shown") << "door PINs are masked";
    EXPECT_EQ(Command("prop-page-get 1597"), "禁用 enabled shown") << "the station's door 0 is in mode 0";
    EXPECT_EQ(Command("prop-page-saveable"), "disabled");
    EXPECT_EQ(Command("prop-page-set 1078 Door A (edited)"), "set");

    // A station added elsewhere while the pane is shown joins its list with
    // the next device list; the shown station keeps its page as edited.
    const std::string second = admin_->Command(
        0, R"({"list":[)" + e2e::DeviceItem("Door B", e2e::RandomLoopback().c_str(), 554, 80, "") + "]}");
    ASSERT_EQ(TestOperator::Member(second, "res"), "ok") << second;
    EXPECT_EQ(Until("dev-tree-click IP Camera", "clicked"), "clicked");
    for (int i = 0; i < 60 && Count("Device list: 2 devices") == 0; ++i) {
        ASSERT_EQ(Command("dev-tree-command 33015"), "posted");
        std::this_thread::sleep_for(500ms);
    }
    ASSERT_TRUE(WaitLog("Device list: 2 devices")) << Log();
    EXPECT_EQ(Until("dev-config-list", "2: ", 20s), "2: Door A|Door B");
    EXPECT_EQ(Command("dev-config-shown"), "Door A " + addr);
    EXPECT_EQ(Command("prop-page-get 1078"), "Door A (edited) enabled shown");
    EXPECT_EQ(Command("prop-page-set 1078 Door A"), "set");

    // Schedule mode: the validity, schedule, holiday rows and the time table.
    EXPECT_EQ(Command("prop-page-set 1597 2"), "set");
    EXPECT_EQ(Command("prop-page-set 1604 2030-12-31"), "set");
    EXPECT_EQ(Command("prop-page-saveable"), "enabled");
    EXPECT_EQ(Command("prop-page-get 1631").substr(0, 6), "禁用") << Command("prop-page-get 1631");
    EXPECT_EQ(Command("prop-page-table 0"), "shown");

    // The editor from the table's edit cell: touching spans refused.
    EXPECT_EQ(Command("prop-page-table-click 0"), "clicked");
    ASSERT_EQ(Until("sched-dialog", "dialog 476"), "dialog 476");
    EXPECT_EQ(Command("prop-sched-tab 1"), "day 1");
    EXPECT_EQ(Command("prop-sched-span 1 1 08:00 12:00"), "set");
    EXPECT_EQ(Command("prop-sched-span 1 2 12:00 18:00"), "set");
    EXPECT_EQ(Command("sched-press 1"), "posted");
    const std::string refused = Until("sched-dialog", "message");
    EXPECT_NE(refused.find("星期一"), std::string::npos) << refused;
    EXPECT_EQ(Command("sched-press 1"), "posted");
    EXPECT_EQ(Until("sched-dialog", "dialog 476"), "dialog 476");
    // 12:01 no longer touches; Monday's spans go to Tuesday .. Friday.
    EXPECT_EQ(Command("prop-sched-span 1 2 12:01 18:00"), "set");
    for (int day = 2; day <= 5; ++day) EXPECT_EQ(Command("prop-sched-copy " + std::to_string(day)), "ticked");
    EXPECT_EQ(Command("prop-sched-copy 1"), "disabled") << "the shown day's own box";
    EXPECT_EQ(Command("prop-sched-span 7 1 09:00 17:00"), "set");
    EXPECT_EQ(Command("sched-press 1"), "posted");
    EXPECT_EQ(Until("sched-dialog", "none"), "none");
    const std::string week =
        "1:0800-1200,1201-1800 2:0800-1200,1201-1800 3:0800-1200,1201-1800 "
        "4:0800-1200,1201-1800 5:0800-1200,1201-1800 7:0900-1700";
    EXPECT_EQ(Command("prop-page-table 0"), "shown " + week);

    // The time table as drawn: Wednesday 10:00 filled, Wednesday 03:00 and Sunday 10:00 not.
    const Where at = ParseWhere(Command("prop-page-table-where 0"));
    ASSERT_GT(at.hour, 0);
    const fs::path png = home_ / "property.png";
    ASSERT_EQ(Command("dump " + png.string()), "written");
    const auto cell = [&](int row, int hour) {
        return PixelOf(png, at.x + at.label + at.hour * hour + at.hour / 2,
                       at.y + at.header + at.row * row + at.row / 2);
    };
    EXPECT_EQ(cell(3, 10), "118,189,123");
    EXPECT_NE(cell(3, 3), "118,189,123");
    EXPECT_NE(cell(0, 10), "118,189,123");
    EXPECT_EQ(cell(7, 12), "118,189,123");

    // Saved: the mode and the schedule reach the station through the server.
    EXPECT_EQ(Command("prop-page-save"), "pressed");
    std::string config;
    EXPECT_TRUE(servertest::WaitFor(
        [&] {
            config = DoorConfig();
            return TestOperator::Member(config, "type_0") == "2";
        },
        60s))
        << config;
    const std::string stored = TestOperator::Member(config, "schedule_table_0");
    EXPECT_EQ(stored.size(), 776u) << stored;
    EXPECT_NE(stored.find("door_sch,0@0000@0000,"), std::string::npos) << stored;
    EXPECT_NE(stored.find("1@0800@1200,1@1201@1800,1@0000@0000"), std::string::npos) << stored;
    EXPECT_NE(stored.find("5@0800@1200,5@1201@1800"), std::string::npos) << stored;
    EXPECT_NE(stored.find("6@0000@0000"), std::string::npos) << stored;
    EXPECT_NE(stored.find("7@0900@1700"), std::string::npos) << stored;
    EXPECT_EQ(Until("prop-page-saveable", "disabled"), "disabled") << "the page shows what the station holds";

    // Shown again from the station when the station is selected anew.
    EXPECT_EQ(Until("dev-config-click Door B", "clicked"), "clicked");
    EXPECT_EQ(Until("dev-config-shown", "Door B").substr(0, 6), "Door B");
    EXPECT_EQ(Until("dev-config-click Door A", "clicked"), "clicked");
    EXPECT_EQ(Until("dev-config-shown", "Door A").substr(0, 6), "Door A");
    EXPECT_EQ(Until("prop-page-table 0", "shown"), "shown " + week);
    EXPECT_EQ(Command("prop-page-door 0"), "mode 2 " + stored);

    // The tree's several-doors command lists every door station.
    EXPECT_EQ(Until("dev-tree-click Door A", "clicked"), "clicked");
    std::string rows;
    for (int i = 0; i < 60 && rows.find("2: ") != 0; ++i) {
        std::this_thread::sleep_for(500ms);
        ASSERT_EQ(Command("dev-tree-command 33116"), "posted");
        rows = Until("dev-doors-rows", "2: ", 5s);
    }
    EXPECT_EQ(rows, "2: Door A|Door B");
    EXPECT_EQ(Command("dev-doors-close"), "posted");
    EXPECT_TRUE(WaitLog("Several-doors dialog ended with 2")) << Log();
    EXPECT_TRUE(Stop(pid));
}

}  // namespace
