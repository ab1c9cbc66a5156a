/*
 * Turns tbDevice rows into receiver rows, with texts widened from the system code page and
 * passwords opened by OpenSecret before they are widened.
 */
#include "server-wine/receiver/OlderDevices.h"

#include "platform/base/codepage.h"
#include "server-wine/tables/WineTables.h"
#include "server/db/AdoDatabase.h"

namespace kdx::wine {

int ReadOlderDevices(CAdoDatabase& db, std::vector<ReceiverRow>* rows, const DeviceLog& log) {
    // Cleared before the query, so a failed read leaves no rows, and the -1 tells it from an empty
    // table.
    rows->clear();
    RecordSet rs;
    if (!DbQuery(db, rs,
                 "SELECT [ID], [RtspPort], [Name], [Host], [User], [Password] FROM [tbDevice] ORDER BY [ID] ASC")) {
        if (log) log("Reading the device table failed; the device list stays as it was");
        return -1;
    }
    // This build keeps its texts in the system code page, not in UTF-8.
    auto text = [&](const char* column) { return kdx::ToWide(rs.Field(column).AsText(), CP_ACP); };
    // Rows come in ID order, so beyond kMaxDeviceRows the devices with the highest IDs are left
    // out.
    for (rs.MoveFirst(); !rs.IsEOF() && rows->size() < kMaxDeviceRows; rs.MoveNext())
        rows->push_back(KeptRow(static_cast<uint32_t>(rs.Field("ID").AsInt64()),
                                static_cast<uint32_t>(rs.Field("RtspPort").AsInt64()), text("Name"), text("Host"),
                                text("User"), kdx::ToWide(OpenSecret(rs.Field("Password").AsText()), CP_ACP)));
    return static_cast<int>(rows->size());
}

}  // namespace kdx::wine
