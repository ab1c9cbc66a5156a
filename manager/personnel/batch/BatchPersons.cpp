/*
 * Holds the window-free part of batch person work: it converts card numbers, hands out virtual
 * numbers and builds the JSON requests for changing, deleting and adding persons. Apart from
 * NextDeleteChunk, which consumes its queue, the functions leave their arguments untouched.
 */
#include "manager/personnel/batch/BatchPersons.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "common/json/ZBJson.h"

// Type 0 keeps the typed text. Other types take the number's low 32 bits and write its bytes in
// hex, lowest first: "305419896" is 0x12345678 and becomes "78563412". The eight digits and the
// terminator fill text exactly.
std::string CardTextFor(int cardType, const std::string& typed) {
    if (typed.empty() || cardType == 0) return typed;
    const uint32_t n = static_cast<uint32_t>(std::strtoull(typed.c_str(), nullptr, 10));
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF, n >> 24);
    return text;
}

// Gives each row the lowest number still free. With 1, 2 and 4 used, three rows get 3, 5 and 6;
// candidate only moves up, so the results do not repeat.
std::vector<uint32_t> AssignVirtualNumbers(size_t rows, const std::vector<uint32_t>& usedNumbers) {
    const std::unordered_set<uint32_t> used(usedNumbers.begin(), usedNumbers.end());
    std::vector<uint32_t> out;
    out.reserve(rows);
    uint32_t candidate = 1;
    for (size_t i = 0; i < rows; ++i) {
        while (used.count(candidate)) ++candidate;
        out.push_back(candidate++);
    }
    return out;
}

std::string UuidList(const std::vector<uint32_t>& ids) {
    std::string list;
    for (uint32_t id : ids) {
        if (!list.empty()) list += ',';
        list += std::to_string(id);
    }
    return list;
}

// Unticked items are sent as 0 for the date and time and as -1 for the rest, because 0 is a real
// value there, such as No for card_enable.
std::string UpdatePersonsPayload(const std::vector<uint32_t>& ids, const BatchPersonChanges& c) {
    ZBJson json;
    json.addString("uuid_list", UuidList(ids));
    json.addNumber("valid_date", c.validity ? static_cast<int>(c.validDate) : 0);
    json.addNumber("valid_time", c.validity ? static_cast<int>(c.validTime) : 0);
    json.addNumber("sch", c.schedule ? c.scheduleId : -1);
    json.addNumber("group", c.group ? c.groupId : -1);
    json.addNumber("card_type", c.cardType ? c.cardTypeValue : -1);
    json.addNumber("card_enable", c.enable ? c.enableValue : -1);
    return json.writeBuffer();
}

// Takes at most kDeleteChunk ids off the front of the queue, so repeated calls work through it in
// order. An empty string means nothing is left to send.
std::string NextDeleteChunk(std::deque<uint32_t>& queue) {
    if (queue.empty()) return {};
    std::vector<uint32_t> ids;
    while (!queue.empty() && ids.size() < kDeleteChunk) {
        ids.push_back(queue.front());
        queue.pop_front();
    }
    ZBJson json;
    json.addString("uuid_list", UuidList(ids));
    return json.writeBuffer();
}

std::string BatchCardPersonPayload(const BatchCardRow& row, uint32_t today) {
    char name[16];
    std::snprintf(name, sizeof name, "%08u", row.number);
    ZBJson d(true);
    // A user id over the limit is sent empty instead of being cut, since a shortened id would be a
    // different one.
    d.addString("userid", row.userId.size() > kUserIdMaxBytes ? "" : row.userId.c_str());
    d.addString("name", name);
    d.addString("authnum", "");
    d.addString("remark", "");
    d.addString("mobilephone", "");
    d.addString("sipnum", "");
    d.addString("cardpasswd", "");
    // The server reads the card number under this spelling only.
    d.addString("cardNum", SendableCardText(row).c_str());
    d.addNumber("gender", 2);
    d.addNumber("cardstartvaliddate", static_cast<int>(today));
    d.addNumber("cardendvaliddate", 20991231);
    d.addNumber("cardstartvalidtime", 0);
    d.addNumber("cardendvalidtime", 0);
    d.addNumber("id", static_cast<int>(row.number));
    d.addNumber("rightofdoor", 2);
    d.addNumber("schid", 0);
    d.addNumber("groupid", 0);
    d.addNumber("account", 0);
    d.addNumber("virtualnum", static_cast<int>(row.virtualNumber));
    d.addNumber("cardtype", row.cardType);
    d.addNumber("createdate", static_cast<int>(today));
    d.addNumber("cardenable", 0);
    d.addNumber("appdoorctrl", 0);
    d.addString("oper", "add");
    return d.writeBuffer();
}
