// Fuzz target: the control connection's reader and everything a command's
// argument goes through before it reaches the disk or the callback.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ftp/src/command_reader.h"
#include "platform/ftp/src/names.h"

using namespace kdx::ftp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!data || size == 0) return 0;
    // The first byte chooses how the bytes arrive (as TCP may cut them anywhere).
    const size_t chunk = 1 + data[0] % 64;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;
    CommandReader reader;
    std::string cwd = "/";
    for (size_t pos = 0; pos < n; pos += chunk) {
        reader.Feed(bytes + pos, std::min(chunk, n - pos));
        std::string line;
        for (;;) {
            const auto st = reader.Next(&line);
            if (st == CommandReader::Status::kMore) break;
            if (st == CommandReader::Status::kTooLong) continue;
            if (line.size() > CommandReader::kMaxLine || line.find('\n') != std::string::npos) std::abort();
            Command cmd;
            if (!ParseCommand(line, &cmd)) continue;
            if (cmd.verb.size() < 3 || cmd.verb.size() > 4) std::abort();
            std::string path;
            if (ResolveFolder(cwd, cmd.arg, &path)) {
                if (path.size() > kMaxFolder || path[0] != '/' || path.find("/../") != std::string::npos) std::abort();
                cwd = path;
            }
            if (IsSafeName(cmd.arg) && cmd.arg.find_first_of("/\\") != std::string::npos) std::abort();
            if (cmd.verb == "RSET") reader.Reset();
        }
    }
    return 0;
}
