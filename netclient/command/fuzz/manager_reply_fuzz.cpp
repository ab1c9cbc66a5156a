// The readers of the server's replies over arbitrary bytes: status results
// under every mapping, fields, the announced length and number lists.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "netclient/command/ManagerReply.h"

using namespace netclient::manager;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    for (ErrorMapping m :
         {ErrorMapping::kMessage, ErrorMapping::kDevice, ErrorMapping::kDeviceLog, ErrorMapping::kImport})
        (void)StatusResult(reply, m);
    (void)ReplyNumber(reply, "maxpersonnum=");
    (void)ReplyNumber(reply, "ErrorCode=");
    (void)AnnouncedLength(ReplyHead(reply));
    int values[16];
    bool complete = false;
    const size_t n = ReadNumberList(reply, values, 3, 16, &complete);
    if (3 + n > 16) __builtin_trap();
    return 0;
}
