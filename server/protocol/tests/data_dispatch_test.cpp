// The data callback's table: the cookie check sets and clears the thread's
// operator, rows run only for operators whose rights admit them, and codes
// without a row never answer success.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "common/records/UserUnit.h"
#include "egserver/NQEGServer.h"
#include "server/db/tables/SessionList.h"
#include "server/protocol/CommandDispatch.h"
#include "server/protocol/DataDispatch.h"

namespace {
int answer42(int, void*, int* out) {
    *out = 42;
    return 1;
}

class DataDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        ClearDataHandlers();
        auto& list = CSessionList::Instance();
        list.Clear();
        list.AddUser("chief");
        list.AddUser("clerk");
        chief_ = list.StartSession("chief", RIGHT_ALL);
        clerk_ = list.StartSession("clerk", RIGHT_PERSONNEL | RIGHT_VIDEO);
        const DataCodeRow rows[] = {
            {NQEG_DATA_MAX_PERSON_ID, answer42, RIGHT_PERSONNEL},
            {NQEG_DATA_CARD_TO_DEVICE, answer42, RIGHT_DEVICES, -2},
            {NQEG_DATA_NONE, answer42, RIGHT_NONE},
            {NQEG_DATA_DEVICE_LOOKUP, answer42, RIGHT_NONE, 0, false},
            {NQEG_DATA_COOKIE_CHECK, answer42, RIGHT_NONE},  // ignored: built in
            {kMaxDataCode + 1, answer42, RIGHT_NONE},        // ignored: out of range
        };
        RegisterDataHandlers(rows);
    }
    void TearDown() override { ClearDataHandlers(); }

    static int Check(const std::string& cookie) {
        char buf[100] = {};
        cookie.copy(buf, sizeof buf - 1);
        int out = 0;
        OnDataCallback(0, buf, NQEG_DATA_COOKIE_CHECK, &out);
        return out;
    }
    static int Call(int code, int out = 1) {
        OnDataCallback(0, nullptr, code, &out);
        return out;
    }
    std::string chief_, clerk_;
};

TEST_F(DataDispatch, CookieCheckMakesAndClearsTheThreadsOperator) {
    EXPECT_EQ(Check(""), 0);
    EXPECT_EQ(Check("not-a-cookie"), 0);
    EXPECT_EQ(CurrentRequestUser(), "");
    EXPECT_EQ(Check(clerk_), 1);
    EXPECT_EQ(CurrentRequestUser(), "clerk");
    EXPECT_EQ(CurrentRequestRights(), RIGHT_PERSONNEL | RIGHT_VIDEO);
    // A refused cookie leaves no operator behind for the next call.
    EXPECT_EQ(Check(clerk_ + "x"), 0);
    EXPECT_EQ(CurrentRequestUser(), "");
    // A session of the factory password runs no typed action, whatever its rights.
    CSessionList::Instance().AddUser("fresh");
    EXPECT_EQ(Check(CSessionList::Instance().StartSession("fresh", RIGHT_ALL, true)), 0);
    EXPECT_EQ(CurrentRequestUser(), "");
    EXPECT_EQ(Call(NQEG_DATA_NONE), 0);

    // A 100-byte buffer without a terminator is refused, not read past.
    char full[100];
    std::fill(std::begin(full), std::end(full), 'a');
    int out = 1;
    OnDataCallback(0, full, NQEG_DATA_COOKIE_CHECK, &out);
    EXPECT_EQ(out, 0);

    // The operator is the thread's: another thread's check does not lend it.
    EXPECT_EQ(Check(chief_), 1);
    std::thread([] { EXPECT_EQ(Call(NQEG_DATA_NONE), 0); }).join();
    EXPECT_EQ(Call(NQEG_DATA_NONE), 42);
}

TEST_F(DataDispatch, RowsRunOnlyForOperatorsWhoseRightsAdmitThem) {
    struct Case {
        const std::string* cookie;
        int code;
        int expected;
    };
    const Case cases[] = {
        {&clerk_, NQEG_DATA_MAX_PERSON_ID, 42},   // personnel right
        {&clerk_, NQEG_DATA_CARD_TO_DEVICE, -2},  // lacks the device right: refusedOut
        {&clerk_, NQEG_DATA_NONE, 42},            // any operator
        {&chief_, NQEG_DATA_CARD_TO_DEVICE, 42},  // the master passes every check
        {&clerk_, NQEG_DATA_IMPORT, 0},           // no row: never success
        {&clerk_, 200, 0},                        // beyond the table
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Check(*c.cookie), 1);
        EXPECT_EQ(Call(c.code), c.expected) << "code " << c.code;
    }
    // The relay's look-up runs on its own thread after its own check.
    ASSERT_EQ(Check("bad"), 0);
    EXPECT_EQ(Call(NQEG_DATA_DEVICE_LOOKUP, 0), 42);
}

TEST_F(DataDispatch, EndedSessionLosesItsRights) {
    ASSERT_EQ(Check(clerk_), 1);
    CSessionList::Instance().EndSession("clerk");
    EXPECT_EQ(Check(clerk_), 0);
    EXPECT_EQ(Call(NQEG_DATA_MAX_PERSON_ID), 0);
}
}  // namespace
