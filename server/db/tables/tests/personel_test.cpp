// The personnel table as whole records, and the personnel commands 31, 36,
// 37 and 38.
//
// Sections: fixture / table operations / commands 36, 37 and 31 / command 38.
#include <cstring>

#include "common/json/ZBJson.h"
#include "server/db/tables/Personel.h"
#include "server/db/tables/tests/TestDb.h"
#include "server/protocol/TableJson.h"

// Wraps the table calls around `sys`, the database the fixture inherits, so a test can write
// records, read them back whole or one raw column at a time, and send commands as JSON text. Most
// checks in these helpers are EXPECT, which records a failure and lets the calling test run on;
// Bulk's ASSERT leaves Bulk alone, not the test.
class PersonelTableTest : public TablesTest {
protected:
    static PERSONEL_UNIT Person(uint32_t id, const char* card, const char* user) {
        PERSONEL_UNIT p;
        // Fields a test leaves unset must be zero, because later checks read them back as 0 or "".
        // Clearing by bytes needs PERSONEL_UNIT to stay plain data with no members such as
        // std::string.
        std::memset(&p, 0, sizeof p);
        p.ID = id;
        std::strcpy(p.CardNum, card);
        std::strcpy(p.fdUserName, user);
        std::strcpy(p.PersonName, "张三");
        return p;
    }
    // Tests index the result by position, so they depend on the row order. They insert with rising
    // ids, which makes insertion order and id order the same.
    std::vector<PERSONEL_UNIT> All() {
        std::vector<PERSONEL_UNIT> v;
        EXPECT_TRUE(LoadAllPersonel(sys, v));
        return v;
    }
    // Reads the stored text directly, past the record loading, so packed columns can be compared
    // as they are. The id is a bound parameter, but a column name cannot be one and is pasted into
    // the SQL: pass literals.
    std::string Column(uint32_t id, const char* col) {
        RecordSet rs;
        EXPECT_TRUE(
            DbQuery(sys, rs, std::string("SELECT [") + col + "] FROM [tbPersonel] WHERE ID=?", {FieldValue(id)}));
        rs.MoveFirst();
        // Keeps a missing row apart from a row whose column is empty.
        return rs.IsEOF() ? "<none>" : rs.Field(0).AsText();
    }
    int Cmd(int (*fn)(ZBJson&, CAdoDatabase&), const std::string& json) {
        ZBJson d(false);
        EXPECT_TRUE(d.parse(json.c_str())) << json;
        return fn(d, sys);
    }
    // Runs command 38 and returns the reply.
    std::string Query(const std::string& json, int* result = nullptr) {
        // `d` is parsed from text and built with false; `reply`, which the query writes into, is
        // built with true.
        ZBJson d(false), reply(true);
        EXPECT_TRUE(d.parse(json.c_str()));
        int r = QueryPersonelJson(sys, d, reply);
        if (result) *result = r;
        return reply.writeBuffer();
    }
    // Rows get the ids 1 to n, so the row at index i has id i + 1, which the paging checks use.
    // `groupExpr` is SQL text placed in the statement, not a bound value.
    void Bulk(int n, const char* groupExpr = "0") {
        // One transaction spans the loop, which spares a commit per row; a failed insert returns
        // before Commit.
        kdx::db::Transaction tx(sys.connection());
        for (int i = 1; i <= n; ++i)
            ASSERT_TRUE(DbExecute(sys,
                                  std::string("INSERT INTO [tbPersonel] ([ID],[PersonName],[fdGroupID]) "
                                              "VALUES (?, ?, ") +
                                      groupExpr + ")",
                                  {FieldValue(i), FieldValue("p" + std::to_string(i))}));
        tx.Commit();
    }
};

TEST_F(PersonelTableTest, EmptyTableLoadsAndHighestIds) {
    uint32_t count = 0;
    // A null buffer with room 0 only asks for the number of rows.
    EXPECT_TRUE(LoadAllPersonel(sys, nullptr, 0, &count));
    EXPECT_EQ(count, 0u);
    uint32_t id = 0;
    EXPECT_TRUE(GetMaxPersonelId(&id, sys));
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(GetMaxTableId(L"tbPersonel", L"ID", sys), 0);
    // The name would close the bracket quoting and add a second statement. It gives -1, as a table
    // that does not exist does, while an empty table gives 0.
    EXPECT_EQ(GetMaxTableId(L"tbPersonel];DROP TABLE tbUser;--", L"ID", sys), -1);
    EXPECT_EQ(GetMaxTableId(L"noSuchTable", L"ID", sys), -1);
}

