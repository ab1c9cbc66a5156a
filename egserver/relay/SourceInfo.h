#pragma once
// What a media source tells a new viewer: where the device is and how its
// stream is described.
#include <cstdint>
#include <string>

#include "egserver/NQEGServer.h"

namespace nqeg {

struct SourceInfo {
    DEVICE_ADDRESS address{};    // the host's answer; kind 0, transport 1
    uint8_t payloadType = 96;    // 26 for JPEG, else 96 (H.264)
    std::string parameterSets;   // after "sprop-parameter-sets=", at most 159 characters
    std::string describeAnswer;  // the device's whole answer to DESCRIBE
    // The tracks' controls of the description: a viewer's SETUP names one.
    std::string videoControl, audioControl;
};

}  // namespace nqeg
