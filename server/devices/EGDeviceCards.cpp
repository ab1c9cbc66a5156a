// Cards of a text-protocol station: the "GET_CARD" list on port 8082, single
// persons through the device-link library, the user upload and the card
// deletion through the web interface, and the import of the station's card
// holders into the person table.
//
// Sections: the card list / persons, deletion, upload / import
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <vector>

#include "common/crypto/codec.h"
#include "common/json/ZBJson.h"
#include "egserver/device/CardWire.h"
#include "egserver/device/NQEGDeviceApi.h"
#include "egserver/device/StationLink.h"
#include "server/db/tables/Personel.h"
#include "server/devices/DeviceSupport.h"
#include "server/devices/DoorConfig.h"
#include "server/devices/EGDevice.h"
#include "server/devices/StationCards.h"
#include "server/devices/StationWeb.h"

namespace {
constexpr uint32_t kMaxStationCards = 100000;  // a longer list is a broken reply
// Ten pages of 1000 cap a full load at 10000 cards, which is also the buffer size a caller of
// LoadDeviceCards must provide.
constexpr int kLoadPages = 10;
constexpr uint32_t kLoadPageSize = 1000;
}  // namespace

// ---- the card list ----------------------------------------------------------------------

int EGDevice::GetCardsPage(ZBJson* request, ZBJson* reply, PERSONEL_UNIT* records, uint32_t page, uint32_t pageSize) {
    // A request overrides the page arguments, with page 1 and 1000 cards as defaults;
    // LoadDeviceCards passes no request and sets them directly.
    if (request) {
        page = static_cast<uint32_t>(request->getNumber("page", 1));
        pageSize = static_cast<uint32_t>(request->getNumber("pageSize", 1000));
    }
    // JSON output needs both objects. Otherwise cards go to records, and without records either
    // they are only decoded and counted.
    const bool json = request && reply;
    const uint32_t id = GetID();
    std::string host, user, password;
    if (!StationText(GetHost(), kHostChars, &host, "address", id) ||
        !StationText(GetWebUser(), kUserChars, &user, "web user", id) ||
        !StationText(GetWebPassword(), kPasswordChars, &password, "web password", id))
        return -1;
    kdx::device::StationLink link;
    if (link.Open(host.c_str(), kStationCardPort, 5000, 5000, 5000) != 1) return -1;
    // A failed login exchange returns 0, the same as a page without cards, while a connection that
    // does not open or breaks off after the login returns -1.
    if (!link.SendText(kdx::mctp::LoginBlock(kdx::mctp::Service::GetCard, user.c_str(), password.c_str(), 1))) return 0;
    kdx::mctp::ReplyReader loginReply;
    if (link.ReadReply(&loginReply) != kdx::device::StationLink::kReply) return 0;
    int32_t n[2] = {0, 0};
    // Both numbers must be present in the reply and the first must not be 0, or the login counts
    // as refused.
    if (kdx::mctp::ParseLoginReply(loginReply.Text(), "AUTH_USERNAME", 9, n, 2) < 2 || n[0] == 0) return 0;

    // The query is a full-size card record, zero except for its operation code. The station
    // answers with a four-byte count and then that many records of the same size.
    uint8_t record[kStationCardRecord] = {};
    kdx::cardwire::WriteU32(record, kdx::cardwire::kOpQuery);
    if (!link.SendExact(record, sizeof record, 10000)) return -1;
    uint8_t countBytes[4];
    if (!link.RecvExact(countBytes, sizeof countBytes)) return -1;
    const uint32_t count = kdx::cardwire::ReadU32(countBytes);
    // Checked before any card is read, since the announced count drives the loop below.
    if (count > kMaxStationCards) {
        DeviceLog("Device %u: the station announced %u cards; list refused", id, count);
        return -1;
    }

    ZBJson list;
    IJson* items = json ? list.addArray("list") : nullptr;
    // Pages count from 1: page 3 of 1000 skips 2000 cards and gives positions 2000 to 2999. Page 0
    // of 1000 wraps to 4294966296, far beyond any accepted count. The 64-bit type keeps skip +
    // pageSize from wrapping in the loop.
    const uint64_t skip = static_cast<uint32_t>((page - 1) * pageSize);  // page 0 wraps: no card
    int given = 0;
    if (skip < count) {
        for (uint32_t pos = 0; pos < count; ++pos) {
            // The station sends its whole list in sequence, so records outside the page are read
            // too and dropped by the next line.
            if (!link.RecvExact(record, sizeof record)) return -1;
            if (pos < skip || pos >= skip + pageSize) continue;
            PERSONEL_UNIT card{};
            // Starts from the caller's slot, so whatever the decoder does not set keeps the
            // caller's value.
            if (records) card = records[given];
            std::string refused;
            // A refused card does not advance given, so records has no gaps: a page of 1000 with
            // two refused cards returns 998.
            if (!DecodeStationCard(record, &card, &refused)) {
                DeviceLog("Device %u: card %u of the station has an over-long %s; left out", id, pos, refused.c_str());
                continue;
            }
            if (json) {
                if (items) AddCardItem(static_cast<ZBJsonArray*>(items)->addItem(), card);
            } else if (records) {
                records[given] = card;
            }
            ++given;
        }
    }
    // The list goes in as serialised text, so a client has to parse the "data" string once more.
    if (json) reply->addString("data", list.writeBuffer());
    return given;
}

