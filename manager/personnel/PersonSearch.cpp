/*
 * Turns the search row's choice into a filter string with an exact flag, and afterwards tests
 * whether a listed person belongs under the chosen group. The functions work on their arguments
 * alone and share no state. KeepInGroupSearch settles the direct cases itself and leaves the climb
 * through the parent links to GroupLiesBelow.
 */
#include "manager/personnel/PersonSearch.h"

#include "platform/base/codepage.h"

namespace {

constexpr size_t kMaxSearchChars = 1023;

// The decimal value of the leading digits, kept in 32 bits as the box's
// conversion would, written back as decimal.
std::string LeadingValue(const std::wstring& text) {
    uint64_t v = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') break;
        v = v * 10 + static_cast<uint64_t>(c - L'0');
        // Clamping after each digit keeps the next v * 10 far from overflowing 64 bits;
        // "99999999999" ends as 4294967295.
        if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
    }
    return std::to_string(v);
}

std::string SearchText(const std::wstring& text) {
    return text.size() >= kMaxSearchChars ? std::string() : kdx::ToNarrow(text);
}

}  // namespace

PersonSearchRequest MakePersonSearch(int type, const std::wstring& text, uint32_t chosenGroup) {
    PersonSearchRequest r;
    r.type = type;
    switch (type) {
    case kSearchNumber:
        if (!text.empty()) {
            bool digits = true;
            for (wchar_t c : text) digits = digits && c >= L'0' && c <= L'9';
            // One non-digit anywhere makes a number search ask for 0, while the room search below
            // keeps the leading digits: "12a" gives "0" here and "12" there.
            r.filter = digits ? LeadingValue(text) : "0";
        }
        break;
    case kSearchName: r.filter = SearchText(text); break;
    case kSearchGroup:
        r.filter = std::to_string(chosenGroup);
        r.exact = 1;
        break;
    case kSearchRoom:
        if (!text.empty()) r.filter = LeadingValue(text);
        break;
    case kSearchCard:
        r.filter = SearchText(text);
        r.exact = 1;
        break;
    default: break;
    }
    return r;
}

bool GroupLiesBelow(uint32_t group, uint32_t ancestor, const PERSON_GROUP_UNIT* groups, int count) {
    // At most count steps: a longer walk can only be a cycle.
    for (int step = 0; step < count; ++step) {
        const PERSON_GROUP_UNIT* g = nullptr;
        for (int i = 0; i < count && !g; ++i)
            if (static_cast<uint32_t>(groups[i].id) == group) g = &groups[i];
        // A parent id of 0 marks a top group, so the climb ends there.
        if (!g || g->parentid == 0) return false;
        if (static_cast<uint32_t>(g->parentid) == ancestor) return true;
        group = static_cast<uint32_t>(g->parentid);
    }
    return false;
}

bool KeepInGroupSearch(const PERSONEL_UNIT& person, uint32_t chosenGroup, const PERSON_GROUP_UNIT* groups, int count) {
    if (chosenGroup == 0 || person.fdGroupID == chosenGroup) return true;
    return GroupLiesBelow(person.fdGroupID, chosenGroup, groups, count);
}
