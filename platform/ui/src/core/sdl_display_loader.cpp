#include "platform/ui/sdl_display_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kdx::ui {

namespace {
using InstallFn = bool (*)();
using ShutdownFn = void (*)();
ShutdownFn g_shutdown = nullptr;

// The folder of the library this code is in, with its trailing "/"; the sdl
// display library is built and installed beside it.
std::string OwnFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&LoadSdlDisplay), &info) || !info.dli_fname) return {};
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
}  // namespace

bool SdlDisplayWanted() {
    const char* choice = std::getenv("KDX_DISPLAY");
    if (choice && std::strcmp(choice, "null") == 0) return false;
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

bool LoadSdlDisplay() {
    if (!SdlDisplayWanted()) return false;
    const std::string folder = OwnFolder();
    void* lib = folder.empty() ? nullptr : dlopen((folder + "libkdx_platform_ui_sdl.so").c_str(), RTLD_NOW);
    if (!lib) lib = dlopen("libkdx_platform_ui_sdl.so", RTLD_NOW);
    if (!lib) {
        std::fprintf(stderr, "the sdl display cannot be loaded: %s\n", dlerror());
        return false;
    }
    // Never closed: SDL keeps threads and handlers of its own until the exit.
    auto install = reinterpret_cast<InstallFn>(dlsym(lib, "kdx_install_sdl_display"));
    auto shutdown = reinterpret_cast<ShutdownFn>(dlsym(lib, "kdx_shutdown_sdl_display"));
    if (!install || !shutdown || !install()) return false;
    g_shutdown = shutdown;
    return true;
}

void ShutdownLoadedSdlDisplay() {
    if (g_shutdown) g_shutdown();
}

}  // namespace kdx::ui
