#pragma once
// Text helpers of the relay's RTSP sides (towards the device and towards the
// viewers): whole-message framing, header lookup and the pieces of a
// description the relay needs. Pure functions over bounded views.
#include <cstddef>
#include <string>
#include <string_view>

namespace nqeg::rtsp {

// Largest RTSP message (header block and body) either side accepts.
constexpr size_t kMaxMessage = 4095;

// Length of the first whole message in buf: its header block up to the blank
// line and a body of its Content-Length. 0 while it is not whole yet; -1 when
// it cannot become whole within limit bytes or its Content-Length is not a
// number.
long WholeMessageLength(std::string_view buf, size_t limit = kMaxMessage);

// The value of header `name` (matched without regard to case at the start of
// a line, followed by ':'), without the blanks around it; false when absent.
bool HeaderValue(std::string_view message, std::string_view name, std::string_view* value);

// The text after the first `key` up to (not including) the first of `stops`
// or the end; empty when key is absent.
std::string_view TextAfter(std::string_view text, std::string_view key, std::string_view stops);

// The control attribute ("a=control:") of the first media section of kind
// ("video", "audio") of a description; empty when there is none.
std::string MediaControl(std::string_view description, std::string_view kind);

// Joins a track's control to the base address: an absolute control stands
// alone, a relative one follows the base.
std::string TrackAddress(std::string_view base, std::string_view control);

}  // namespace nqeg::rtsp
