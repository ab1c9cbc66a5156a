// Person cards and schedules over the station's card service: one connection
// per call, an "AUTH_USERNAME" login, fixed-size binary records.
#include <cstring>
#include <vector>

#include "egserver/device/CardWire.h"
#include "egserver/device/NQEGDeviceApi.h"
#include "egserver/device/StationLink.h"

namespace {
using kdx::device::StationLink;
namespace mctp = kdx::mctp;
namespace wire = kdx::cardwire;

// Largest card list a station may announce; more is a broken reply.
constexpr uint32_t kMaxStationCards = 1000000;

// The common opening: connect, log in, read the result line. Returns 0 with
// the record version, or the caller's failure: -1 transport (connect refused
// reported as kNoConnection), -2 refused, -5 login result 5.
enum Opening { kOk = 0, kNoConnection = -100, kTransport = -1, kRefused = -2, kResult5 = -5 };

Opening OpenCardService(StationLink& link, const char* host, int port, const char* user, const char* password,
                        mctp::Service service, int kind, int* version) {
    if (link.Open(host, port, 5000, 5000, 5000) != 1) return kNoConnection;
    if (!link.SendText(mctp::LoginBlock(service, user, password, kind))) return kTransport;
    mctp::ReplyReader reply;
    if (link.ReadReply(&reply) != StationLink::kReply) return kTransport;
    int32_t n[2] = {0, 0};
    // The card services keep a 10-byte result line.
    int got = mctp::ParseLoginReply(reply.Text(), "AUTH_USERNAME", 9, n, 2);
    if (got < 0) return kTransport;
    if (got < 2 || n[0] == 0) return kRefused;
    if (n[0] == 5) return kResult5;
    *version = n[1];
    return kOk;
}
}  // namespace

extern "C" int NQEGSetPersonCard(const char* host, int port, const char* user, const char* password,
                                 PERSONEL_UNIT* person, int value, int* error) {
    StationLink link;
    int version = 0;
    Opening o = OpenCardService(link, host, port, user, password, mctp::Service::SetCard, 1, &version);
    if (o != kOk) {
        if (error) *error = o == kNoConnection ? -1 : o;
        return 0;
    }
    if (value == -1) return 1;
    if ((version != 0 && version != 1) || !person) return 1;
    uint8_t record[wire::kCardRecordV1];
    wire::EncodeCard(*person, static_cast<uint32_t>(value), version, record);
    int size = static_cast<int>(version == 1 ? wire::kCardRecordV1 : wire::kCardRecordV0);
    return link.SendExact(record, size) ? 1 : 0;
}

extern "C" int NQEGGetPersonCardsEx(const char* host, int port, const char* user, const char* password,
                                    PERSONEL_UNIT* out, int capacity, int* error) {
    StationLink link;
    int version = 0;
    Opening o = OpenCardService(link, host, port, user, password, mctp::Service::GetCard, 1, &version);
    if (o == kNoConnection) return -1;
    if (o != kOk) {
        if (error) *error = o;
        return 0;
    }
    if (version != 0 && version != 1) return 0;
    const size_t size = version == 1 ? wire::kCardRecordV1 : wire::kCardRecordV0;
    uint8_t record[wire::kCardRecordV1] = {};
    wire::WriteU32(record, wire::kOpQuery);
    if (!link.SendExact(record, static_cast<int>(size))) return -1;
    uint8_t countBytes[4];
    if (!link.RecvExact(countBytes, 4)) return -1;
    int32_t count = static_cast<int32_t>(wire::ReadU32(countBytes));
    if (count <= 0) return 0;
    if (static_cast<uint32_t>(count) > kMaxStationCards) return -1;
    int written = 0;
    for (int32_t i = 0; i < count; ++i) {
        std::memset(record, 0, sizeof record);
        if (!link.RecvExact(record, static_cast<int>(size))) return -1;
        // Records beyond the caller's room are read to keep the stream in
        // step and then dropped.
        if (out && written < capacity) wire::DecodeCard(record, version, &out[written++]);
    }
    return written;
}

extern "C" int NQEGGetPersonCards(const char* host, int port, const char* user, const char* password,
                                  PERSONEL_UNIT* out, int* error) {
    return NQEGGetPersonCardsEx(host, port, user, password, out, NQEG_PERSON_CARDS_MAX, error);
}

extern "C" int NQEGSetGroupSchedule(const char* host, int port, const char* user, const char* password,
                                    const void* record, int kind, int value) {
    StationLink link;
    int version = 0;
    Opening o = OpenCardService(link, host, port, user, password, mctp::Service::SetCard, 2, &version);
    if (o != kOk) return o == kNoConnection ? -1 : o;
    uint8_t buf[wire::kScheduleRecord];
    if (!record || !wire::EncodeSchedule(record, kind, value, buf)) return 0;
    return link.SendExact(buf, static_cast<int>(sizeof buf)) ? 0 : -1;
}
