// The record-disk watch against a table of drives with made-up free space.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "server/app/RecordDiskWatch.h"

namespace {
constexpr uint64_t MB = 1ull << 20;

struct Fixture {
    std::map<wchar_t, uint64_t> space;  // missing letter: the query fails
    std::vector<std::string> log;
    int stops = 0, starts = 0;
    RecordDiskWatch watch{{[this](wchar_t l, uint64_t* b, DWORD* e) {
                               auto it = space.find(l);
                               if (it == space.end()) {
                                   *e = 21;
                                   return false;
                               }
                               *b = it->second;
                               return true;
                           },
                           [this] { ++stops; }, [this] { ++starts; },
                           [this](const std::string& l) { log.push_back(l); }}};
};

TEST(RecordDiskWatch, ChoosesTheSecondEligibleDrive) {
    Fixture f;
    f.watch.Choose({L'C'});
    EXPECT_EQ(f.watch.RecordDisk(), L'C');
    f.watch.Choose({L'C', L'D', L'E'});
    EXPECT_EQ(f.watch.RecordDisk(), L'D');
    f.watch.Choose({});
    EXPECT_EQ(f.watch.RecordDisk(), 0);
}

TEST(RecordDiskWatch, EnoughSpaceDoesNothing) {
    Fixture f;
    f.space = {{L'C', 1024 * MB}};
    f.watch.Choose({L'C'});
    f.watch.Check();
    EXPECT_TRUE(f.log.empty());
    EXPECT_EQ(f.stops + f.starts, 0);
}

TEST(RecordDiskWatch, ShortDiskSwitchesToADriveWithRoom) {
    Fixture f;
    f.space = {{L'C', 3000 * MB}, {L'D', 900 * MB}, {L'E', 3ull << 30}};
    f.watch.Choose({L'C', L'D', L'E'});  // D is the record disk
    f.space[L'C'] = 1ull << 30;          // C is below 2 GiB: skipped
    f.watch.Check();
    EXPECT_EQ(f.watch.RecordDisk(), L'E');
    EXPECT_EQ(f.log, (std::vector<std::string>{"Disk D Free space is = 900", "Change record disk from D to E"}));
    EXPECT_EQ(f.stops, 1);
    EXPECT_EQ(f.starts, 1);
}

TEST(RecordDiskWatch, NoRoomStopsPullsAndReturningSpaceResumesThem) {
    Fixture f;
    f.space = {{L'C', 500 * MB}, {L'D', 800 * MB}};
    f.watch.Choose({L'C', L'D'});
    f.watch.Check();
    f.watch.Check();
    EXPECT_TRUE(f.watch.PullsStopped());
    EXPECT_EQ(f.log, (std::vector<std::string>{"Disk D Free space is = 800", "Disk D Free space is = 800"}));
    EXPECT_EQ(f.starts, 0);
    // room again on the record disk itself: the pulls start once, no switch
    f.space[L'D'] = 1500 * MB;
    f.watch.Check();
    f.watch.Check();
    EXPECT_FALSE(f.watch.PullsStopped());
    EXPECT_EQ(f.starts, 1);
    EXPECT_EQ(f.watch.RecordDisk(), L'D');
}

TEST(RecordDiskWatch, FailedQueries) {
    // record disk query fails; the search finds the same disk with room now
    Fixture f;
    f.watch.Choose({L'C', L'D'});
    f.space = {{L'C', 3ull << 30}};
    f.watch.Check();
    EXPECT_EQ(f.log.front(), "Get disk space failed! error:21 ");
    EXPECT_EQ(f.watch.RecordDisk(), L'C');
    EXPECT_EQ(f.starts, 1);

    // a drive without a medium before a good one ends the search untouched
    Fixture g;
    g.space = {{L'D', 100 * MB}, {L'F', 5ull << 30}};
    g.watch.Choose({L'D', L'D', L'E', L'F'});
    g.watch.Check();
    EXPECT_EQ(g.watch.RecordDisk(), L'D');
    EXPECT_EQ(g.stops + g.starts, 0);
    EXPECT_FALSE(g.watch.PullsStopped());
}
}  // namespace
