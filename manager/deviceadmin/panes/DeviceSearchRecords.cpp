/*
 * Turns search answers into list rows and checked rows into the add request. A server reply is
 * parsed into the same NetParam records that a LAN answer gives, so one classification serves both
 * sources. The resulting kind is packed with the RTSP port into a single flags word, and
 * MakeSearchAddEntry takes that word apart again when a row is added, so packing and unpacking
 * must change together. The functions keep no state between calls.
 */
#include "manager/deviceadmin/panes/DeviceSearchRecords.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>

#include "common/json/ZBJson.h"
#include "platform/base/codepage.h"

namespace {

// A NUL-terminated text of at most width bytes.
std::string FieldText(const char* field, size_t width) { return std::string(field, strnlen(field, width)); }

// The field is cleared first and at most width - 1 bytes are copied, so it ends in a NUL even when
// the text is cut. A null text leaves it empty.
void CopyField(char* field, size_t width, const char* text) {
    std::memset(field, 0, width);
    if (text) std::strncpy(field, text, width - 1);
}

bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

}  // namespace

// The whole field is compared, so a longer word that only begins with the maker word does not
// match.
bool IsMakerRecord(const NetParam& record) {
    return FieldText(record.message, sizeof record.message) == kSearchMakerWord;
}

SearchRowKind ClassifySearchRecord(const NetParam& r) {
    const std::string type = FieldText(r.devType, sizeof r.devType);
    const std::string model = FieldText(r.model, sizeof r.model);
    SearchRowKind k;
    // A DVS type is settled before any model is looked at.
    if (Contains(type, "DVS")) {
        k.listed = true;
        k.protocolBits = r.channels;
        k.modelTag = 16;
        k.image = 0;
        return k;
    }
    // A record with none of these words goes back with listed still false and its bits and tag
    // zero.
    if (!Contains(type, "DOORCAM") && !Contains(type, "DOORDEV") && !Contains(model, "IPCAMERA") &&
        !Contains(model, "KDX5200") && !Contains(model, "KDX5100"))
        return k;
    k.listed = true;
    k.protocolBits = r.https == 1 ? 3 : 1;
    // The order of the tests matters: a DOORDEV type gets tag 16 whatever its model says. The
    // models tested further down are not named in the filter above, so they get here only through
    // a DOORCAM type or an IPCAMERA model text.
    if (Contains(model, "KDX5100") || Contains(type, "DOORDEV")) {
        k.modelTag = 16;
        k.image = 2;
    } else if (Contains(model, "KDX5120")) {
        k.modelTag = 80;
        k.image = 2;
    } else if (Contains(model, "KDX5220")) {
        k.modelTag = 64;
    } else if (Contains(model, "KDX5370")) {
        k.modelTag = 96;
    } else if (Contains(model, "KDX5350")) {
        k.modelTag = 112;
    } else if (Contains(model, "KDX5360")) {
        k.modelTag = 128;
    } else {
        // A model that matches no branch, KDX5200 among them, gets tag 32 and keeps image 0.
        k.modelTag = 32;
    }
    return k;
}

// Port 554 with tag 32 and https bits 3 gives 554 * 256 + 32 + 3 = 141859: the port above the low
// byte, the tag in the high half of that byte, the bits in the low half.
uint32_t SearchRowFlags(const NetParam& r, const SearchRowKind& kind) {
    return r.rtspPort * 256 + kind.modelTag + kind.protocolBits;
}

