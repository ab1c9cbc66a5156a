#pragma once
// What zbarimg (zbar-tools), the QR reader we did not write, reads in a
// picture: the text of the QR code it found, empty when none.
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace qrtest {

inline std::string Scan(const std::filesystem::path& picture) {
    const std::string command =
        "zbarimg --quiet --raw -Sdisable -Sqrcode.enable '" + picture.string() + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {};
    std::string out;
    std::array<char, 256> chunk{};
    while (size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) out.append(chunk.data(), n);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace qrtest
