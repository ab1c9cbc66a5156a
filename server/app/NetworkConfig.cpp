/*
 * Moves the listen settings between the NetworkCfg table and memory. CheckNetworkConfig loads
 * them, has CheckListenAddress correct the address, and saves only when that asks for it.
 */
#include "server/app/NetworkConfig.h"

#include "server/db/AdoDatabase.h"

int LoadNetworkCfg(CAdoDatabase& db, ListenSettings& settings) {
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT * FROM [NetworkCfg]")) return 0;
    // With several rows the last one wins; with none the settings stay as passed in and the result
    // is still 1.
    while (!rs.IsEOF()) {
        settings.ip = VariantToCString(rs.Field("ListenIP"));
        settings.port = static_cast<int>(rs.Field("ListenPort").AsInt32());
        settings.transPerChannel = static_cast<int>(rs.Field("TransPerChannel").AsInt32());
        rs.MoveNext();
    }
    rs.Close();
    return 1;
}

bool SaveNetworkCfg(CAdoDatabase& db, const ListenSettings& settings) {
    // No WHERE clause: every row gets the values, and an empty table gains none.
    return DbExecute(db, "UPDATE [NetworkCfg] SET [ListenIP] = ?, [ListenPort]=?, [TransPerChannel]=?",
                     {DbUtf8(settings.ip), settings.port, settings.transPerChannel}) != FALSE;
}

void CheckNetworkConfig(CAdoDatabase& db, ListenSettings& settings,
                        const std::function<std::vector<std::wstring>()>& ownAddresses) {
    if (!LoadNetworkCfg(db, settings)) return;
    if (CheckListenAddress(settings, ownAddresses)) SaveNetworkCfg(db, settings);
}
