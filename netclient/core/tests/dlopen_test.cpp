// The library as a host program meets it: loaded by name, its exports found
// by their plain names, started, asked and cleaned up, with none of the
// project's headers.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/base/tests/test_util.h"
#include "tests/support/TestPaths.h"

// Loads the client library at run time, looks up its C exports by plain name and calls five of
// them through function pointer types written out by hand. Nothing compares those types with the
// library's own declarations, so a changed signature has to be carried over here as well. The
// calls follow a host's order: start up, ask, clean up, unload.
TEST(LoadedByName, ExportsAnswerAndStartUpMakesItsLog) {
    TempDir home;
    // Set before the library is loaded, so that the log checked below lands in the temporary
    // folder.
    setenv("KDX_HOME", home.str().c_str(), 1);
    // RTLD_NOW resolves the functions at once, so a missing one fails this load and not a later
    // call. RTLD_LOCAL keeps the symbols out of the global scope.
    void* lib = dlopen((kdx_test::BinDir() + "/libNQNetClient_c.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name :
         {"NQNET_Startup", "NQNET_Cleanup", "NQNET_SetWaitTime", "NQNET_GetClientState",
          "NQNET_EGServerSetEventNotifyCallback", "NQNET_EGServerStartEventReceiver", "NQNET_EGServerStopEventReceiver",
          "NQNET_GetKDXHeartBeatState", "NQNET_ClientNVRConnectAlarm", "NQNET_ClientNVRDisConnectAlarm",
          "NQNET_ClientGetVideoParam", "NQNET_ClientSetVideoParam", "NQNET_ClientStopAlarm", "NQNET_ClientStartMD",
          "NQNET_ClientStopMD", "NQNET_ClientSaveMDInfo", "NQNET_ClientGetMDInfo",
          "NQClient2S_Start", "NQClient2S_Stop", "NQNET_ClientKDXOpenDoor", "NQNET_ClientNVRGetChannels",
          "NQNET_ClientNVRUploadFile", "NQNET_ClientNVRRecordQuery", "NQNET_ClientFileServerRecordQuery",
          "NQNET_ClientStartAlarmOut", "NQNET_ClientStopAlarmOut", "NQNET_ClientKDXKeepDoorOpen",
          "NQNET_ClientKDXCloseDoor", "NQNET_ClientKDXHoldDoor",
          "NQNET_ClientRemoteReplay", "NQNET_ClientRemoteReplaySpeed", "NQNET_ClientRemoteReplayPause",
          "NQNET_ClientRemoteReplayStepByStep", "NQNET_ClientRemoteReplayUpdateTime", "NQNET_SetClipCallback",
          "NQNET_ClientReplayStartClip", "NQNET_ClientReplayContinueClip", "NQNET_ClientReplayPauseClip",
          "NQNET_ClientReplayStopClip", "NQNET_ClientRemoteReplayStartClip"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // The library's own helpers stay inside it.
    Dl_info info{};
    // dlsym on a handle also searches the library's dependencies, so a hit is accepted when dladdr
    // places it in another file.
    void* thread = dlsym(lib, "_ZN7JThread5StartEv");
    EXPECT_TRUE(!thread || (dladdr(thread, &info) && !std::string(info.dli_fname).ends_with("libNQNetClient_c.so")));

    using Callback = void (*)(void*, uint32_t, uint32_t, uintptr_t);
    auto startup = reinterpret_cast<int (*)(uint32_t, uint32_t, Callback, uint32_t)>(dlsym(lib, "NQNET_Startup"));
    auto cleanup = reinterpret_cast<void (*)()>(dlsym(lib, "NQNET_Cleanup"));
    auto waitTime = reinterpret_cast<int (*)(int, int, int)>(dlsym(lib, "NQNET_SetWaitTime"));
    auto state = reinterpret_cast<int (*)(void*)>(dlsym(lib, "NQNET_GetClientState"));
    auto heartBeat = reinterpret_cast<int (*)(void*)>(dlsym(lib, "NQNET_GetKDXHeartBeatState"));
    ASSERT_TRUE(startup && cleanup && waitTime && state && heartBeat);
    EXPECT_EQ(startup(0, 0, nullptr, 0), 1);
    EXPECT_TRUE(std::filesystem::exists(home.path / "log" / "net_client.log"));
    EXPECT_EQ(waitTime(5, -1, 10), 1);
    // A null session is a valid question here: the answers are fixed numbers, 65535 and 2.
    EXPECT_EQ(state(nullptr), 65535);
    EXPECT_EQ(heartBeat(nullptr), 2);
    cleanup();
    dlclose(lib);
    unsetenv("KDX_HOME");
}
