#pragma once
// A private runtime folder per test process (set before any window exists),
// so that tests running side by side never find each other's windows, and no
// real window of the user is ever seen or touched.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace uitest {

// Each test process gets its own runtime folder, so no real window of the user
// is ever seen or touched.
inline std::string* g_runtimeRoot = nullptr;  // never freed: the exit clean-up reads it
inline const std::string& RuntimeRoot() {
    static const std::string* root = [] {
        char tmpl[] = "/tmp/kdx-ui-test-XXXXXX";
        const char* d = mkdtemp(tmpl);
        auto* dir = g_runtimeRoot = new std::string(d ? d : "/tmp");
        setenv("XDG_RUNTIME_DIR", dir->c_str(), 1);
        if (d)
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(*g_runtimeRoot, ec);
            });
        return dir;
    }();
    return *root;
}
inline const bool runtimeReady = !RuntimeRoot().empty();

}  // namespace uitest
