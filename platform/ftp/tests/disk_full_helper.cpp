// Runs inside its own mount namespace over a small tmpfs (see the disk-full
// test): serves uploads into that folder, has curl upload a file larger than
// the disk and then a small one, and prints what happened.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ftp/ftp.h"
#include "test_support.h"

using namespace ftp_test;

namespace {
std::string g_root;

void CALLBACK onEvent(DWORD, int event, int* value, char* name) {
    if (event == FTP_EVENT_ERROR) std::printf("error %d %s\n", *value, name);
    if (event != FTP_EVENT_UPLOAD) return;
    const std::string path = g_root + "/KDXRecord/" + name;
    if (path.size() >= FTP_NAME_BUFFER) return;
    std::memcpy(name, path.c_str(), path.size() + 1);
    *value = 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    g_root = argv[1];  // the small disk
    const std::string scratch = argv[2];
    const int port = FreePort();
    FTP_Startup(onEvent);
    FTP_SetAccount("station", "pw");
    FTP_AddDeviceConnect(1, L"127.0.0.1", 554, 1, nullptr);
    if (!FTP_StartServer("127.0.0.1", port)) return 3;
    const std::string url = "ftp://127.0.0.1:" + std::to_string(port) + "/";
    WriteFile(scratch + "/big.jpg", std::string(4 << 20, 'b'));
    WriteFile(scratch + "/small.jpg", "small");
    for (const char* name : {"big.jpg", "small.jpg"}) {
        const RunResult r =
            Run({"curl", "-sS", "--max-time", "30", "--user", "station:pw", "-T", scratch + "/" + name, url});
        std::printf("curl %s %d\n", name, r.status);
    }
    std::string files;
    for (const auto& f : ListTree(g_root)) files += " " + f;
    std::printf("files:%s\n", files.c_str());
    FTP_StopServer();
    FTP_Cleanup();
    return 0;
}