TEST_F(PersonelTableTest, RecordsRoundTripAndFillsKeepToTheirRoom) {
    PERSONEL_UNIT p = Person(7, "12'34", "u7");
    p.account = 12;
    p.card_start_valid_time = 93000;
    p.card_end_valid_time = 235959;
    p.CardStartValidDate = 20240101;
    p.Sex = 1;
    p.fdDoorRight = 2;
    std::strcpy(p.TelPhone, "c0a80114:13c6");
    std::strcpy(p.imei, "never stored");
    ASSERT_TRUE(InsertPersonel(sys, p));
    // Differs from record 7 by one trailing character in the card and by letter case in the user
    // name, so the deletes below show whether they match exactly.
    ASSERT_TRUE(InsertPersonel(sys, Person(9, "12'34x", "U7")));
    EXPECT_FALSE(InsertPersonel(sys, Person(9, "dup", "dup"))) << "ids are unique";
    // The account and the two times share this one column, as account;start;end.
    EXPECT_EQ(Column(7, "Department"), "12;93000;235959");

    PERSONEL_UNIT room[2];
    std::memset(room, 0, sizeof room);
    uint32_t count = 0;
    ASSERT_TRUE(LoadAllPersonel(sys, nullptr, 0, &count));
    EXPECT_EQ(count, 2u);
    ASSERT_TRUE(InsertPersonel(sys, Person(11, "", "u11")));  // arrives between count and fill
    // Reset so that the 2 checked below must come from the fill and not from the earlier count.
    count = 0;
    // Running out of room returns false, yet the rows that fit are complete and `count` tells how
    // many there are.
    EXPECT_FALSE(LoadAllPersonel(sys, room, 2, &count)) << "no room for the third row";
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(room[0].CardNum, "12'34");
    EXPECT_STREQ(room[0].PersonName, "张三");
    EXPECT_EQ(room[0].account, 12u);
    EXPECT_EQ(room[0].card_end_valid_time, 235959u);
    EXPECT_EQ(room[0].fdDoorRight, 2);
    // The insert was given an imei, but no value comes back for it.
    EXPECT_STREQ(room[0].imei, "");
    uint32_t maxId = 0;
    EXPECT_TRUE(GetMaxPersonelId(&maxId, sys));
    EXPECT_EQ(maxId, 11u);

    // Department "7" and a name whose UTF-8 needs 65 bytes.
    ASSERT_TRUE(DbExecute(sys, "UPDATE [tbPersonel] SET [Department]='7', [PersonName]=? WHERE ID=9",
                          {FieldValue(std::string(21, 'x') + "名名名名名名名名名名名名名名名")}));
    auto all = All();
    ASSERT_EQ(all.size(), 3u);
    // Index 1 is row 9, between 7 and 11. A Department with a single number sets the account and
    // leaves both times 0.
    EXPECT_EQ(all[1].account, 7u);
    EXPECT_EQ(all[1].card_start_valid_time, 0u);
    // A stored name too long for the record's field is emptied, not cut, and the row still loads.
    EXPECT_STREQ(all[1].PersonName, "") << "66 bytes do not fit";

    // Exact deletes: the quote is data, the letter case counts.
    ASSERT_TRUE(DeletePersonelByCardNum(sys, L"12'34"));
    // Row 7 already went with its card number, so this matches nothing and still succeeds. Row 9
    // has "U7" and must survive.
    ASSERT_TRUE(DeletePersonelByUserName(sys, L"u7"));
    all = All();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_STREQ(all[0].CardNum, "12'34x");
    EXPECT_TRUE(DeletePersonelByUserName(sys, L"nobody"));
}

