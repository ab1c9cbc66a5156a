// Fuzz target: the SDP readings of a DESCRIBE reply (codec tables, tracks,
// parameter sets and the SPS parse) over the input as reply text, and the SPS
// parse over the raw input.
#include <cstdint>
#include <string>

#include "netclient/source/SdpInfo.h"

using namespace netclient;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    SdpInfo sdp;
    ReadSdp(text.c_str(), sdp);
    for (uint8_t codec : {kVideoH264, kVideoH265}) {
        const SpsInfo info(codec, text.c_str());
        info.GetWidth();
        Base64DecodeString(info.PpsText().data(), info.PpsText().size(), true);
    }
    SpsInfo raw(kVideoH264, nullptr);
    raw.ParseSps(data, size);
    IsMulticastAddressText(sdp.video.address);
    return 0;
}