// Records are appended to out, which is not cleared first. An answer to command 4 without a usable
// list still returns true, so false means a null argument, broken JSON or another command.
bool ParseServerSearchReply(const char* reply, std::vector<NetParam>* out) {
    if (!reply || !out) return false;
    ZBJson top;
    if (!top.parse(reply) || top.getNumber("cmd", -1) != 4) return false;
    ZBJson data;
    // The data member is itself JSON held as text, hence the second parse.
    if (!data.parse(top.getString("data", ""))) return true;
    auto* list = dynamic_cast<ZBJsonArray*>(data.getArray("list"));
    if (!list) return true;
    const int size = list->getSize();
    // The limit counts the entries read, including those that are skipped.
    for (int i = 0; i < size && static_cast<size_t>(i) < kMaxSearchResults; ++i) {
        ZBJson* e = list->getItem(static_cast<unsigned>(i));
        if (!e) continue;
        NetParam r{};
        CopyField(r.message, sizeof r.message, e->getString("message", ""));
        unsigned mac[6] = {};
        // All six pairs must be read, otherwise the MAC stays all zero instead of half filled.
        if (std::sscanf(e->getString("mac_value", ""), "%02X:%02X:%02X:%02X:%02X:%02X", &mac[0], &mac[1], &mac[2],
                        &mac[3], &mac[4], &mac[5]) == 6)
            for (int b = 0; b < 6; ++b) r.mac[b] = static_cast<uint8_t>(mac[b]);
        CopyField(r.model, sizeof r.model, e->getString("devmodel", ""));
        CopyField(r.ip, sizeof r.ip, e->getString("ip_value", ""));
        CopyField(r.name, sizeof r.name, e->getString("dev_name", ""));
        CopyField(r.devType, sizeof r.devType, e->getString("dev_type", ""));
        CopyField(r.netmask, sizeof r.netmask, e->getString("netmask_value", ""));
        CopyField(reinterpret_cast<char*>(r.unused2), sizeof r.unused2, e->getString("reserve", ""));
        CopyField(r.version, sizeof r.version, e->getString("version", ""));
        // The record keeps its numbers in host order, like a LAN reply (NetParam.h).
        r.rtspPort = static_cast<uint32_t>(e->getNumber("rtsp_port", 554));
        r.webPort = static_cast<uint32_t>(e->getNumber("web_port", 443));
        r.msgType = static_cast<uint8_t>(e->getNumber("msg_type", 0));
        r.channels = static_cast<uint8_t>(e->getNumber("channel", 0));
        r.https = static_cast<uint8_t>(e->getNumber("https", 0));
        if (IsMakerRecord(r)) out->push_back(r);
    }
    return true;
}

// The last 8 characters are the final three pairs of the MAC: the name "Gate" and a MAC ending in
// 22:AA:BB:CC give "Gate_AA-BB-CC". A shorter MAC text is used whole.
std::wstring SearchDeviceName(const std::wstring& name, const std::wstring& ip, const std::wstring& mac) {
    std::wstring tail = mac.size() > 8 ? mac.substr(mac.size() - 8) : mac;
    for (auto& c : tail)
        if (c == L':') c = L'-';
    return (name.empty() ? ip : name) + L"_" + tail;
}

SearchAddEntry MakeSearchAddEntry(uint32_t flags, const std::wstring& name, const std::wstring& ip,
                                  const std::wstring& webPort, const std::wstring& mac, const std::wstring& user,
                                  const std::wstring& password) {
    SearchAddEntry e;
    // Flags 141859 give tag 32, so the type is 2 * 256 + 3 = 515; the low half is 3, so https is
    // 1, and 141859 / 256 restores port 554.
    const uint32_t modelTag = flags & 0xF0;
    e.type = (modelTag / 16) * 256 + 3;
    e.https = (flags & 0xF) == 3 ? 1 : 0;
    e.rtspPort = flags / 256 ? flags / 256 : 554;
    // A text without a leading number gives port 0.
    e.webPort = static_cast<uint32_t>(std::wcstoul(webPort.c_str(), nullptr, 10));
    e.addr = ip;
    e.name = SearchDeviceName(name, ip, mac);
    // One login serves both the RTSP and the web side of the station.
    e.user = e.webUser = user;
    e.password = e.webPassword = password;
    return e;
}

std::string BuildAddDevicesRequest(const std::vector<SearchAddEntry>& entries) {
    ZBJson root;
    IJson* list = root.addArray("list");
    auto* array = dynamic_cast<ZBJsonArray*>(list);
    for (const SearchAddEntry& e : entries) {
        ZBJson* item = array->addItem();
        std::string name = kdx::ToNarrow(e.name), addr = kdx::ToNarrow(e.addr);
        // The limits count narrow bytes, not wide characters, so they are applied after the
        // conversion.
        if (name.size() > 127) name.resize(127);
        if (addr.size() > 254) addr.resize(254);
        item->addString("name", name);
        item->addNumber("type", static_cast<int>(e.type));
        item->addString("addr", addr);
        item->addString("rtsp_user", kdx::ToNarrow(e.user));
        item->addString("rtsp_password", kdx::ToNarrow(e.password));
        item->addString("web_user", kdx::ToNarrow(e.webUser));
        item->addString("web_password", kdx::ToNarrow(e.webPassword));
        item->addString("doorpinpassword", "");
        item->addString("doorpinpassword2", "");
        item->addNumber("rtspport", static_cast<int>(e.rtspPort));
        item->addNumber("webport", static_cast<int>(e.webPort));
        item->addNumber("https", e.https);
    }
    char* text = root.writeBuffer();
    // A null text becomes an empty string, because std::string must not be built from a null
    // pointer.
    std::string out = text ? text : "";
    return out;
}
