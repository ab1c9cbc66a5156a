// The local file source made known to the session start when the library loads.
#include "netclient/api/SourceAdapter.h"
#include "netclient/record/replay/AVSourceFile.h"

namespace netclient {
namespace {
const bool g_registered = [] {
    RegisterSourceMaker(SourceClass::kLocalFile, &MakeAdaptedSource<CAVSource_File>);
    return true;
}();
}  // namespace
}  // namespace netclient