TEST_F(PersonelTableTest, UpdateWritesCardToDeviceAndKeepsItsFourColumns) {
    PERSONEL_UNIT p = Person(5, "1", "u5");
    std::strcpy(p.fdAddCardTime, "2024-01-01");
    p.fdGroupID = 3;
    p.fdSchID = 4;
    ASSERT_TRUE(InsertPersonel(sys, p));
    // From here the record differs from its row. The checks after the update show which changes
    // reach the table: the card number does, while fdGroupID, fdSchID and fdAddCardTime keep their
    // inserted values.
    p.fdGroupID = 0;
    p.fdSchID = 0;
    p.fdDoorRight = 2;
    std::strcpy(p.fdAddCardTime, "changed");
    std::strcpy(p.CardNum, "99");
    ASSERT_TRUE(UpdatePersonel(p, sys));
    // Built from the record passed in, not from the row: the zero fdGroupID and fdSchID each
    // become U+00FF, around fdDoorRight 2 as U+0002. The row itself still holds 3 and 4.
    EXPECT_EQ(kdx::Utf8ToWide(Column(5, "CardToDevice")), std::wstring(L"\u00FF\u0002\u00FF"));
    EXPECT_EQ(Column(5, "fdAddCardTime"), "2024-01-01");
    EXPECT_EQ(Column(5, "fdGroupID"), "3");
    EXPECT_EQ(Column(5, "fdSchID"), "4");
    EXPECT_EQ(Column(5, "CardNum"), "99");
    // 65536 is not 0, but its low 16 bits are, and the text then has size 2 instead of 3.
    p.fdGroupID = 65536;
    EXPECT_EQ(kdx::tables::CardToDeviceText(p).size(), 2u);
    EXPECT_TRUE(UpdatePersonel(Person(404, "x", "x"), sys)) << "no row is not a failure";
}

TEST_F(PersonelTableTest, SetPersonCommand) {
    EXPECT_EQ(Cmd(AddOrModifyPersonelJson, R"({"oper":"add","id":3,"userid":"u3","add_card_time":"t1","cardNum":"C'3",)"
                                           R"("remark":")" +
                                               std::string(127, 'r') + R"(","account":5,"cardendvalidtime":235959})"),
              1);
    EXPECT_EQ(Column(3, "PersonName"), "") << "a missing name stores empty";
    EXPECT_EQ(Column(3, "Remark"), std::string(127, 'r'));
    // The start time was not sent and is stored as 0 between the two values that were.
    EXPECT_EQ(Column(3, "Department"), "5;0;235959");
    EXPECT_EQ(Column(3, "CardNum"), "C'3");
    EXPECT_EQ(Cmd(AddOrModifyPersonelJson, R"({"oper":"add","id":3})"), 0) << "the id exists";
    // Id 4 is free, so only the capital letter in "Add" can make this fail.
    EXPECT_EQ(Cmd(AddOrModifyPersonelJson, R"({"oper":"Add","id":4})"), 0);
    EXPECT_EQ(Cmd(AddOrModifyPersonelJson, R"({"oper":"modify","id":3,"name":"李四","add_card_time":"t2","remark":")" +
                                               std::string(128, 'r') + "\"}"),
              1);
    EXPECT_EQ(Column(3, "Remark"), "") << "128 characters store empty";
    // The modify sent "t2", but the time set by the add stays.
    EXPECT_EQ(Column(3, "fdAddCardTime"), "t1");
    EXPECT_EQ(Column(3, "PersonName"), "李四");
    // A name longer than 129 bytes is cut on a character boundary.
    std::string longName;
    for (int i = 0; i < 50; ++i) longName += "名";
    Cmd(AddOrModifyPersonelJson, R"({"oper":"modify","id":3,"name":")" + longName + "\"}");
    // The 50 characters take 3 bytes each, 150 in all; 129 bytes hold exactly 43 of them. Unlike
    // the remark, a long name is shortened and not emptied.
    EXPECT_EQ(Column(3, "PersonName"), longName.substr(0, 129));
}

