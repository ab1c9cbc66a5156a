#pragma once
// What the live view's end-to-end tests look for on disk.
#include <filesystem>
#include <string>

namespace livetest {

// The first non-empty file with the extension anywhere under root.
inline std::filesystem::path FindOne(const std::filesystem::path& root, const std::string& ext) {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root, ec))
        if (e.path().extension() == ext && e.file_size() > 0) return e.path();
    return {};
}

}  // namespace livetest
