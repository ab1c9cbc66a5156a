#pragma once
// Owns the media sources of the relay, keyed by the id a viewer names in its
// RTSP address; makes a source on the first request for an id.
//
// Locking: the manager lock guards the map and is held around every call made
// on a source found in it, including the host's device lookup when a source
// is made. Sources are shared: a streaming session keeps its source alive
// until it has stopped reading it, also when the source leaves the map.
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "egserver/relay/AVSource.h"

namespace nqeg {

class SourceManager {
public:
    ~SourceManager() { RemoveAll(); }

    // 0 streaming (*out and *info set); 1 starting or full; 100 to 105 the
    // source's status while it does not stream; -5 unknown to the host, not
    // an RTSP device, or the source could not be opened; -3 out of memory.
    int GetSource(int id, std::shared_ptr<CAVSource>* out, SourceInfo* info);
    // Lists session on the source id (under the lock): the source, or null
    // when there is none.
    std::shared_ptr<CAVSource> AddClient(int id, CRTSPClient* session);
    // 0, or -1 when the source or the session on it is unknown.
    int RemoveClient(int id, CRTSPClient* session);
    void RemoveAll();

    // The exports' lookups: -2 (stop) or -1 for an unknown id.
    int Stop(int id);
    int BitRate(int id, int* out);
    int ClientCount(int id, int* out);
    int Clients(int id, std::vector<CRTSPClient*>* out);
    int SetLimitedConn(int id, int limit);
    int Count();

    // A viewer's device command on a plain connection: 0 a source took the
    // socket; -1 refused (the caller closes it).
    int ForwardControl(int fd, std::string_view request);

private:
    std::mutex lock_;
    std::map<int, std::shared_ptr<CAVSource>> sources_;
};

}  // namespace nqeg