TEST_F(PersonelTableTest, UpdateFieldsAndDeleteCommands) {
    for (uint32_t id : {5u, 6u, 7u}) {
        PERSONEL_UNIT p = Person(id, "", "");
        p.account = 9;
        p.card_start_valid_time = 80000;
        p.card_end_valid_time = 170000;
        ASSERT_TRUE(InsertPersonel(sys, p));
    }
    // Blanks around the ids are accepted, and 404, which has no row, does not keep 5 and 6 from
    // being updated.
    Cmd(UpdatePersonelFieldsJson, R"({"uuid_list":" 5, 6 ,404","valid_date":20251231})");
    EXPECT_EQ(Column(5, "CardEndValidDate"), "20251231");
    // A valid_date sent without an end time resets the end time to 0, while the account and the
    // start time inside the same column are kept.
    EXPECT_EQ(Column(6, "Department"), "9;80000;0");
    EXPECT_EQ(Column(7, "Department"), "9;80000;170000");
    Cmd(UpdatePersonelFieldsJson, R"({"uuid_list":"7","group":4,"sch":2,"card_enable":0,"card_type":1})");
    EXPECT_EQ(Column(7, "fdGroupID"), "4");
    EXPECT_EQ(Column(7, "fdSchID"), "2");
    EXPECT_EQ(Column(7, "CardType"), "1");
    Cmd(UpdatePersonelFieldsJson, R"({"uuid_list":"7"})");
    EXPECT_EQ(Column(7, "fdGroupID"), "4") << "nothing given, nothing changed";

    auto del = [&](const char* list) {
        ZBJson d(false);
        d.parse((std::string("{\"uuid_list\":\"") + list + "\"}").c_str());
        return DeletePersonelByUuidList(d, sys);
    };
    // One bad entry refuses the whole list: row 5 is still there in the count below.
    EXPECT_FALSE(del("5,x"));
    EXPECT_FALSE(del(""));
    EXPECT_EQ(All().size(), 3u);
    EXPECT_TRUE(del("5, 6"));
    ASSERT_EQ(All().size(), 1u);
    EXPECT_EQ(All()[0].ID, 7u);
}

TEST_F(PersonelTableTest, QueryPagesAndFilters) {
    int r = 0;
    // An empty table is a success with an empty reply; the unknown type 7 further down gives the
    // same reply with result 0.
    EXPECT_EQ(Query(R"({"type":8})", &r), "{}");
    EXPECT_EQ(r, 1);
    Bulk(2500);
    struct Page {
        int begin;
        int endIndex;
        int isEnd;
        size_t items;
    };
    // A full page ends at begin + limit - 1, so 0 + 1000 - 1 = 999. A short one ends at begin plus
    // its items, 2000 + 500 = 2500, and sets is_end; the empty pages therefore repeat their begin.
    for (const Page& p : {Page{0, 999, 0, 1000}, Page{1000, 1999, 0, 1000}, Page{2000, 2500, 1, 500},
                          Page{2500, 2500, 1, 0}, Page{9000, 9000, 1, 0}}) {
        ZBJson reply(false), data(false);
        ASSERT_TRUE(reply.parse(
            Query("{\"type\":8,\"size_limit\":1000,\"begin_index\":" + std::to_string(p.begin) + "}").c_str()));
        // The default -9 is expected by no page, so a missing key fails the check.
        EXPECT_EQ(reply.getNumber("end_index", -9), p.endIndex) << p.begin;
        EXPECT_EQ(reply.getNumber("is_end", -9), p.isEnd) << p.begin;
        // `data` is a JSON document carried as a string inside the reply, so it takes a second
        // parse.
        ASSERT_TRUE(data.parse(reply.getString("data", "")));
        auto* list = static_cast<ZBJsonArray*>(data.getArray("list"));
        ASSERT_TRUE(list);
        EXPECT_EQ(size_t(list->getSize()), p.items) << p.begin;
        if (p.items) {
            EXPECT_EQ(list->getItem(0)->getNumber("id", 0), p.begin + 1);
        }
    }
    // Defaults: type 8, begin 1 (the second row), one item.
    ZBJson def(false), defData(false);
    ASSERT_TRUE(def.parse(Query("{}").c_str()));
    ASSERT_TRUE(defData.parse(def.getString("data", "")));
    auto* l = static_cast<ZBJsonArray*>(defData.getArray("list"));
    ASSERT_EQ(l->getSize(), 1);
    EXPECT_EQ(l->getItem(0)->getNumber("id", 0), 2);
    EXPECT_EQ(def.getNumber("end_index", 0), 1);

    EXPECT_EQ(Query(R"({"type":7})", &r), "{}");
    EXPECT_EQ(r, 0);
    // 65544 is 65536 + 8, so it acts as type 8. Position 1 means that the key directly follows the
    // opening brace.
    EXPECT_EQ(Query(R"({"type":65544,"begin_index":0,"size_limit":1})", &r).find("\"end_index\":0"), 1u)
        << "only the low 16 bits of the type count";
    EXPECT_EQ(Query("{\"type\":1,\"filter\":\"" + std::string(1200, 'a') + "\"}", &r), "{}");
    EXPECT_EQ(r, 0) << "an over-long filter fails like a query";
}

