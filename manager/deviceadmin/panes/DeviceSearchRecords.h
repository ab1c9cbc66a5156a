#pragma once
// The device search pane's records: which LAN or server search answers are
// listed and how, the server's search results turned into the same NetParam
// records a LAN reply gives, and the entries of the add request.
#include <cstdint>
#include <string>
#include <vector>

#include "common/records/NetParam.h"

// At most this many entries of a server search reply are read.
inline constexpr size_t kMaxSearchResults = 1024;

// The record's maker word is exactly "velmoracine" (case-sensitive).
bool IsMakerRecord(const NetParam& record);

// How an answer becomes a list row.
struct SearchRowKind {
    bool listed = false;
    uint32_t protocolBits = 0;  // 1 http, 3 https; the channel byte for a DVS
    uint32_t modelTag = 0;      // model code x 16
    int image = 0;
};
SearchRowKind ClassifySearchRecord(const NetParam& record);
// The row's flags word: RTSP port x 256 + model tag + protocol bits.
uint32_t SearchRowFlags(const NetParam& record, const SearchRowKind& kind);

// The "list" entries of a CMD_GET_SEARCH_RESULTS reply ("data" text of the
// reply object), as records; entries of another maker are skipped. False
// when the reply is not JSON or not an answer to command 4.
bool ParseServerSearchReply(const char* reply, std::vector<NetParam>* out);

// One checked row of the list, turned into a device of the add request.
struct SearchAddEntry {
    std::wstring name;  // the row's name, or its IP when empty, + "_" + the MAC's tail
    uint32_t type = 0;
    std::wstring addr;
    uint32_t rtspPort = 554;
    uint32_t webPort = 0;
    int https = 0;
    std::wstring user, password, webUser, webPassword;
};
// name: column 3, ip: column 4, mac: column 7 of the row.
std::wstring SearchDeviceName(const std::wstring& name, const std::wstring& ip, const std::wstring& mac);
SearchAddEntry MakeSearchAddEntry(uint32_t flags, const std::wstring& name, const std::wstring& ip,
                                  const std::wstring& webPort, const std::wstring& mac, const std::wstring& user,
                                  const std::wstring& password);
// The CMD_ADD_DEVICES request {"list": [...]}.
std::string BuildAddDevicesRequest(const std::vector<SearchAddEntry>& entries);
