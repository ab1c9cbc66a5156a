#include "netclient/core/Ffmpeg.h"

#include <dlfcn.h>

#include <string>

#include "netclient/core/Library.h"

namespace netclient {
namespace {

// The sonames of the versions the headers describe: a call through another
// major version's table would take other structures.
std::string Soname(const char* base, int major) { return std::string("lib") + base + ".so." + std::to_string(major); }

void* Open(const std::string& soname) {
    void* lib = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) NetLog("%s cannot be loaded: %s", soname.c_str(), dlerror());
    return lib;
}

template <typename Fn>
bool Find(void* lib, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(dlsym(lib, name));
    if (!fn) NetLog("FFmpeg has no %s", name);
    return fn != nullptr;
}

// Never closed: decoders of other threads may still hold its code.
bool Load(FfmpegCalls& f) {
    void* codec = Open(Soname("avcodec", LIBAVCODEC_VERSION_MAJOR));
    void* util = Open(Soname("avutil", LIBAVUTIL_VERSION_MAJOR));
    void* resample = Open(Soname("swresample", LIBSWRESAMPLE_VERSION_MAJOR));
    if (!codec || !util || !resample) return false;
    bool all = true;
#define KDX_FFMPEG_FIND(lib, name) all = Find(lib, #name, f.name) && all;
    KDX_FFMPEG_CALLS(KDX_FFMPEG_FIND)
#undef KDX_FFMPEG_FIND
    return all;
}

}  // namespace

const FfmpegCalls* Ffmpeg() {
    static FfmpegCalls calls;
    static const bool loaded = Load(calls);
    return loaded ? &calls : nullptr;
}

}  // namespace netclient
