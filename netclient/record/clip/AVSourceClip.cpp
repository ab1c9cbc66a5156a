/*
 * Keeps one process-wide callback that all clip jobs report through, each adding its own handle
 * and user value.
 */
#include "netclient/record/clip/AVSourceClip.h"

#include <atomic>

namespace netclient {
namespace {
std::atomic<ClipCallback> g_clipCallback{nullptr};
}  // namespace

ClipCallback SetClipCallback(ClipCallback callback) {
    g_clipCallback = callback;
    return callback;
}

}  // namespace netclient

// A null target becomes an empty string, because std::string must not be built from null.
CAVSourceClip::CAVSourceClip(const char* target, uintptr_t userValue, int mode)
    : target_(target ? target : ""), userValue_(userValue), mode_(mode) {}

CAVSourceClip::~CAVSourceClip() = default;

void CAVSourceClip::Report(int code, int value) {
    // One load into a local: the pointer tested is the one called, even if SetClipCallback swaps
    // it meanwhile.
    if (const ClipCallback callback = netclient::g_clipCallback.load()) {
        try {
            callback(Handle(), code, value, userValue_);
        } catch (...) {
            // The host's callback must not end the clip's thread.
        }
    }
}
