#pragma once
// The main frame's alarm sound, held in memory so that it can loop without
// touching the disk: loaded from the program's "Sound" folder each time an
// alarm sound starts, played from memory, asynchronously and looping.
#include <cstddef>
#include <cstdint>

class AlarmSoundClip {
public:
    // Sound files beyond this size are refused (a bell is a few hundred KB).
    static constexpr size_t kMaxBytes = 64u << 20;

    AlarmSoundClip() = default;
    ~AlarmSoundClip();
    AlarmSoundClip(const AlarmSoundClip&) = delete;
    AlarmSoundClip& operator=(const AlarmSoundClip&) = delete;

    // Stops what the process plays and drops the held sound, then reads the
    // whole file (a Windows-form path) as raw bytes. 1 on success, 0 on any
    // failure; a failed load leaves the loaded flag as it was.
    int Load(const wchar_t* path);
    // Stops any sound of the process and frees the buffer unless borrowed.
    void Release();
    // Plays the held sound from memory, looping, without a default sound;
    // false when nothing is held or the platform refuses it.
    bool PlayLooping() const;

    const uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }

    int m_waveDeviceCount = 0;  // set by the frame
    int m_loaded = 0;
    uint8_t* m_data = nullptr;
    int m_borrowed = 0;  // the buffer belongs to someone else

private:
    size_t m_size = 0;
};
