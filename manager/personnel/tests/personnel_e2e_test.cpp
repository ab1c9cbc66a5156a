// The personnel pages through the built KDXManager: a KDXServer started by
// the test, persons made through a socket-layer operator, the pages driven
// through the client's test hook, and a kdx-doorsim station on a loopback
// address of its own for the synchronisation and the device card list.
#include <cairo.h>

#include <random>
#include <sstream>

#include "manager/personnel/tests/personnel_program.h"

namespace {

using namespace managertest;

std::string RandomLoopback() {
    static std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> byte(2, 250);
    return "127." + std::to_string(byte(rng)) + "." + std::to_string(byte(rng)) + ".2";
}

// The colour (0xRRGGBB) at a point of a PNG the client wrote; 0xFF000000 when unreadable.
uint32_t ColourAt(const std::string& png, int x, int y) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    uint32_t colour = 0xFF000000u;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && x >= 0 && y >= 0 && x < cairo_image_surface_get_width(s) &&
        y < cairo_image_surface_get_height(s)) {
        cairo_surface_flush(s);
        const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
        colour = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFFu;
    }
    cairo_surface_destroy(s);
    return colour;
}

// ---- the personnel page and the editor -----------------------------------------------------------

// The suite's tests share one server (ManagerProgram::SetUpTestSuite); the
// fixture's tear-down takes their persons and devices off it again.
TEST_F(PersonnelProgram, PageListsTheServersPersonsAndTheEditorAddsAndEditsThem) {
    constexpr int kPersons = 300;
    for (int i = 1; i <= kPersons; ++i)
        ASSERT_NO_FATAL_FAILURE(AddPerson(i, "Person " + std::to_string(i), "A" + std::to_string(1000 + i), i));
    StartClient();

    EXPECT_EQ(Command("page 1"), "shown 0");
    EXPECT_EQ(Until("person-rows", [](const std::string& a) { return a == "rows 300"; }), "rows 300");
    EXPECT_EQ(Command("person-tools"), "1,2,3,4,5,6,7");
    EXPECT_EQ(Command("person-search 1 Person 29"), "rows 11");  // 29 and 290..299
    EXPECT_EQ(Command("person-search 0 12x"), "rows 300");       // letters: every person
    EXPECT_EQ(Command("person-search 0 7"), "rows 1");
    const std::string row = Command("person-row 0");
    EXPECT_NE(row.find("00000007 | u7 | Person 7"), std::string::npos) << row;
    EXPECT_NE(row.find("A1007"), std::string::npos) << row;

    // Add: the editor proposes the next number; refusals keep it open and send nothing.
    EXPECT_EQ(Command("person-tool 1"), "posted");
    UntilDialog("editor");
    EXPECT_EQ(Command("person-text 1340"), "00000301");
    EXPECT_EQ(Command("person-enabled 1058"), "0");  // delete only after a save
    Command("person-set 1342 Added Person");
    Command("person-set 1369 C0FFEE");
    struct Refusal {
        int box;
        const char* text;
    };
    for (const Refusal& r : {Refusal{1361, "0"}, Refusal{1361, "1000000000"}, Refusal{1359, ":5060"},
                             Refusal{1359, "10.0.0.1:70000"}, Refusal{1379, "12a"}}) {
        Command("person-set 1361 12");
        Command("person-set 1359 ");
        Command("person-set 1379 ");
        Command("person-set 1381 ");
        Command("person-set " + std::to_string(r.box) + " " + r.text);
        if (r.box == 1379) Command(std::string("person-set 1381 ") + r.text);
        EXPECT_EQ(Command("person-click 1056"), "posted");
        const std::string box = UntilBox();
        EXPECT_EQ(box.rfind("box ", 0), 0u) << r.box << " " << r.text;
        Command("person-box ok");
        EXPECT_EQ(Sql("SELECT COUNT(*) FROM tbPersonel WHERE ID=301"), "0") << r.box << " " << r.text;
    }
    // A card typed with a letter that is not hexadecimal is undone at once.
    Command("person-set 1369 C0FFEEG");
    EXPECT_EQ(Command("person-text 1369"), "C0FFEE");
    Command("person-set 1361 12");
    Command("person-set 1359 192.168.1.10");
    Command("person-set 1379 4321");
    Command("person-set 1381 4321");
    EXPECT_EQ(Command("person-click 1056"), "posted");
    UntilBox();  // "added"
    Command("person-box ok");
    EXPECT_EQ(Until("person-text 1340", [](const std::string& a) { return a == "00000302"; }), "00000302");
    EXPECT_EQ(Sql("SELECT PersonName || '|' || CardNum || '|' || RoomNum || '|' || TelPhone || '|' || CardPassword "
                  "FROM tbPersonel WHERE ID=301"),
              "Added Person|C0FFEE|12|C0A8010A:13C4|4321");
    // Closing offers the synchronisation; Cancel declines it and the page searches again.
    Command("person-close");
    UntilBox();
    Command("person-box cancel");
    UntilDialog("none");
    EXPECT_EQ(Command("person-search 0"), "rows 301");

    // Edit: save stays off until a change; the change reaches the server.
    EXPECT_EQ(Command("person-search 0 301"), "rows 1");
    EXPECT_EQ(Command("person-open 0"), "posted");
    UntilDialog("editor");
    EXPECT_EQ(Command("person-text 1342"), "Added Person");
    EXPECT_EQ(Command("person-text 1359"), "192.168.1.10:5060");
    EXPECT_EQ(Command("person-enabled 1056"), "0");
    Command("person-set 1342 Edited Person");
    EXPECT_EQ(Command("person-enabled 1056"), "1");
    Command("person-click 1056");
    EXPECT_TRUE(servertest::WaitFor(
        [&] { return Sql("SELECT PersonName FROM tbPersonel WHERE ID=301") == "Edited Person"; }, 60s));
    EXPECT_EQ(Until("person-enabled 1056", [](const std::string& a) { return a == "0"; }), "0");
    Command("person-close");
    UntilBox();
    Command("person-box cancel");
    UntilDialog("none");
    EXPECT_EQ(Until("person-row 0", [](const std::string& a) { return a.find("Edited Person") != std::string::npos; }),
              Command("person-row 0"));
    // The page in the program's picture: the tool bar's grey over the page's white.
    const std::string picture = (home_ / "personnel.png").string();
    ASSERT_EQ(Command("dump " + picture), "written");
    std::istringstream where(Command("person-where page"));
    int x = -1, y = -1;
    where >> x >> y;
    ASSERT_GE(x, 0);
    EXPECT_EQ(ColourAt(picture, x + 10, y + 8), 0xF0F0F0u);
    EXPECT_EQ(ColourAt(picture, x + 2, y + 2), 0xFFFFFFu);

    // Delete from the tool bar: no export first, confirmed, the batch module's
    // delete dialog takes the ticked person off the server; no synchronisation.
    EXPECT_EQ(Command("person-search 0 301"), "rows 1");
    EXPECT_EQ(Command("person-tick 0"), "ticked");
    EXPECT_EQ(Command("person-tool 2"), "posted");
    UntilBox();
    Command("person-box no");
    UntilBox();
    Command("person-box ok");
    UntilBox();  // deleted
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tbPersonel WHERE ID=301"), "0");
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tbPersonel"), "300");
    Command("person-box ok");
    UntilBox();  // synchronise the deletion to the stations?
    Command("person-box cancel");
    EXPECT_TRUE(WaitLog("Person delete: 1 of 1")) << Log();
    EXPECT_EQ(Until("person-search 0 301", [](const std::string& a) { return a == "rows 0"; }), "rows 0");
}

