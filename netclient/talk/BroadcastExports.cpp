// The broadcast exports and their handle registry: a handle is an id the
// registry hands out (never reused while the process lives), so a stale or
// foreign value reaches no object.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "netclient/NQNetClient.h"
#include "netclient/talk/Broadcast.h"

namespace {
std::mutex g_lock;
std::map<uintptr_t, std::unique_ptr<netclient::talk::CBroadcast>> g_broadcasts;
uintptr_t g_nextId = 1;
}  // namespace

extern "C" NQNET_API NQNET_HANDLE NQClient2S_Start(const char* host, uint16_t port, uintptr_t userValue, uint8_t flag) {
    if (!host || !*host) return nullptr;
    netclient::talk::BroadcastParams p;
    p.host = host;
    p.port = port;
    p.userValue = userValue;
    p.flag = flag != 0;
    uintptr_t id;
    {
        std::lock_guard<std::mutex> lk(g_lock);
        id = g_nextId++;
    }
    p.handle = reinterpret_cast<NQNET_HANDLE>(id);
    auto b = std::make_unique<netclient::talk::CBroadcast>();
    if (b->Start(p) != 1) return nullptr;
    std::lock_guard<std::mutex> lk(g_lock);
    g_broadcasts[id] = std::move(b);
    return p.handle;
}

extern "C" NQNET_API void NQClient2S_Stop(NQNET_HANDLE handle) {
    std::unique_ptr<netclient::talk::CBroadcast> b;
    {
        std::lock_guard<std::mutex> lk(g_lock);
        auto it = g_broadcasts.find(reinterpret_cast<uintptr_t>(handle));
        if (it == g_broadcasts.end()) return;
        b = std::move(it->second);
        g_broadcasts.erase(it);
    }
    b.reset();  // stops and joins both threads
}
