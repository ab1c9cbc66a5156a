// What a station sends that the device code reads itself: XML replies of
// the web interface (result code, card groups, door settings, schedule
// lists), JSON reports of the event stream, card records of the card
// list, and the HTTP stations' card and group pages, access-log pages and
// door config. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/json/ZBJson.h"
#include "server/devices/DeviceEvents.h"
#include "egserver/device/StationReply.h"
#include "server/devices/DeviceSettings.h"
#include "server/devices/HttpStationForms.h"
#include "server/devices/StationCards.h"
#include "server/devices/StationXml.h"
#include "server/devices/tests/FakeDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const bool quiet = [] {
        SetClientEventSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 10) {
    case 0: ReadResCode(text); break;
    case 1: {
        ZBJson reply;
        PERSON_GROUP_UNIT records[100] = {};
        int refused = 0;
        ParseCardGroups(text, &reply, records, &refused);
        break;
    }
    case 2: {
        ZBJson reply;
        ParseDoorConfig(text, &reply);
        break;
    }
    case 3: {
        ZBJson reply;
        ParseIndexedSettings(text, 15200, "schedule_", &reply);
        break;
    }
    case 4: {
        static FakeDevice device(10, nullptr);
        OnMessageCallback(kMsgStationJson, 0, const_cast<char*>(text.c_str()), &device);
        break;
    }
    case 5: {
        if (text.size() < kStationCardRecord) break;
        PERSONEL_UNIT person{};
        std::string refused;
        DecodeStationCard(reinterpret_cast<const uint8_t*>(text.data()), &person, &refused);
        break;
    }
    case 6: {
        ZBJson list;
        std::vector<PERSONEL_UNIT> records;
        int refused = 0;
        ParseCardPage(text, list.addArray("list"), &records, &refused);
        break;
    }
    case 7: {
        std::vector<PERSON_GROUP_UNIT> groups;
        ParseGroupPage(text, &groups, 100);
        break;
    }
    case 8: {
        std::vector<DEVICE_LOG_UNIT> units;
        kdx::device::ParseLogPage(text.data(), text.size(), 1000, &units);
        for (DEVICE_LOG_UNIT& u : units) MapLogItem(&u);
        break;
    }
    case 9: {
        int mode = 1, lock = 5;
        ReadDoorOpenConfig(text, &mode, &lock);
        break;
    }
    }
    return 0;
}
