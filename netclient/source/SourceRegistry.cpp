// The live source classes made known to the session start when the library
// loads: RTSP over TCP and UDP, multicast, the recorder's live TCP protocol
// and the proprietary UDP stream.
#include "netclient/api/SourceAdapter.h"
#include "netclient/source/AVSourcePvqTcp.h"
#include "netclient/source/AVSourceRtspTcp.h"
#include "netclient/source/AVSourceRtspUdp.h"
#include "netclient/source/AVSourceUdp.h"

namespace netclient {
namespace {

// The registry's table and lock are constant-initialised, so this may run
// before or after the registry's own file is initialised.
const bool g_registered = [] {
    RegisterSourceMaker(SourceClass::kRtspTcp, &MakeAdaptedSource<CAVSource_RTSP_TCP>);
    RegisterSourceMaker(SourceClass::kRtspUdp, &MakeAdaptedSource<CAVSource_RTSP_UDP>);
    RegisterSourceMaker(SourceClass::kMulticast, &MakeAdaptedSource<CAVSourceMulticast>);
    RegisterSourceMaker(SourceClass::kRecorderTcp, &MakeAdaptedSource<CAVSource_PVQ_TCP>);
    RegisterSourceMaker(SourceClass::kUdp, &MakeAdaptedSource<CAVSource_UDP>);
    return true;
}();

}  // namespace
}  // namespace netclient
