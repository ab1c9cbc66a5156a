// The registry of source and talk makers.
#include "netclient/api/SessionSource.h"

#include <mutex>

namespace netclient {
namespace {
// The enumerators count from 0 and kFileServerTcp is the last, with value 6, so the table gets 7
// slots. A class added after it needs this bound moved, or its index would run past the table.
constexpr int kClasses = static_cast<int>(SourceClass::kFileServerTcp) + 1;
std::mutex g_makerLock;
SourceMaker g_sourceMakers[kClasses] = {};
TalkMaker g_talkMaker = nullptr;
}  // namespace

void RegisterSourceMaker(SourceClass kind, SourceMaker maker) {
    std::lock_guard<std::mutex> lk(g_makerLock);
    // The latest registration wins.
    g_sourceMakers[static_cast<int>(kind)] = maker;
}

SourceMaker FindSourceMaker(SourceClass kind) {
    std::lock_guard<std::mutex> lk(g_makerLock);
    return g_sourceMakers[static_cast<int>(kind)];
}

void RegisterTalkMaker(TalkMaker maker) {
    std::lock_guard<std::mutex> lk(g_makerLock);
    g_talkMaker = maker;
}

TalkMaker FindTalkMaker() {
    std::lock_guard<std::mutex> lk(g_makerLock);
    return g_talkMaker;
}

}  // namespace netclient