// ---- synchronisation and the device card list ----------------------------------------------------

TEST_F(PersonnelProgram, SynchronisationPutsTheCardOnTheStationAndTheCardListShowsAndDeletesIt) {
    const std::string addr = RandomLoopback();
    e2e::DoorSim sim;
    ASSERT_TRUE(sim.Start({"--station", "name=A,mctp=0,http=0,fixed=1,addr=" + addr +
                                            ",user=admin,password=pass,webuser=admin,webpassword=webpass,pin=1234"}));
    const auto ports = sim.StationPorts("A");
    const std::string added = admin_->Command(
        0, "{\"list\":[" + e2e::DeviceItem("Door A", addr.c_str(), ports.mctp, ports.http, "1234") + "]}");
    ASSERT_EQ(e2e::TestOperator::Number(added, "added"), 1) << added;
    const std::string id = Sql("SELECT ID FROM tbDevice");
    ASSERT_TRUE(servertest::WaitFor(
        [&] {
            const std::string list = e2e::TestOperator::Inner(admin_->Command(5, "{}"));
            return list.find("\"link_status\":0") != std::string::npos;
        },
        60s));
    ASSERT_NO_FATAL_FAILURE(AddPerson(9501, "Sync", "0012345678", 5));
    StartClient();
    ASSERT_TRUE(WaitLog("Device list: 1 devices")) << Log();

    // The choices (persons on), then the station ticked and Execute.
    EXPECT_EQ(Command("page 1"), "shown 0");
    EXPECT_EQ(Until("person-search 0 9501", [](const std::string& a) { return a == "rows 1"; }), "rows 1");
    EXPECT_EQ(Command("person-tick 0"), "ticked");
    EXPECT_EQ(Command("person-tool 4"), "posted");
    UntilDialog("sync-choices");
    Command("person-click 1");
    UntilDialog("sync");
    EXPECT_EQ(Command("person-tree-tick " + id), "ticked 1");
    Command("person-click 1017");
    UntilBox();  // the run's end
    const std::string results = Command("person-results");
    EXPECT_EQ(results.rfind("1 idle; Door A: ", 0), 0u) << results;
    Command("person-box ok");
    EXPECT_TRUE(servertest::WaitFor([&] { return sim.Command("cards A").find("12345678") != std::string::npos; }, 30s))
        << sim.Command("cards A");
    Command("person-close");
    UntilDialog("none");

    // The device card list shows the station's card, and deletes it from the station.
    EXPECT_EQ(Command("page 5"), "shown 0");
    // Delete before any station's cards are shown: told to choose one, not a dead click.
    Command("person-cards-click 1018");
    EXPECT_EQ(UntilBox().rfind("box ", 0), 0u);
    Command("person-box ok");
    EXPECT_EQ(Command("person-dialog"), "none");
    EXPECT_EQ(Until("person-cards " + id, [](const std::string& a) { return a == "rows 1"; }), "rows 1");
    const std::string card = Command("person-card-row 0");
    EXPECT_NE(card.find("12345678"), std::string::npos) << card;
    EXPECT_NE(card.find("Sync"), std::string::npos) << card;
    EXPECT_TRUE(Command("dump " + (home_ / "cards.png").string()) == "written");
    // The card import: the station's one card belongs to a known person, so nothing is added.
    Command("person-cards-click 1017");
    UntilDialog("station-choice");
    EXPECT_EQ(Command("person-tree-tick " + id), "ticked 1");
    Command("person-click 1017");
    UntilDialog("card-import");
    UntilBox();  // nothing could be extracted
    Command("person-box ok");
    UntilDialog("none");
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tbPersonel"), "1");
    // Nothing ticked: refused, no dialog.
    Command("person-cards-click 1018");
    UntilBox();
    Command("person-box ok");
    EXPECT_EQ(Command("person-dialog"), "none");
    EXPECT_EQ(Command("person-card-tick 0"), "ticked");
    Command("person-cards-click 1018");
    UntilDialog("sync");
    EXPECT_EQ(Command("person-tree-tick " + id), "ticked 1");
    Command("person-click 1017");
    UntilBox();
    Command("person-box ok");
    Command("person-close");
    UntilDialog("none");
    EXPECT_TRUE(servertest::WaitFor([&] { return sim.Command("cards A").find("12345678") == std::string::npos; }, 30s));
    EXPECT_EQ(Until("person-cards", [](const std::string& a) { return a == "rows 0"; }), "rows 0");
}

}  // namespace
