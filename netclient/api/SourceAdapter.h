#pragma once
// A stream source class of the library's source base (a JThread with
// SetSession, Open, Close, Stop, the recording calls of IRecord and
// SetRecordFlag) as the ISessionSource a session drives, so that a source
// module makes its classes known with one line each:
//
//   netclient::RegisterSourceMaker(netclient::SourceClass::kRtspTcp,
//                                  &netclient::MakeAdaptedSource<CAVSource_RTSP_TCP>);
//
// The source is given the session (with its queues) when it is made.
#include <memory>

#include "netclient/api/SessionSource.h"

namespace netclient {

template <class Source>
class AdaptedSource : public ISessionSource {
public:
    explicit AdaptedSource(ClientSession& session) { source_.SetSession(&session); }

    int Open() override { return source_.Open(); }
    int Start() override { return source_.Start(); }
    int Stop() override { return source_.Stop(); }
    void Close() override { source_.Close(); }
    int IsRecording() override { return source_.IsRecording(); }
    int StartRecord() override { return source_.StartRecord(); }
    int StopRecord() override { return source_.StopRecord(); }
    int IsAlarmRecording() override { return source_.IsAlarmRecording(); }
    int StartAlarmRecord() override { return source_.StartAlarmRecord(); }
    int StopAlarmRecord() override { return source_.StopAlarmRecord(); }
    void SetRecordFlag(uint32_t flag) override { source_.SetRecordFlag(static_cast<int>(flag)); }
    int SetSpeed(int step) override {
        if constexpr (requires { source_.SetSpeed(step); })
            return source_.SetSpeed(step);
        else
            return 0;
    }
    bool OverlayRecording() const override { return source_.OverlayRecording(); }
    bool OverlayAlarmOut() const override { return source_.OverlayAlarmOut(); }
    int IsAlarmOutOn() override {
        if constexpr (requires { source_.IsAlarmOutOn(); }) return source_.IsAlarmOutOn();
        return 0;
    }
    int SetAlarmOutOn() override {
        if constexpr (requires { source_.SetAlarmOutOn(); }) return source_.SetAlarmOutOn();
        return 0;
    }
    int SetAlarmOutOff() override {
        if constexpr (requires { source_.SetAlarmOutOff(); }) return source_.SetAlarmOutOff();
        return 0;
    }

    Source& Get() { return source_; }

private:
    Source source_;
};

template <class Source>
std::unique_ptr<ISessionSource> MakeAdaptedSource(ClientSession& session, CIConduit*, CIConduit*) {
    return std::make_unique<AdaptedSource<Source>>(session);
}

}  // namespace netclient
