#include "netclient/record/AVSource.h"

#include "netclient/audio/AVSound.h"
#include "netclient/core/Notify.h"
#include "netclient/media/AVDisplay.h"

CAVSource::CAVSource() = default;

CAVSource::~CAVSource() {
    // The body uses the subclass's members: it has ended before any of them
    // goes (subclasses stop it in their own destructors); this is the last net.
    RequestStop();
    Join();
    if (sound_) sound_->StopPlayer();
}

void CAVSource::SetSession(ClientSession* session) {
    session_ = session;
    videoQueue_ = session ? session->videoQueue : nullptr;
    audioQueue_ = session ? session->audioQueue : nullptr;
}

int CAVSource::Thread() {
    ThreadStarted();
    return Run();
}

int CAVSource::StopRecord() { return 1; }

int CAVSource::StopAlarmRecord() { return 1; }

bool CAVSource::OverlayRecording() const {
    return recordFlag_.load() != 0 || const_cast<CAVSource*>(this)->recorder_->IsRecording() != 0;
}

int CAVSource::StopSource() {
    RequestStop();
    if (recorder_->IsRecording()) recorder_->StopRecord();
    if (recorder_->IsAlarmRecording()) recorder_->StopAlarmRecord();
    Join();
    if (session_) netclient::NotifySession(*session_, netclient::kNotifyStream, netclient::kStateLost);
    return 0;
}

bool CAVSource::WaitSteps(int steps) {
    for (int i = 0; i < steps; ++i) {
        if (WaitForStop(100)) return false;
    }
    return !Stopping();
}

bool CAVSource::IsReplay() const { return session_ && (session_->localReplay.load() || session_->remoteReplay.load()); }

void CAVSource::MakeReplaySound() {
    if (!IsReplay()) return;
    sound_ = std::make_unique<CAVSound>();
    sound_->SetSession(session_);
    sound_->SetConduit(audioQueue_);
}

bool CAVSource::StartReplaySound() { return !sound_ || sound_->Start() == 0; }

void CAVSource::StopReplaySound() {
    if (sound_) sound_->StopPlayer();
}

void CAVSource::ReleaseReplaySound() {
    StopReplaySound();
    sound_.reset();
}

void CAVSource::MakeDisplay() {
    display_ = std::make_unique<CAVDisplay>();
    display_->Attach(session_);
    session_->display = display_.get();
}

bool CAVSource::StartDisplay() {
    if (!display_->OpenDecoder()) return false;
    if (display_->Start() != 0) {
        display_->CloseDecoder();
        return false;
    }
    displayStarted_ = true;
    return true;
}

void CAVSource::StopDisplay() {
    if (!displayStarted_) return;
    display_->Stop();
    display_->CloseDecoder();
    displayStarted_ = false;
}

void CAVSource::ReleaseDisplay() {
    if (!display_) return;
    display_->Stop();
    display_->CloseDecoder();
    displayStarted_ = false;
    if (session_ && session_->display == display_.get()) session_->display = nullptr;
    display_.reset();
}
