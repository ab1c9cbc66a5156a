// The relay's parsers of outside input over arbitrary bytes: the routing of a
// plain first request, talk and device-command requests, the field rewrite,
// RTSP framing and headers, descriptions, and the viewer-side request handler.
#include <cstddef>
#include <cstdint>
#include <string>

#include "egserver/relay/ControlRelay.h"
#include "egserver/relay/PlainRequest.h"
#include "egserver/relay/RelayCookie.h"
#include "egserver/relay/RtspProtocol.h"
#include "egserver/relay/RtspText.h"
#include "egserver/relay/SourceRtspTcp.h"
#include "egserver/relay/TalkRelay.h"

namespace {
class Session : public nqeg::CRtspProtocol {
public:
    explicit Session(std::string answer) { info_.describeAnswer = std::move(answer); }

protected:
    bool SendText(std::string_view) override { return true; }
    bool Running() override { return true; }
    bool PeerKnown() override { return true; }
    int LookUpSource(int, nqeg::SourceInfo* out) override {
        *out = info_;
        return 0;
    }
    bool CookieOk(const std::string& cookie) override { return !cookie.empty(); }
    void Sleep(int) override {}

private:
    nqeg::SourceInfo info_;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    nqeg::ClassifyPlainRequest(text);
    nqeg::AliveSessionName(text);
    nqeg::CookieLine(text);
    nqeg::QueryCookie(text);
    uint32_t a, b;
    nqeg::ParseTalkRequest(text, &a, &b);
    nqeg::ControlRequest req;
    nqeg::ParseControlRequest(text, &req);
    std::string out;
    nqeg::RewriteControlFields(&out, text, 1 + int(size % 2), 120);

    const long whole = nqeg::rtsp::WholeMessageLength(text);
    std::string_view v;
    nqeg::rtsp::HeaderValue(text, "Content-Base", &v);
    nqeg::rtsp::MediaControl(text, "video");
    nqeg::RelayDescribeAnswer(text, ": 1", "rtsp://127.0.0.1/1/");
    nqeg::SOURCE_RTSP_TCP::IsKeyPacket(96, data, uint32_t(size));

    // Requests one after the other, as a viewer's connection delivers them.
    Session s(text);
    std::string pending = text;
    for (int i = 0; i < 8; ++i) {
        const long n = nqeg::rtsp::WholeMessageLength(pending);
        if (n <= 0) break;
        s.HandleRequest(pending.substr(0, size_t(n)));
        pending.erase(0, size_t(n));
    }
    (void)whole;
    return 0;
}
