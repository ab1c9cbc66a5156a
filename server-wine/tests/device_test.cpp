// A door station of the older build against the door-station simulator:
// its cards, and the schedules it sends with the older eight-argument call.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "server-wine/app/WineDevice.h"
#include "tools/doorsim/DoorStation.h"

namespace {
using kdx::wine::WineDevice;
using kdx::wine::WineDeviceRow;

class WineStation : public ::testing::Test {
protected:
    void SetUp() override {
        doorsim::StationConfig config;
        config.user = "admin";
        config.password = "pass";
        station_ = std::make_unique<doorsim::Station>(config);
        ASSERT_TRUE(station_->Start());
        PERSONEL_UNIT p{};
        std::strcpy(p.CardNum, "AB12");
        std::strcpy(p.PersonName, "Ann");
        station_->AddCard(p);
        std::strcpy(p.CardNum, "CD34");
        station_->AddCard(p);
    }
    WineDeviceRow Row(const char* password) {
        WineDeviceRow r;
        r.id = 10;
        r.name = "Gate";
        r.host = "127.0.0.1";
        r.user = "admin";
        r.password = password;
        return r;
    }
    std::unique_ptr<doorsim::Station> station_;
};

TEST_F(WineStation, CardsAndSchedulesReachTheStation) {
    WineDevice device(Row("pass"), station_->MctpPort());
    std::vector<PERSONEL_UNIT> cards(8);
    ASSERT_EQ(device.GetCards(cards.data(), int(cards.size())), 2);
    EXPECT_STREQ(cards[0].CardNum, "AB12");
    EXPECT_EQ(device.GetCards(cards.data(), 1), 1) << "never more than the room given";

    PERSON_GROUP_UNIT group{};
    group.id = 1;
    std::strcpy(group.name, "Staff");
    VALID_CARD_SCHEDULE_UNIT card{};
    card.id = 1;
    HOLIDAY_SCHEDULE_UNIT holiday{};
    holiday.id = 1;
    int status = -99;
    EXPECT_EQ(device.SendSchedule(&group, 26, 0, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(device.SendSchedule(&card, 24, 0, &status), 0);
    EXPECT_EQ(device.SendSchedule(&holiday, 25, 1, &status), 0);
    // The call returns once its record is sent; the station stores it soon after.
    for (int i = 0; i < 200 && station_->ReceivedSchedules().size() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(station_->ReceivedSchedules().size(), 3u);

    // A refused login is the station's status, in both calls.
    WineDevice refused(Row("wrong"), station_->MctpPort());
    EXPECT_LT(refused.GetCards(cards.data(), int(cards.size())), 0);
    EXPECT_LT(refused.SendSchedule(&group, 26, 0, &status), 0);
    EXPECT_EQ(status, refused.SendSchedule(&group, 26, 0, &status));
    // Nothing listens: no log pull was started, so no days.
    uint32_t days[4];
    EXPECT_EQ(device.SyncDates(days), 0);
}

}  // namespace
