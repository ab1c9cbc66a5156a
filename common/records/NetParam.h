#pragma once
// The LAN device search: the 256-byte probe the searchers send to UDP port
// 6789 and the station's reply record, whose first 220 bytes are NetParam.
// Texts are 8-bit and NUL-terminated within their fields; numbers
// little-endian. Shared by the server's search, the operator client's search
// and the door-station simulator.
#include <cstddef>
#include <cstdint>

inline constexpr char kSearchMakerWord[] = "velmoracine";  // 11 characters, lower case
inline constexpr uint16_t kSearchPort = 6789;
inline constexpr size_t kSearchProbeSize = 256;

// Probe: the maker word without terminator, 0, 2, the sender's IPv4 address
// as dotted text in 48 bytes at offset 13, zeros, and 1 in the last byte.
inline constexpr size_t kProbeAddressOffset = 13;
inline constexpr size_t kProbeAddressSize = 48;

#pragma pack(push, 1)
struct NetParam {
    char message[12];  // the maker word
    uint8_t msgType;
    char devType[10];
    uint8_t mac[6];  // first byte first
    uint8_t unused1;
    char netmask[30];
    char ip[30];
    char name[66];
    uint32_t webPort;
    uint32_t rtspPort;
    uint8_t channels;
    uint8_t https;
    uint8_t unused2[8];
    char model[32];
    char version[14];
};
#pragma pack(pop)

static_assert(sizeof(NetParam) == 220);
static_assert(offsetof(NetParam, mac) == 23);
static_assert(offsetof(NetParam, netmask) == 30);
static_assert(offsetof(NetParam, ip) == 60);
static_assert(offsetof(NetParam, name) == 90);
static_assert(offsetof(NetParam, webPort) == 156);
static_assert(offsetof(NetParam, channels) == 164);
static_assert(offsetof(NetParam, model) == 174);
static_assert(offsetof(NetParam, version) == 206);
