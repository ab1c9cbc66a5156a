// The listen address check, apart from where the settings are stored (both
// server builds use it).
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "egserver/NQEGServer.h"
#include "log/log.h"
#include "platform/base/codepage.h"
#include "server/app/NetworkConfig.h"

// Lists the IPv4 addresses of the non-loopback interfaces in system order, without duplicates. A
// failed getifaddrs gives an empty list, which CheckListenAddress handles like a computer with no
// address.
std::vector<std::wstring> OwnIPv4Addresses() {
    std::vector<std::wstring> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface may carry no address at all, so the null check must come before sa_family
        // is read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)) continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
        std::wstring w(text, text + std::char_traits<char>::length(text));
        if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
    }
    freeifaddrs(list);
    return out;
}

bool CheckListenAddress(ListenSettings& settings, const std::function<std::vector<std::wstring>()>& ownAddresses) {
    // The first start's row says "0.0.0.0": a new server answers this
    // computer only until its operator picks an address; the row is kept.
    if (settings.ip == L"0.0.0.0") settings.ip = L"127.0.0.1";
    if (settings.ip == L"127.0.0.1") return false;
    std::vector<std::wstring> own = ownAddresses();
    if (std::find(own.begin(), own.end(), settings.ip) != own.end()) return false;
    const std::string old = kdx::WideToUtf8(settings.ip);
    if (own.empty()) {
        settings.ip = L"127.0.0.1";
        WriteLog("Listen address %s is not an address of this computer; listening on 127.0.0.1", old.c_str());
        return false;
    }
    // The first address in system order is taken, and this is the one path whose result is written
    // back.
    settings.ip = own.front();
    WriteLog("Listen address %s is not an address of this computer; changed to %s", old.c_str(),
             kdx::WideToUtf8(settings.ip).c_str());
    return true;
}

int RunListener(const ListenSettings& settings, HWND notifyWindow, std::string* where) {
    NQEGServerConfig cfg{};
    const std::string ip = kdx::ToNarrow(settings.ip, CP_ACP);
    // Text that does not fit is not cut to a different address; the field keeps its zero fill,
    // which is reported below as all addresses.
    if (ip.size() < sizeof cfg.bindAddress) std::snprintf(cfg.bindAddress, sizeof cfg.bindAddress, "%s", ip.c_str());
    // Keeps the low 16 bits: 70000 would become 4464.
    cfg.listenPort = settings.port & 0xFFFF;
    cfg.notifyWindow = notifyWindow;
    const int result = NQEGServerRun(&cfg);
    // Filled whatever the result, so a caller can also name the address when the start failed.
    if (where)
        *where = !cfg.bindAddress[0] || std::strcmp(cfg.bindAddress, "0.0.0.0") == 0 ? "all IPv4 addresses (0.0.0.0)"
                                                                                     : cfg.bindAddress;
    return result;
}