int LoadDeviceCards(CIDevice* device, PERSONEL_UNIT* records) {
    int total = 0;
    for (int page = 1; page <= kLoadPages; ++page) {
        // The offset is the number of cards stored so far, not the page number, so a page
        // shortened by refused cards is followed directly by the next. Each page is a new
        // connection and a new transfer of the list.
        const int got = device->GetCardsPage(nullptr, nullptr, records ? records + total : nullptr,
                                             static_cast<uint32_t>(page), kLoadPageSize);
        // An error and an empty page look alike here: either one ends the loop, and the cards
        // gathered so far are returned.
        if (got <= 0) break;
        total += got;
    }
    return total;
}

// ---- persons, deletion, upload ---------------------------------------------------------

int EGDevice::SetPersonCard(PERSONEL_UNIT* person, int value, int* error) {
    const uint32_t id = GetID();
    std::string host, user, password;
    // Uses the stream user and password, whereas GetCardsPage and SyncUsers give the web login for
    // the same port.
    if (!StationText(GetHost(), kHostChars, &host, "address", id) ||
        !StationText(GetUser(), kUserChars, &user, "stream user", id) ||
        !StationText(GetPassword(), kPasswordChars, &password, "stream password", id)) {
        if (error) *error = -1;
        return 0;
    }
    return NQEGSetPersonCard(host.c_str(), kStationCardPort, user.c_str(), password.c_str(), person, value, error);
}

bool EGDevice::DeleteCards(ZBJson* request, std::string* result) {
    const char* list = request ? request->getString("card_number_list", nullptr) : nullptr;
    if (!list) {
        *result = "bad request";
        return false;
    }
    // Each number is encoded for the form, so a number cannot add fields.
    std::string form = "ID=";
    bool any = false;
    // Walks the list without copying it: "12,,7" yields "12", an empty item that is skipped, and
    // "7", so the form becomes "ID=12,7,". After the last item rest is empty and the loop ends.
    for (std::string_view rest = list; !rest.empty();) {
        const size_t comma = rest.find(',');
        const std::string_view number = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (number.empty()) continue;
        form += kdx::crypto::PercentEncode(number) + ",";
        any = true;
    }
    // A list of nothing but commas succeeds without contacting the station.
    if (!any) return true;
    // Filled in by WithSession, so that a refused login can be reported differently from a station
    // that could not be reached.
    bool loginFailed = false;
    const int r = WithSession(
        *this,
        [&](const WebTarget& t, const std::string& cookie) {
            return NQNET_KDXDeleteCard(t.host.c_str(), t.port, t.https, cookie.c_str(), form.c_str());
        },
        &loginFailed);
    if (r == 0) return true;
    *result = loginFailed || SessionEnded(r) ? "invalid auth" : "connect failed";
    return false;
}

