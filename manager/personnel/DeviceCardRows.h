#pragma once
// The device card list's reading of the server's replies: a station's card
// schedules (command 21), card groups (19) and one page of its cards (39),
// and the cells of a card row. Free of windows so the rules can be checked
// on their own. Every text read from a reply is bounded.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "manager/shell/PersonelInfo.h"

inline constexpr size_t kMaxDeviceCardRows = 10000;

// Element 0 is `none`, then the names of the slots "schedule_0" to
// "schedule_9" that hold "name@...": the first ","-part cut at "@" into
// exactly two parts. A reply that does not parse gives only `none`.
std::vector<std::wstring> ParseCardSchedules(const std::string& reply, const std::wstring& none);
// 0 -> `none`, then "groupid" -> "groupname" of the "list" in the reply's
// "data" text; the first name of an id stays.
std::map<uint32_t, std::wstring> ParseCardGroups(const std::string& reply, const std::wstring& none);
// Appends the persons of one page (the "list" in the reply's "data" text)
// while out holds fewer than limit; answers how many it appended (0: the
// page was empty or did not parse, which ends a listing).
size_t AppendCardPage(const std::string& reply, std::vector<std::unique_ptr<PERSONEL_INFO>>& out, size_t limit);

struct CardCellWords {
    std::wstring gender[3];
    std::wstring yes, no;
};
inline constexpr int kDeviceCardColumns = 11;
// The eleven cells of row `index` (0-based; the first cell counts from 1).
std::vector<std::wstring> DeviceCardCells(size_t index, const PERSONEL_INFO& p,
                                          const std::map<uint32_t, std::wstring>& groups,
                                          const std::vector<std::wstring>& schedules, const CardCellWords& words);
