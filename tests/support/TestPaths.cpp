#include "tests/support/TestPaths.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kdx_test {
namespace {

struct Paths {
    std::string source;
    std::string build;
    std::string bin;
};

// Test, bench and fuzz-replay binaries sit one folder below the build's top,
// where the configure step writes kdx-test-paths.txt ("source <dir>" and
// "build <dir>" lines). KDX_BUILD_DIR names another build's top.
Paths Load() {
    namespace fs = std::filesystem;
    fs::path top;
    if (const char* env = std::getenv("KDX_BUILD_DIR"); env && *env) {
        top = env;
    } else {
        std::error_code ec;
        top = fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
    }
    const fs::path file = top / "kdx-test-paths.txt";
    std::ifstream in(file);
    Paths paths;
    std::string line;
    while (std::getline(in, line) && line.size() < 4096) {
        if (line.rfind("source ", 0) == 0) paths.source = line.substr(7);
        if (line.rfind("build ", 0) == 0) paths.build = line.substr(6);
    }
    paths.bin = paths.build + "/bin";
    if (paths.source.empty() || paths.build.empty()) {
        std::fprintf(stderr, "test paths: %s is missing or incomplete (set KDX_BUILD_DIR to the build's top)\n",
                     file.c_str());
        std::abort();
    }
    return paths;
}

const Paths& Get() {
    static const Paths paths = Load();
    return paths;
}

}  // namespace

const std::string& SourceDir() { return Get().source; }
const std::string& BinDir() { return Get().bin; }
std::string BuildPath(std::string_view relative) { return Get().build + "/" + std::string(relative); }

}  // namespace kdx_test
