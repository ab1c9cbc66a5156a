#pragma once
// Wave audio and PlaySound over SDL2 audio: each wave-out handle is one
// output device, each wave-in handle one capture device, opened on the
// default device of SDL's driver (PulseAudio or PipeWire on a desktop; the
// SDL_AUDIODRIVER environment variable picks another, e.g. "disk" or
// "dummy"). Where no output device exists at all the dummy driver is used,
// which keeps real time and plays nowhere.
//
// Notifications: CALLBACK_THREAD posts MM_WOM_* / MM_WIM_* to the given
// thread's queue (platform/ui, PostThreadMessageW) with wParam = the handle
// and lParam = the WAVEHDR; buffers come back in the order they were given.
// A thread that has not made its queue yet still gets its messages once it
// does. CALLBACK_NULL sends nothing; other kinds are not offered.
//
// Sections: constants / records / wave output / wave input / sounds
#include "platform/base/kernel.h"

// ---- constants ----------------------------------------------------------------------
using MMRESULT = UINT;
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

constexpr UINT WAVE_MAPPER = 0xFFFFFFFF;

constexpr DWORD CALLBACK_TYPEMASK = 0x00070000;
constexpr DWORD CALLBACK_NULL = 0x00000000;
constexpr DWORD CALLBACK_WINDOW = 0x00010000;
constexpr DWORD CALLBACK_TASK = 0x00020000;
constexpr DWORD CALLBACK_THREAD = CALLBACK_TASK;
constexpr DWORD CALLBACK_FUNCTION = 0x00030000;
constexpr DWORD CALLBACK_EVENT = 0x00050000;

constexpr UINT MM_WOM_OPEN = 0x3BB;
constexpr UINT MM_WOM_CLOSE = 0x3BC;
constexpr UINT MM_WOM_DONE = 0x3BD;
constexpr UINT MM_WIM_OPEN = 0x3BE;
constexpr UINT MM_WIM_CLOSE = 0x3BF;
constexpr UINT MM_WIM_DATA = 0x3C0;

constexpr DWORD WHDR_DONE = 0x1;
constexpr DWORD WHDR_PREPARED = 0x2;
constexpr DWORD WHDR_BEGINLOOP = 0x4;
constexpr DWORD WHDR_ENDLOOP = 0x8;
constexpr DWORD WHDR_INQUEUE = 0x10;

constexpr WORD WAVE_FORMAT_PCM = 1;

// ---- records ------------------------------------------------------------------------------
// As in a RIFF "fmt " chunk: 18 bytes, no padding.
#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;  // WAVE_FORMAT_PCM
    WORD nChannels;   // 1 to 8
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;     // nChannels x wBitsPerSample / 8
    WORD wBitsPerSample;  // 8, 16 or 32
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
using LPWAVEFORMATEX = WAVEFORMATEX*;
using LPCWAVEFORMATEX = const WAVEFORMATEX*;

struct WAVEHDR {
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;  // WHDR_*
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};
using LPWAVEHDR = WAVEHDR*;

struct HWAVEOUT__ {
    int unused;
};
struct HWAVEIN__ {
    int unused;
};
using HWAVEOUT = HWAVEOUT__*;
using HWAVEIN = HWAVEIN__*;
using LPHWAVEOUT = HWAVEOUT*;
using LPHWAVEIN = HWAVEIN*;

// ---- wave output --------------------------------------------------------------------------
UINT waveOutGetNumDevs();
// deviceId: WAVE_MAPPER or 0 (the default device). MM_WOM_OPEN is posted.
MMRESULT waveOutOpen(LPHWAVEOUT out, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT h, LPWAVEHDR header, UINT headerSize);
MMRESULT waveOutUnprepareHeader(HWAVEOUT h, LPWAVEHDR header, UINT headerSize);
// Queues the buffer behind the others; playing starts with the first one and
// goes on without a gap while buffers are queued. MM_WOM_DONE when played.
MMRESULT waveOutWrite(HWAVEOUT h, LPWAVEHDR header, UINT headerSize);
// Stops at once and gives every queued buffer back (MM_WOM_DONE, in order).
MMRESULT waveOutReset(HWAVEOUT h);
// WAVERR_STILLPLAYING while buffers are queued; MM_WOM_CLOSE afterwards.
MMRESULT waveOutClose(HWAVEOUT h);

// ---- wave input -----------------------------------------------------------------------------
UINT waveInGetNumDevs();
MMRESULT waveInOpen(LPHWAVEIN in, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR instance,
                    DWORD flags);
MMRESULT waveInPrepareHeader(HWAVEIN h, LPWAVEHDR header, UINT headerSize);
MMRESULT waveInUnprepareHeader(HWAVEIN h, LPWAVEHDR header, UINT headerSize);
// Queues an empty buffer; a full one comes back with MM_WIM_DATA.
MMRESULT waveInAddBuffer(HWAVEIN h, LPWAVEHDR header, UINT headerSize);
MMRESULT waveInStart(HWAVEIN h);
// Stops capturing; a partly filled buffer comes back, empty ones stay queued.
MMRESULT waveInStop(HWAVEIN h);
// Stops and gives every queued buffer back (dwBytesRecorded says how full).
MMRESULT waveInReset(HWAVEIN h);
MMRESULT waveInClose(HWAVEIN h);

// ---- sounds -------------------------------------------------------------------------------
constexpr DWORD SND_SYNC = 0x0;
constexpr DWORD SND_ASYNC = 0x1;
constexpr DWORD SND_NODEFAULT = 0x2;
constexpr DWORD SND_MEMORY = 0x4;
constexpr DWORD SND_LOOP = 0x8;
constexpr DWORD SND_NOSTOP = 0x10;

// One sound at a time per process. With SND_MEMORY, `sound` points at a
// whole RIFF WAVE image (PCM), read as far as its RIFF length says; the
// samples are copied, so the image may go once the call returns. SND_LOOP
// (with SND_ASYNC) repeats until the next call; a null sound stops what
// plays. Sounds by name or file are not offered (FALSE). No default sound
// is ever played.
BOOL PlaySoundW(LPCWSTR sound, HMODULE module, DWORD flags);