bool EGDevice::SyncUsers(ZBJson* request, std::string* result) {
    const char* ids = request ? request->getString("uuid_list", nullptr) : nullptr;
    if (!ids) {
        *result = "bad request";
        return false;
    }
    const uint32_t id = GetID();
    std::string host, user, password;
    if (!StationText(GetHost(), kHostChars, &host, "address", id) ||
        !StationText(GetWebUser(), kUserChars, &user, "web user", id) ||
        !StationText(GetWebPassword(), kPasswordChars, &password, "web password", id)) {
        *result = "connect failed";
        return false;
    }
    int error = 0;
    // Runs before the id list is parsed, so it takes place even when the list turns out to hold no
    // ids; a failure ends the upload before any person is sent.
    if (!NQEGSetPersonCard(host.c_str(), kStationCardPort, user.c_str(), password.c_str(), nullptr, -1, &error)) {
        *result = StationFailureText(error);
        return false;
    }
    std::vector<uint32_t> wanted;
    for (std::string_view rest = ids; !rest.empty();) {
        const size_t comma = rest.find(',');
        const std::string item(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        // strtoul reads leading digits only, so text without a number becomes id 0.
        if (!item.empty()) wanted.push_back(static_cast<uint32_t>(std::strtoul(item.c_str(), nullptr, 10)));
    }
    if (wanted.empty()) return true;

    // Every round reloads the persons, rebuilds the upload and sends all of it again. A new round
    // follows only a successful Login, so there are at most kMaxRelogins + 1 uploads.
    for (int relogins = 0;; ++relogins) {
        std::vector<PERSONEL_UNIT> persons;
        if (!LoadAllPersonel(SystemDataDb, persons)) return false;
        std::string csv = kUserUploadHeader;
        // Lines follow the order of the request, and an id named twice is written twice. Unknown
        // ids, persons without a card number and those whose CardType is not 0 are left out
        // without an error.
        for (uint32_t want : wanted)
            for (const PERSONEL_UNIT& p : persons)
                if (p.ID == want && p.CardType == 0 && p.CardNum[0]) {
                    csv += UserUploadLine(p);
                    break;
                }
        WebTarget t;
        if (!GetWebTarget(*this, &t)) {
            *result = "connect failed";
            return false;
        }
        char* reply = nullptr;
        // Read anew in each round, because Login replaces the session text.
        const std::string cookie = SessionText();
        const int r = NQNET_KDXImportCard(t.host.c_str(), t.port, t.https, "goform/config", cookie.c_str(), 0, 1, 1,
                                          nullptr, csv.c_str(), &reply);
        // An ended session shows in two ways, through the library's result or through code -408 in
        // the reply body. The body is therefore read before r == 0 may count as success.
        bool renew = SessionEnded(r);
        if (reply) {
            *result = reply;
            std::free(reply);
            renew = renew || ReadResCode(*result) == -408;
        }
        if (!renew && r == 0) return true;
        // The order matters: Login is tried only when the session has ended and tries remain.
        // Giving up replaces the station's reply in *result, while success leaves it there.
        if (!renew || relogins == kMaxRelogins || !Login()) {
            *result = "invalid auth";
            return false;
        }
    }
}

// ---- import ------------------------------------------------------------------------------

int EGDevice::ImportCardsFromDevice(int, int* error) {
    std::vector<PERSONEL_UNIT> persons;
    if (!LoadAllPersonel(SystemDataDb, persons)) {
        if (error) *error = -1;
        return 0;
    }
    // Card numbers already held by a person; station cards that match one are skipped below.
    std::set<std::string> known;
    for (const PERSONEL_UNIT& p : persons)
        if (p.CardNum[0]) known.insert(p.CardNum);

    // Sized for the most LoadDeviceCards can store, 10 * 1000 records, as that function gets no
    // buffer length to check against.
    std::vector<PERSONEL_UNIT> cards(kLoadPages * kLoadPageSize);
    // The station is read before the transaction opens, so no transaction stays open during the
    // transfers.
    const int count = LoadDeviceCards(this, cards.data());
    const uint32_t today = TodayYmd();
    int added = 0;
    // The station's cards become persons all together or not at all.
    kdx::db::Transaction tx(SystemDataDb.connection());
    // Shared exit for every failure once the transaction exists: it undoes the rows inserted so
    // far and reports 0 added.
    auto failed = [&] {
        tx.Rollback();
        if (error) *error = -1;
        return 0;
    };
    if (tx.result() != kdx::db::kOk) return failed();
    for (int i = 0; i < count; ++i) {
        const PERSONEL_UNIT& card = cards[static_cast<size_t>(i)];
        // A card without a number cannot match anyone and is therefore imported.
        if (card.CardNum[0] && known.count(card.CardNum)) continue;
        uint32_t highest = 0;
        // Asked again for every card because the previous insert raised the maximum: from 41, the
        // first new person gets 42 and the next 43.
        if (!GetMaxPersonelId(&highest)) return failed();
        PERSONEL_UNIT p{};
        p.ID = highest + 1;
        std::memcpy(p.CardNum, card.CardNum, sizeof p.CardNum);
        p.CardState = 1;
        // A date of 0 counts as not set and is replaced with a wide bound, here at the start and
        // on the next line at the end, in the yyyymmdd form TodayYmd uses.
        p.CardStartValidDate = card.CardStartValidDate ? card.CardStartValidDate : 19700000;
        p.CardEndValidDate = card.CardEndValidDate ? card.CardEndValidDate : 20991231;
        p.CardEnable = card.CardEnable;
        p.RoomNum = card.RoomNum;
        p.Sex = card.Sex;
        p.CardType = card.CardType;
        std::memcpy(p.AuthNum, card.AuthNum, sizeof p.AuthNum);
        std::memcpy(p.CardPassword, card.CardPassword, sizeof p.CardPassword);
        std::memcpy(p.MobilePhone, card.MobilePhone, sizeof p.MobilePhone);
        std::memcpy(p.TelPhone, card.TelPhone, sizeof p.TelPhone);
        p.fdDoorRight = card.fdDoorRight;
        std::memcpy(p.Remark, card.Remark, sizeof p.Remark);
        p.card_start_valid_time = card.card_start_valid_time;
        p.card_end_valid_time = card.card_end_valid_time;
        p.CreateDate = today;
        // A card without a holder's name gets the new id as its name, padded to eight digits: id
        // 42 becomes "00000042".
        if (card.PersonName[0])
            std::memcpy(p.PersonName, card.PersonName, sizeof p.PersonName);
        else
            std::snprintf(p.PersonName, sizeof p.PersonName, "%08d", static_cast<int>(p.ID));
        if (!InsertPersonel(SystemDataDb, p)) return failed();
        ++added;
    }
    // The count is returned only after the commit succeeded; *error is not written on success, so
    // the caller must set it beforehand.
    return tx.Commit() == kdx::db::kOk ? added : failed();
}
