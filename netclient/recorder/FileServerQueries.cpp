// The recording file server's channel list and record list: one plain HTTP
// request each, the reply body appended unchanged to the caller's string.
// A body above 16 MiB ends the transfer (a failure): the caller's memory is
// not the file server's to fill.
#include <string>

#include "netclient/NQNetClient.h"
#include "netclient/recorder/RecorderLink.h"
#include "platform/base/kernel.h"
#include "socket/CurlSocket.h"

namespace {
constexpr size_t kMaxBody = 16u << 20;

// Counts the bytes of this transfer by itself, because the caller's string may already hold text
// that must not count towards the limit.
struct Target {
    std::string* body;
    size_t added = 0;
};

// libcurl calls this for each chunk and ends the transfer when the result differs from the chunk's
// size. The check comes before the append: with 16777000 bytes added, a chunk of 1000 would pass
// 16777216 and is refused whole. Earlier chunks stay in the caller's string.
size_t AppendReplyToString(char* data, size_t size, size_t count, void* userdata) {
    auto* t = static_cast<Target*>(userdata);
    const size_t n = size * count;
    if (t->added + n > kMaxBody) return 0;
    t->body->append(data, n);
    t->added += n;
    return n;
}

// Gives 0 for a "200 OK" reply, -1 for another status, -5 for bad arguments or a failed transfer,
// and noObject when no curl handle can be made.
int Query(const std::string& pathAndQuery, const char* host, int port, std::string* body, int noObject) {
    if (!body || !host || !netclient::recorder::SafeQueryText(host)) return -5;
    CurlSocket c(false);
    if (!c.easyInit()) return noObject;
    Target t{body};
    c.easySetopt(CURLOPT_WRITEFUNCTION, reinterpret_cast<void*>(&AppendReplyToString));
    // The Target can live on the stack because the transfer runs entirely inside easyPerform.
    c.easySetopt(CURLOPT_WRITEDATA, &t);
    const std::string url = "http://" + std::string(host) + ":" + std::to_string(port) + pathAndQuery;
    if (!c.easyPerform(url.c_str())) return -5;
    // The status is checked after the body has arrived, so the text of an error page is appended
    // as well.
    return c.getResponseHeader().find("200 OK") != std::string::npos ? 0 : -1;
}
}  // namespace

extern "C" NQNET_API int NQNET_ClientFileServerGetChannel(const char* host, int port, std::string* body) {
    return Query("/manager?action=ipcbaseqry&time=" + std::to_string(GetTickCount()), host, port, body, -5);
}

extern "C" NQNET_API int NQNET_ClientFileServerRecordQuery(const char* host, int port, int count, const int* chans,
                                                           const char* datestr, const char* starttime,
                                                           std::string* body) {
    using netclient::recorder::SafeQueryText;
    // Also turns away null pointers, which must not reach the string building below.
    if (!SafeQueryText(datestr) || !SafeQueryText(starttime) || count < 0) return -5;
    // The keys end in '&', so "locktype" can follow directly. An empty result means that the list
    // grew too long.
    const std::string keys = netclient::recorder::ChannelKeys(count, chans);
    if (keys.empty()) return -5;
    return Query(std::string("/manager?action=recordquery&datestr=") + datestr + "&starttime=" + starttime + "&" +
                     keys + "locktype=alltype&time=" + std::to_string(GetTickCount()),
                 host, port, body, -11);
}
