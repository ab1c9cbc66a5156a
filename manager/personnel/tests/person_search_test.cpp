// The search row's requests and the group search's filter.
#include <gtest/gtest.h>

#include <cstring>

#include "manager/personnel/PersonSearch.h"

namespace {

TEST(PersonSearch, RequestsByType) {
    struct Case {
        int type;
        std::wstring text;
        uint32_t group;
        const char* filter;
        int exact;
    };
    // Group and card searches are exact, the others are not. A number with a letter anywhere gives
    // 0, but a room keeps its leading digits: 305b gives 305, b305 gives 0. A group search ignores
    // the text and sends the group's id.
    const Case cases[] = {
        {kSearchNumber, L"", 0, "", 0},
        {kSearchNumber, L"0042", 0, "42", 0},
        {kSearchNumber, L"12a", 0, "0", 0},  // letters: every person
        {kSearchName, L"Ann", 0, "Ann", 0},
        {kSearchName, L"", 0, "", 0},
        {kSearchName, std::wstring(1023, L'x'), 0, "", 0},
        {kSearchGroup, L"ignored", 7, "7", 1},
        {kSearchGroup, L"", 0, "0", 1},
        {kSearchRoom, L"", 0, "", 0},
        {kSearchRoom, L"305b", 0, "305", 0},
        {kSearchRoom, L"b305", 0, "0", 0},
        {kSearchCard, L"00ABC", 0, "00ABC", 1},
    };
    for (const Case& c : cases) {
        const PersonSearchRequest r = MakePersonSearch(c.type, c.text, c.group);
        EXPECT_EQ(r.filter, c.filter) << c.type << " " << c.text.size();
        EXPECT_EQ(r.exact, c.exact) << c.type;
        EXPECT_EQ(r.type, c.type);
    }
    // 1022 characters is the longest name sent; the row above with 1023 gives an empty filter.
    EXPECT_EQ(MakePersonSearch(kSearchName, std::wstring(1022, L'x'), 0).filter.size(), 1022u);
}

TEST(PersonSearch, GroupSearchKeepsSubGroupsAndSurvivesCycles) {
    // 1 <- 2 <- 3 ; 4 on its own; 5 <-> 6 a cycle
    PERSON_GROUP_UNIT g[6]{};
    // Each pair is a group's id and its parent's id, with 0 for no parent.
    const int links[6][2] = {{1, 0}, {2, 1}, {3, 2}, {4, 0}, {5, 6}, {6, 5}};
    for (int i = 0; i < 6; ++i) {
        g[i].id = links[i][0];
        g[i].parentid = links[i][1];
    }
    PERSONEL_UNIT p;
    std::memset(&p, 0, sizeof p);
    struct Case {
        uint32_t personGroup, chosen;
        bool kept;
    };
    // A person is kept if the chosen group is theirs or lies above it: 3 leads to 2, then 1.
    // Person group 5 with 1 chosen circles through 6 and must still end, with false. Choosing 0
    // keeps everyone, even in the unlisted group 7.
    for (const Case c : {Case{3, 1, true}, Case{2, 1, true}, Case{1, 1, true}, Case{4, 1, false}, Case{9, 1, false},
                         Case{1, 3, false}, Case{5, 1, false}, Case{6, 5, true}, Case{7, 0, true}}) {
        p.fdGroupID = c.personGroup;
        EXPECT_EQ(KeepInGroupSearch(p, c.chosen, g, 6), c.kept) << c.personGroup << " in " << c.chosen;
    }
}

}  // namespace
