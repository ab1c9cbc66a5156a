#pragma once
// The sound players.
//
// CAVSound plays one replay session's audio conduit: frames are decoded by
// the session's audio codec and written to a wave-out player of their own;
// while the session's sound is off or its replay speed is not 0 the decoded
// length is played as silence.
//
// CSound_Static is the one process-wide player of live audio: every live
// session whose sound is on puts its frames into the one live audio conduit,
// and the player plays the session made current by Play. The player lock is
// held by its thread for a whole play, so Play waits until the current play
// ends: the host silences one session (Silence) before it makes another
// current. A change of the current session's codec is followed without a new
// Play. The player keeps only the session's address, so a session leaves it
// (Forget) before it is freed.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/thread/JThread.h"
#include "netclient/audio/AudioDec.h"
#include "netclient/audio/WaveOut.h"
#include "netclient/core/WaitEvent.h"

struct ClientSession;
class CIConduit;
class CBufferConduit;

class CAVSound : public JThread, public CAudioDec {
public:
    CAVSound();
    ~CAVSound() override;

    void SetSession(ClientSession* session) { session_ = session; }
    void SetConduit(CIConduit* conduit) { conduit_ = conduit; }
    // Ends the thread and closes the wave-out player.
    virtual void StopPlayer();

protected:
    int Thread() override;
    // Decoder and frame capacity for a codec (by the player's own table).
    bool SetUpDecoder(int codec, int sampleRate, int& channels, bool live, uint32_t* capacity);
    void SetWaveFormat(int channels, int sampleRate);
    // Plays pcm in frames of the player's size; false when stopping (or, for
    // the live player, silenced) before all of it was queued.
    bool WritePcm(const uint8_t* pcm, size_t bytes);
    virtual bool Interrupted() { return StopRequested(); }

    ClientSession* session_ = nullptr;
    CIConduit* conduit_ = nullptr;
    uint32_t capacity_ = 2500;
    CWaveOut wave_;
};

class CSound_Static : public CAVSound {
public:
    static constexpr uint32_t kLiveConduitBytes = 65536;

    static CSound_Static& Instance();
    CSound_Static();
    ~CSound_Static() override;

    // The wake event, the lock and a new live audio conduit; false when the
    // conduit cannot be made.
    bool Init();
    // Makes the session current and wakes the player (waits for a play to end).
    void Play(ClientSession* session);
    void Silence() { soundOff_ = 1; }
    // When the session is the current one: silences it, waits for its play to
    // end and leaves the player without a current session. Another session's
    // play goes on.
    void Forget(const ClientSession* session);
    // Releases the live audio conduit.
    void Cleanup();
    void StopPlayer() override;
    CIConduit* LiveConduit();
    bool Playing() const { return playing_.load(); }

protected:
    int Thread() override;
    bool Interrupted() override { return StopRequested() || soundOff_.load(); }

private:
    enum class PlayEnd { kSilenced, kStopped, kCodecChanged, kFailed };
    PlayEnd PlayOnce(std::vector<uint8_t>& frame, std::vector<uint8_t>& pcm);

    std::atomic<int> soundOff_{1};
    std::atomic<bool> playing_{false};
    // session_ as the caller's thread sees it without the player lock, which
    // a play holds throughout.
    std::atomic<const ClientSession*> current_{nullptr};
    netclient::WaitEvent wake_{true, false};
    std::mutex playerLock_;
    std::unique_ptr<CBufferConduit> live_;
};
