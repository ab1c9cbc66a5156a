// The action request framer, the parameter reader, the "config"
// envelope's command and cookie members and the head portrait's form upload
// over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "egserver/ActionContext.h"
#include "egserver/HttpRequest.h"
#include "egserver/OlderInterface.h"
#include "egserver/SharedRoutines.h"

// Runs one input through the request code. Results are ignored, since only a crash or a sanitizer
// report counts as a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string pending(reinterpret_cast<const char*>(data), size);
    nqeg::SetSharedCommands(~uint64_t(0));
    nqeg::IsSharedCommand(pending);
    nqeg::EnvelopeCookie(pending);
    nqeg::HttpRequest req;
    // At most eight whole requests are framed from pending, which bounds the work one input can
    // cause.
    for (int i = 0; i < 8 && nqeg::FrameRequest(pending, req) == nqeg::Frame::kWhole; ++i) {
        static const char* const kKeys[] = {
            "action=", "usercookie=", "id=", "&oper=", "&name=", "cookie=", "Content-Length: "};
        for (const char* key : kKeys) {
            char out[100];
            // Each key is read with both kinds of terminator into only 100 bytes, so longer values
            // exercise the bound on out.
            GetParam(req.head.c_str(), key, out, sizeof out, "&");
            GetParam(req.head.c_str(), key, out, sizeof out, "\r\n");
            std::string_view v;
            if (GetParamView(req.head, key, "&", &v)) nqeg::PercentDecode(v);
        }
        nqeg::GetContentLength(req.head);
        std::string name;
        std::string_view bytes;
        nqeg::FormUploadFile(req, &name, &bytes);
    }
    return 0;
}
