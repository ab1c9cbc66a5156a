#pragma once
// The card records of a text-protocol station as the server reads and
// uploads them: the 212-byte record of the "GET_CARD" list into a person
// record or a JSON item, and a person as one line of the user upload (CSV).
// Pure functions.
#include <cstdint>
#include <string>

#include "common/records/PersonelUnit.h"

class ZBJson;

inline constexpr size_t kStationCardRecord = 212;

// The station's card number field: 8 hexadecimal digits, least significant
// byte first, becomes the number as 10 decimal digits ("78563412" ->
// "0305419896"); any other text is kept as it is.
std::string StationCardNumber(const char* field, size_t size);

// The fields the server reads, into person (the other fields stay). False,
// with the field's name in *refused, when a text does not fit its person
// field: the card is refused, never stored cut or empty.
bool DecodeStationCard(const uint8_t record[kStationCardRecord], PERSONEL_UNIT* person, std::string* refused);

// One item of a card page, members in the order of the list reply.
void AddCardItem(ZBJson* item, const PERSONEL_UNIT& card);

// The user upload's header and one person's line, each ended by CR LF. A
// text holding a comma, a quote or a line break is quoted (quotes doubled).
extern const char kUserUploadHeader[];
std::string UserUploadLine(const PERSONEL_UNIT& person);
