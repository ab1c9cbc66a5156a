/*
 * Reads a sound file into a heap buffer and lets PlaySoundW loop from that buffer, which each new
 * load replaces.
 */
#include "manager/controls/AlarmSoundClip.h"

#include <cstring>
#include <string>

#include "ZBFC/ZBString.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/media/mmsystem.h"

AlarmSoundClip::~AlarmSoundClip() { Release(); }

void AlarmSoundClip::Release() {
    // Playback is asynchronous and reads m_data itself, so it has to stop before the buffer is
    // freed.
    PlaySoundW(nullptr, nullptr, 0);
    if (!m_borrowed) delete[] m_data;
    m_data = nullptr;
    m_size = 0;
    m_borrowed = 0;
}

int AlarmSoundClip::Load(const wchar_t* path) {
    Release();
    // The path must fit the 260-byte system code page buffer it always had.
    char ansi[260];
    if (!path || !ZBString::SafeW2A(ansi, sizeof ansi, path)) return 0;
    std::string bytes;
    if (!kdx::ReadFileBounded(kdx::MapPath(path), bytes, kMaxBytes)) return 0;
    // An empty file still loads, with one spare byte, but PlayLooping refuses it because the size
    // is 0.
    m_data = new uint8_t[bytes.size() ? bytes.size() : 1];
    std::memcpy(m_data, bytes.data(), bytes.size());
    m_size = bytes.size();
    m_loaded = 1;
    return 1;
}

bool AlarmSoundClip::PlayLooping() const {
    if (!m_data || !m_size) return false;
    return PlaySoundW(reinterpret_cast<LPCWSTR>(m_data), nullptr, SND_MEMORY | SND_ASYNC | SND_LOOP | SND_NODEFAULT);
}
