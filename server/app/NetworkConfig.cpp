#include "server/app/NetworkConfig.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

#include "log/log.h"
#include "server/db/AdoDatabase.h"

int LoadNetworkCfg(CAdoDatabase& db, ListenSettings& settings) {
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT * FROM [NetworkCfg]")) return 0;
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
    return DbExecute(db, "UPDATE [NetworkCfg] SET [ListenIP] = ?, [ListenPort]=?, [TransPerChannel]=?",
                     {DbUtf8(settings.ip), settings.port, settings.transPerChannel}) != FALSE;
}

std::vector<std::wstring> OwnIPv4Addresses() {
    std::vector<std::wstring> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)) continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
        std::wstring w(text, text + std::char_traits<char>::length(text));
        if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
    }
    freeifaddrs(list);
    return out;
}

void CheckNetworkConfig(CAdoDatabase& db, ListenSettings& settings,
                        const std::function<std::vector<std::wstring>()>& ownAddresses) {
    if (!LoadNetworkCfg(db, settings)) return;
    // "0.0.0.0" is the explicit choice of every address (the first start's row).
    if (settings.ip == L"0.0.0.0" || settings.ip == L"127.0.0.1") return;
    std::vector<std::wstring> own = ownAddresses();
    if (std::find(own.begin(), own.end(), settings.ip) != own.end()) return;
    const std::string old = DbUtf8(settings.ip);
    if (own.empty()) {
        settings.ip = L"127.0.0.1";
        WriteLog("Listen address %s is not an address of this computer; listening on 127.0.0.1", old.c_str());
        return;
    }
    settings.ip = own.front();
    WriteLog("Listen address %s is not an address of this computer; changed to %s", old.c_str(),
             DbUtf8(settings.ip).c_str());
    SaveNetworkCfg(db, settings);
}
