// A second process for the platform tests: reads profile values, holds a named
// mutex, and reports the arguments it was started with.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "platform/base/base.h"

// The first argument picks the mode. An unknown mode or a wrong number of arguments ends with exit
// code 2, so a test can tell a bad call from a failed operation.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string mode = argv[1];
    if (mode == "argv" && argc >= 3) {
        std::ofstream out(kdx::MapPathA(argv[2]), std::ios::binary);
        // One argument per line, so the test can check how they were split.
        for (int i = 3; i < argc; ++i) out << argv[i] << '\n';
        return 0;
    }
    if (mode == "ini" && argc == 5) {
        wchar_t buf[512];
        GetPrivateProfileStringW(kdx::Utf8ToWide(argv[3]).c_str(), kdx::Utf8ToWide(argv[4]).c_str(), L"<none>", buf,
                                 512, kdx::Utf8ToWide(argv[2]).c_str());
        std::fputs(kdx::WideToUtf8(buf).c_str(), stdout);
        return 0;
    }
    if (mode == "ini-write" && argc == 6) {
        return WritePrivateProfileStringW(kdx::Utf8ToWide(argv[3]).c_str(), kdx::Utf8ToWide(argv[4]).c_str(),
                                          kdx::Utf8ToWide(argv[5]).c_str(), kdx::Utf8ToWide(argv[2]).c_str())
                   ? 0
                   : 1;
    }
    if (mode == "hold-mutex" && argc == 5) {
        HANDLE m = CreateMutexW(nullptr, TRUE, kdx::Utf8ToWide(argv[2]).c_str());
        // The last error is read straight after CreateMutexW, before another call can change it.
        // The braces below close the stream, so the file is complete before the wait begins.
        bool first = m && GetLastError() != ERROR_ALREADY_EXISTS;
        { std::ofstream(argv[3]) << (first ? "first" : "second"); }
        // hold until the release file appears (bounded)
        for (int i = 0; i < 600; ++i) {
            struct stat st {};
            if (stat(argv[4], &st) == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        CloseHandle(m);
        return first ? 0 : 3;
    }
    return 2;
}
