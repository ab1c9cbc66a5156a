// The presentation URL of a session and the Digest response (the parts of
// RtspText.h that need the session and the digest routines).
#include <cstdio>
#include <cstring>

#include "netclient/core/ClientSession.h"
#include "netclient/core/Library.h"
#include "netclient/core/TextHelpers.h"
#include "netclient/source/RtspText.h"

namespace netclient {

// ---- URL and authorisation --------------------------------------------------------------------

std::string HostPart(const char* host) { return std::string(host, std::strcspn(host, "/")); }

// The first branch that applies wins: replay, a path in the host text, a stored server kind of -1,
// the monitor form, then the plain channel. Some branches store serverKind, which later calls
// read, so a call can change the next one's result.
std::string MakePresentationUrl(ClientSession& s) {
    const std::string root = "rtsp://" + HostPart(s.host) + ":" + std::to_string(s.port);
    const unsigned channel = s.param.channel;
    char number[16];
    if (s.remoteReplay.load()) {
        std::snprintf(number, sizeof number, "%02u", channel);
        std::string url = root + "/replay/" + number + "?stime=" + s.replayStartTime;
        s.serverKind = 2;
        if (s.recordId.load() > 0) url += "?rid=" + std::to_string(s.recordId.load());
        return url;
    }
    // HostPart cut root at the slash, so the path is put back from hostCopy.
    if (const char* slash = std::strchr(s.hostCopy, '/')) {
        s.serverKind = -1;
        return root + slash;
    }
    if (s.serverKind.load() == -1) return root;
    // Channel 12 gives /monitor/012; channels below 10 and other device kinds fall through to the
    // plain number.
    if (channel >= 10 && channel <= 999 && s.param.deviceKind == 2) {
        std::snprintf(number, sizeof number, "%03u", channel);
        s.serverKind = 2;
        return root + "/monitor/" + number;
    }
    std::string url = root + "/" + std::to_string(channel);
    // The server's relay serves logged-in operators only.
    if (s.relayFlag.load() == 1) {
        const std::string cookie = OperatorCookie();
        if (!cookie.empty()) url += "?cookie=" + cookie;
    }
    return url;
}

std::string BuildDigestResponse(const char* user, const char* realm, const char* password, const char* nonce,
                                const char* method, const char* uri) {
    // std::string cannot be built from null. Empty texts are accepted and hashed.
    if (!user || !realm || !password || !nonce || !method || !uri) return {};
    const std::string ha1 = MD5Hex((std::string(user) + ":" + realm + ":" + password).c_str());
    // method and uri must be those of the request that carries this value, since the server hashes
    // the same texts to compare.
    const std::string ha2 = MD5Hex((std::string(method) + ":" + uri).c_str());
    return MD5Hex((ha1 + ":" + nonce + ":" + ha2).c_str());
}

}  // namespace netclient
