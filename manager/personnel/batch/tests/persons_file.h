#pragma once
// A personnel file as the export writes it, for the import suites: count
// persons with a comma and quotes in their names ("Doe, \"J<i>\""), user ids
// <prefix>001.., card numbers <cardPrefix><i> and room numbers roomBase + i.
#include <cstdio>
#include <string>

#include "common/records/PersonelUnit.h"
#include "manager/personnel/batch/PersonExport.h"

inline std::string PersonsFile(const char* prefix, const char* cardPrefix, uint32_t roomBase, int count) {
    PERSONEL_UNIT p{};
    p.CardEnable = 1;
    p.CardStartValidDate = 20240101;
    p.CardEndValidDate = 20301231;
    p.card_end_valid_time = 235959;
    p.fdSchID = 255;
    p.fdGroupID = 65535;
    p.fdDoorRight = 2;
    std::string file = kPersonelCsvHeader;
    for (int i = 1; i <= count; ++i) {
        std::snprintf(p.fdUserName, sizeof p.fdUserName, "%s%03d", prefix, i);
        std::snprintf(p.PersonName, sizeof p.PersonName, "Doe, \"J%d\"", i);
        std::snprintf(p.CardNum, sizeof p.CardNum, "%s%d", cardPrefix, i);
        p.RoomNum = roomBase + static_cast<uint32_t>(i);
        file += PersonelCsvLine(p);
    }
    return file;
}