TEST_F(PersonelTableTest, QueryConditions) {
    PERSONEL_UNIT a = Person(1, "AB12", "usr"), b = Person(2, "ab12", "USR"), c = Person(3, "", "x");
    std::strcpy(a.PersonName, "Dan O'Brien");
    a.fdGroupID = 5;
    b.fdGroupID = 0xFFFFFFFF;
    c.RoomNum = 301;
    std::strcpy(c.TelPhone, "c0a80114:13c6");
    for (auto* p : {&a, &b, &c}) ASSERT_TRUE(InsertPersonel(sys, *p));

    // Returns the matching ids in reply order, or an empty list when the reply has no readable
    // data.
    auto ids = [&](const std::string& json) {
        ZBJson reply(false), data(false);
        EXPECT_TRUE(reply.parse(Query(json).c_str()));
        std::vector<int> out;
        if (!data.parse(reply.getString("data", "[]"))) return out;
        auto* list = static_cast<ZBJsonArray*>(data.getArray("list"));
        for (int i = 0; list && i < list->getSize(); ++i) out.push_back(list->getItem(unsigned(i))->getNumber("id", 0));
        return out;
    };
    // A size_limit of 0 lifts the limit; left out, it would return a single item. begin_index 0 is
    // needed because the default starts at the second row.
    const std::string page = R"("begin_index":0,"size_limit":0)";
    struct Case {
        std::string json;
        std::vector<int> ids;
    };
    // Filter "0" is special: type 0 then returns every row, and type 2 returns row 1 with group 5
    // but neither group 0 nor 0xFFFFFFFF. Card numbers match whole and by letter case, unless
    // exact is 0: then "B1" is found inside both "AB12" and "ab12".
    const Case cases[] = {
        {R"({"type":0,"filter":"0",)" + page + "}", {1, 2, 3}},
        {R"({"type":0,"filter":"2",)" + page + "}", {2}},
        {R"({"type":1,"filter":"O'Brien",)" + page + "}", {1}},
        {R"({"type":2,"filter":"0",)" + page + "}", {1}},
        {R"({"type":2,"filter":"5",)" + page + "}", {1}},
        {R"({"type":3,"filter":"301",)" + page + "}", {3}},
        {R"({"type":4,"filter":"AB12",)" + page + "}", {1}},
        {R"({"type":4,"filter":"B1","exact":0,)" + page + "}", {1, 2}},
        {R"({"type":5,"filter":"c0a80114:13c6",)" + page + "}", {3}},
        {R"({"type":6,"filter":"USR",)" + page + "}", {2}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(c.json), c.ids) << c.json;

    ZBJson reply(false), data(false);
    ASSERT_TRUE(reply.parse(Query(R"({"type":0,"filter":"1","begin_index":0})").c_str()));
    ASSERT_TRUE(data.parse(reply.getString("data", "")));
    ZBJson* item = static_cast<ZBJsonArray*>(data.getArray("list"))->getItem(0);
    EXPECT_STREQ(item->getString("name", ""), "Dan O'Brien");
    EXPECT_STREQ(item->getString("card_num", ""), "AB12");
    // The default -1 tells an account of 0 that was sent from one that is missing.
    EXPECT_EQ(item->getNumber("account", -1), 0);
    EXPECT_EQ(item->getNumber("card_start_valid_time", -1), 0) << "\"0;0;0\" has three parts";
}
