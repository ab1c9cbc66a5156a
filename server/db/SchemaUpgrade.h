#pragma once
// The start-up upgrade of SystemDataDb to the current layout. It runs in one
// transaction (all or nothing) and may run any number of times: a file at
// the current layout is left unchanged.
#include <cstdint>
#include <string>

#include "platform/base/wintypes.h"

class CAdoDatabase;

// target: the program's version (a<<24|b<<16|c<<8|d). stored, when given,
// receives the fdVersion read from tbVersion (0 for an empty or new table).
// TRUE when every step ran; FALSE rolls the whole run back.
BOOL UpgradeSchema(uint32_t targetVersion, uint32_t* storedVersion = nullptr);
BOOL UpgradeSchema(CAdoDatabase& db, uint32_t targetVersion, uint32_t* storedVersion = nullptr);

// The card-number form of card kind 1: a decimal number that fits 32 bits
// becomes its four bytes, lowest first, as upper-case hexadecimal
// ("305419896" -> "78563412"). Anything else gives false (kept as it is).
bool CardNumberToHex(const std::string& decimal, std::string* hex);
