#pragma once
// A session of the HTTP action API: serves the requests of one connection,
// one whole request at a time, until the client closes or the host stops it.
#include "egserver/Client.h"

namespace nqeg {

class CHTTPClient : public CClient {
public:
    CHTTPClient() : CClient(kProtocolHttp) {}

protected:
    void Serve() override;
};

}  // namespace nqeg
