#pragma once
// SDL's audio for wave audio, DirectSound and PlaySound: the subsystem is
// started once per process on first use, on the driver SDL picks (or
// SDL_AUDIODRIVER names). When that driver offers no output device at all
// (a machine without sound), the dummy driver takes its place, which keeps
// real time and plays nowhere.
#include <SDL.h>

#include <string>

#include "platform/media/mmsystem.h"

namespace kdx::media::audio {

// False when no driver, not even the dummy one, starts.
bool Ready();

// The SDL spec of a PCM format (8-bit unsigned, 16- or 32-bit signed little
// endian, 1 to 8 channels, 1 Hz to 384 kHz, block align and byte rate
// consistent); false when the format is not one of those.
bool SpecOf(const WAVEFORMATEX& format, SDL_AudioSpec* spec);

// Opens the default output or capture device at exactly that format (SDL
// converts for the device), paused; 0 on failure (the reason is logged).
SDL_AudioDeviceID OpenDevice(bool capture, const WAVEFORMATEX& format, SDL_AudioCallback callback, void* user);

// The value of silence in that format's samples.
inline uint8_t SilenceOf(const WAVEFORMATEX& format) { return format.wBitsPerSample == 8 ? 0x80 : 0; }

// Devices SDL lists (the dummy and disk drivers have one of each).
int DeviceCount(bool capture);

}  // namespace kdx::media::audio
