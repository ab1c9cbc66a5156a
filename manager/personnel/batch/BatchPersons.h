#pragma once
// Batch work on persons: the card text of a swiped card, the virtual numbers
// of a batch of new persons, the payloads of the batch change (command 37)
// and of the chunked delete (command 31).
//
// Stateless; any thread.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

inline constexpr int kCmdDeletePersons = 31;
inline constexpr int kCmdRecoverPersons = 32;
inline constexpr int kCmdSetPerson = 36;
inline constexpr int kCmdUpdatePersons = 37;
// Persons per delete command.
inline constexpr size_t kDeleteChunk = 1000;

// The card types of the batch dialogs, in combo order, with the value sent.
inline constexpr int kCardTypes[3] = {0, 1, 255};

// The card text of a typed number: card type 0 keeps the text; the other
// types write the number's low 32 bits as four bytes, low byte first, each
// as two upper-case hex digits (305419896 -> "78563412"). Empty for an empty
// text.
std::string CardTextFor(int cardType, const std::string& typed);

// The virtual numbers of rows new persons: from 1 upward, each the lowest
// number above the previous row's that no existing person has.
std::vector<uint32_t> AssignVirtualNumbers(size_t rows, const std::vector<uint32_t>& usedNumbers);

// One swiped card of the batch card dialog, as its row is sent.
struct BatchCardRow {
    uint32_t number = 0;   // person number (also its name, "%08d")
    std::string cardText;  // as CardTextFor made it; longer than 23 bytes is sent as none
    std::string userId;    // longer than 64 bytes is sent as none
    int cardType = 0;
    uint32_t virtualNumber = 0;
};
// The longest card text and user id a person record holds.
inline constexpr size_t kCardTextMaxBytes = 23;
inline constexpr size_t kUserIdMaxBytes = 64;
// The card text a row is sent with ("" when it does not fit: the row is skipped).
inline std::string SendableCardText(const BatchCardRow& row) {
    return row.cardText.size() > kCardTextMaxBytes ? std::string() : row.cardText;
}
// Command 36's "add" payload of a row: a new person named by its number,
// valid from today to 20991231, both doors, card not yet enabled.
std::string BatchCardPersonPayload(const BatchCardRow& row, uint32_t today);

// One switch of the batch change; a change not switched on sends its
// "unchanged" value (-1, or 0 for the validity).
struct BatchPersonChanges {
    bool enable = false, validity = false, group = false, schedule = false, cardType = false;
    int enableValue = 1;
    uint32_t validDate = 0;  // yyyymmdd
    uint32_t validTime = 0;  // hhmmss
    int groupId = 0, scheduleId = 0, cardTypeValue = 0;
    bool Any() const { return enable || validity || group || schedule || cardType; }
};
// "1,2,3": the person ids in order.
std::string UuidList(const std::vector<uint32_t>& ids);
std::string UpdatePersonsPayload(const std::vector<uint32_t>& ids, const BatchPersonChanges& changes);
// Takes up to kDeleteChunk ids from the front of queue and gives the payload
// of their delete command; empty when the queue is empty.
std::string NextDeleteChunk(std::deque<uint32_t>& queue);
