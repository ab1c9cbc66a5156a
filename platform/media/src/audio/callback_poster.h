#pragma once
// Delivers the notifications of one wave device to its callback, in the
// order they were raised, from a thread of its own so that the audio thread
// never waits. CALLBACK_THREAD posts to the thread's queue; a thread that is
// alive but has not made its queue yet (it was started just before the open)
// is tried again for up to two seconds, so that no buffer is lost.
//
// Post may be called from any thread, also SDL's audio thread.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/media/mmsystem.h"

namespace kdx::media::audio {

class CallbackPoster {
public:
    // kind: CALLBACK_NULL or CALLBACK_THREAD (callback = the thread id).
    CallbackPoster(DWORD kind, DWORD_PTR callback);
    // Delivers what is pending, then ends the thread.
    ~CallbackPoster();
    CallbackPoster(const CallbackPoster&) = delete;
    CallbackPoster& operator=(const CallbackPoster&) = delete;

    void Post(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    struct Note {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    void Run();
    void Deliver(const Note& n) const;

    const DWORD threadId_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Note> pending_;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace kdx::media::audio
