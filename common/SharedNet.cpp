// Checks of IPv4 texts.
#include "common/SharedNet.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstring>
#include <cwchar>
#include <string>

BOOL IsLocalIPv4(const wchar_t* address) {
    if (!address) return FALSE;
    ifaddrs* list = nullptr;
    // The host name resolves to a loopback address on most Linux machines, so
    // the addresses come from the interfaces.
    if (::getifaddrs(&list) != 0) return FALSE;
    BOOL found = FALSE;
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        auto* in = reinterpret_cast<sockaddr_in*>(a->ifa_addr);
        if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
        std::wstring wide(text, text + std::strlen(text));
        found = wide == address;
    }
    ::freeifaddrs(list);
    return found;
}

bool IsAllDigits(const char* text) {
    if (!text) return true;
    for (; *text; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

bool IsValidIPv4(const char* text) {
    if (!text || !*text) return false;
    int parts = 0;
    const char* p = text;
    while (true) {
        const char* start = p;
        unsigned value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + static_cast<unsigned>(*p - '0');
            if (value > 255) return false;
            ++p;
        }
        if (p == start) return false;  // an empty number, or a foreign character
        ++parts;
        if (*p == 0) break;
        if (*p != '.') return false;
        ++p;
    }
    return parts == 4;
}
