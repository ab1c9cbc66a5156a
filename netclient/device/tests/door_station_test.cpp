// The door station's TLS commands (keep-door-open, door control with its
// challenge) and the alarm output against the door-station simulator (in
// process, and the kdx-doorsim program): what the station ends up with, the
// pinned certificate, and the failure results.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "netclient/NQNetClient.h"
#include "netclient/api/SourceAdapter.h"
#include "netclient/api/StreamSession.h"
#include "netclient/core/ServerTrust.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/record/AVSource.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tools/doorsim/DoorStation.h"

using namespace netclient;

namespace {
constexpr char kHost[] = "127.0.0.1";

class DoorStationCommands : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KDX_HOME", home_.str().c_str(), 1);
        std::filesystem::create_directories(home_.path / "Data");
        doorsim::StationConfig c;
        c.tlsControl = true;
        c.password = "door-pass";
        station_ = std::make_unique<doorsim::Station>(c);
        ASSERT_TRUE(station_->Start());
    }
    void TearDown() override { unsetenv("KDX_HOME"); }
    int Port() const { return station_->TlsPort(); }
    // A set reads no reply: the station may take it after the call returned.
    bool WaitKeepText(const std::string& want) {
        for (int i = 0; i < 300; ++i) {
            if (station_->KeepDoorText() == want) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    int Get(std::string* out, int size = 4096) {
        std::vector<char> buf(size_t(size), 'x');
        const int r = NQNET_ClientKDXKeepDoorOpen(kHost, Port(), buf.data(), size, 1);
        *out = buf.data();
        return r;
    }

    TempDir home_;
    std::unique_ptr<doorsim::Station> station_;
};

TEST_F(DoorStationCommands, KeepDoorOpenRoundTripPinsTheStation) {
    // Every byte but the terminator, and more than one TLS record's worth.
    std::string text;
    for (int i = 0; i < 120; ++i)
        for (int b = 1; b < 256; ++b) text += char(b);
    EXPECT_EQ(NQNET_ClientKDXKeepDoorOpen(kHost, Port(), text.data(), int(text.size()) + 1, 0), 0);
    ASSERT_TRUE(WaitKeepText(text));
    EXPECT_EQ(ServerPin(kHost, Port()), station_->CertificateSha256()) << "pinned on first contact";

    std::string got;
    ASSERT_EQ(Get(&got, int(text.size()) + 1), 0);
    EXPECT_TRUE(got == text) << "got " << got.size() << " of " << text.size() << " bytes";
    // A smaller buffer keeps what fits with its terminator.
    ASSERT_EQ(Get(&got, 11), 0);
    EXPECT_EQ(got, text.substr(0, 10));
    // A set reads the text only up to its terminator or its length.
    char shortText[] = "08:00-18:00\0tail";
    EXPECT_EQ(NQNET_ClientKDXKeepDoorOpen(kHost, Port(), shortText, int(sizeof shortText), 0), 0);
    EXPECT_TRUE(WaitKeepText("08:00-18:00"));
    char cut[] = "08:00-18:00";
    EXPECT_EQ(NQNET_ClientKDXKeepDoorOpen(kHost, Port(), cut, 5, 0), 0);
    EXPECT_TRUE(WaitKeepText("08:00"));
}

TEST_F(DoorStationCommands, DoorControlAnswersTheChallenge) {
    EXPECT_EQ(NQNET_ClientKDXCloseDoor(kHost, Port(), "door-pass"), 0);
    EXPECT_EQ(NQNET_ClientKDXHoldDoor(kHost, Port(), "door-pass", 2), 0);
    EXPECT_EQ(station_->DoorControls(), (std::vector<int>{0, 2}));
    EXPECT_EQ(NQNET_ClientKDXHoldDoor(kHost, Port(), "wrong", 1), -8);
    EXPECT_EQ(NQNET_ClientKDXCloseDoor(kHost, Port(), nullptr), -8);
    EXPECT_EQ(station_->DoorControls().size(), 2u);
}

TEST_F(DoorStationCommands, FailureResults) {
    char text[64] = "x";
    EXPECT_EQ(NQNET_ClientKDXKeepDoorOpen(kHost, 1, text, sizeof text, 1), -10);
    EXPECT_EQ(NQNET_ClientKDXCloseDoor(kHost, 1, "door-pass"), -10);
    EXPECT_EQ(NQNET_ClientKDXHoldDoor(kHost, 1, "door-pass", 1), -10);
    EXPECT_EQ(NQNET_ClientKDXCloseDoor("no-such-station.invalid", Port(), "door-pass"), -3);
    EXPECT_EQ(NQNET_ClientKDXKeepDoorOpen(kHost, Port(), text, 0, 1), -3);
    EXPECT_EQ(NQNET_ClientKDXKeepDoorOpen(kHost, Port(), text, 2621184, 0), -3) << "past the message bound";
    EXPECT_EQ(NQNET_ClientKDXKeepDoorOpen(kHost, Port(), nullptr, 64, 1), -3);

    // Malformed: a keep-door-open reply without its end mark; a door control
    // answered with success at once, without a challenge.
    station_->Fault().malformed = true;
    EXPECT_EQ(NQNET_ClientKDXKeepDoorOpen(kHost, Port(), text, sizeof text, 1), -3);
    EXPECT_EQ(NQNET_ClientKDXCloseDoor(kHost, Port(), "door-pass"), -3);
    station_->Fault().malformed = false;
    // A reply cut off half-way.
    station_->Fault().dropMidReply = true;
    EXPECT_EQ(NQNET_ClientKDXHoldDoor(kHost, Port(), "door-pass", 1), -3);
    station_->Fault().dropMidReply = false;
    EXPECT_TRUE(station_->DoorControls().empty());
}

TEST_F(DoorStationCommands, AnotherCertificateIsRefused) {
    ASSERT_EQ(NQNET_ClientKDXCloseDoor(kHost, Port(), "door-pass"), 0);
    station_->SetKeepDoorText("kept");
    station_->Fault().otherCertificate = true;
    const int controls = station_->Counter("door_control"), keeps = station_->Counter("keep_control");
    char text[64] = "changed";
    EXPECT_EQ(NQNET_ClientKDXKeepDoorOpen(kHost, Port(), text, sizeof text, 0), -11);
    EXPECT_EQ(NQNET_ClientKDXCloseDoor(kHost, Port(), "door-pass"), -11);
    EXPECT_EQ(NQNET_ClientKDXHoldDoor(kHost, Port(), "door-pass", 1), -11);
    EXPECT_EQ(station_->Counter("door_control"), controls) << "nothing reaches a station with another certificate";
    EXPECT_EQ(station_->Counter("keep_control"), keeps);
    EXPECT_EQ(station_->KeepDoorText(), "kept");
    station_->Fault().otherCertificate = false;
    EXPECT_EQ(NQNET_ClientKDXHoldDoor(kHost, Port(), "door-pass", 1), 0) << "the pinned certificate again";
}

TEST_F(DoorStationCommands, UploadAddressReachesTheStation) {
    const auto port = uint16_t(station_->MctpPort());
    EXPECT_EQ(NQNET_ClientSetKDXRecordServerUrl(kHost, port, "admin", "door-pass", "10.1.2.3", 2121, "ftp", "pw:@1"),
              1);
    doorsim::UploadAddress t = station_->UploadTarget();
    EXPECT_EQ(t.host, "10.1.2.3");
    EXPECT_EQ(t.port, 2121);
    EXPECT_EQ(t.ftpUser, "ftp");
    EXPECT_EQ(t.ftpPassword, "pw:@1") << "the account travels in base64, '@' and all";
    EXPECT_EQ(NQNET_ClientSetKDXRecordServerUrl(kHost, port, "admin", "wrong", "10.9.9.9", 21, "x", "y"), 0);
    EXPECT_EQ(station_->UploadTarget().host, "10.1.2.3");
}

// ---- alarm output -------------------------------------------------------------------------

// A source of the source base with nothing to stream: the session's alarm
// output flag is the base's own.
class IdleSource : public CAVSource {
public:
    int Open() override { return 1; }
    void Close() override {}
    int Run() override { return 0; }
    int Stop() override { return 0; }
    int SetSpeed(int) override { return 0; }
};

TEST_F(DoorStationCommands, AlarmOutputInBothFormsWithAndWithoutASession) {
    const int text = station_->MctpPort(), http = station_->HttpPort() + 2000;
    // Without a session the device switches but the result stays 0.
    EXPECT_EQ(NQNET_ClientStartAlarmOut(nullptr, kHost, text, 3, "admin", "pass", 1), 0);
    EXPECT_EQ(station_->AlarmOutput(3), 1);
    EXPECT_EQ(NQNET_ClientStopAlarmOut(nullptr, kHost, text, 3, "admin", "pass", 1), 0);
    EXPECT_EQ(station_->AlarmOutput(3), 0);
    // The HTTP form goes 2,000 below the given port, with the web account.
    EXPECT_EQ(NQNET_ClientStartAlarmOut(nullptr, kHost, http, 5, "admin", "webpass", 0), 0);
    EXPECT_EQ(station_->AlarmOutput(5), 1);
    EXPECT_EQ(NQNET_ClientStopAlarmOut(nullptr, kHost, http, 5, "admin", "wrong", 0), 0);
    EXPECT_EQ(station_->AlarmOutput(5), 1) << "a refused account switches nothing";

    StreamSession session;
    session.sourceObject = MakeAdaptedSource<IdleSource>(session, nullptr, nullptr);
    session.source = session.sourceObject.get();
    auto& source = static_cast<AdaptedSource<IdleSource>&>(*session.sourceObject).Get();
    NQNET_HANDLE h = &session;
    struct Step {
        bool start;
        int port, textMode;
        const char* password;
        int result, sourceFlag, stationState;
    };
    const Step steps[] = {
        {true, http, 0, "webpass", 1, 1, 1},   // on
        {true, text, 1, "", 1, 1, 1},          // already on
        {false, text, 1, "", 1, 0, 0},         // off
        {false, http, 0, "webpass", 1, 0, 0},  // already off
        {true, http, 0, "wrong", 0, 0, 0},     // refused: the flag stays
        {true, 1500, 0, "webpass", 0, 0, 0},   // no port 2,000 below
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        const int r = s.start ? NQNET_ClientStartAlarmOut(h, kHost, s.port, 5, "admin", s.password, s.textMode)
                              : NQNET_ClientStopAlarmOut(h, kHost, s.port, 5, "admin", s.password, s.textMode);
        EXPECT_EQ(r, s.result);
        EXPECT_EQ(source.IsAlarmOutOn(), s.sourceFlag);
        EXPECT_EQ(session.source->OverlayAlarmOut(), s.sourceFlag != 0) << "the display's ALARM mark";
        EXPECT_EQ(station_->AlarmOutput(5), s.stationState);
    }
    // A device that does not answer "200 OK".
    station_->Fault().malformed = true;
    EXPECT_EQ(NQNET_ClientStartAlarmOut(h, kHost, text, 5, "admin", "", 1), 0);
    EXPECT_EQ(source.IsAlarmOutOn(), 0);
}

// ---- the program ---------------------------------------------------------------------------

TEST(DoorStationProgram, TheProgramsTlsServiceTakesTheCommands) {
    TempDir home;
    setenv("KDX_HOME", home.str().c_str(), 1);
    std::filesystem::create_directories(home.path / "Data");
    e2e::DoorSim sim;
    ASSERT_TRUE(sim.Start({"--station", "name=A,tls=0,password=door-pass"}));
    const int port = sim.StationPorts("A").tls;
    ASSERT_GT(port, 0);
    char text[] = "Mon 08:00-18:00";
    EXPECT_EQ(NQNET_ClientKDXKeepDoorOpen(kHost, port, text, sizeof text, 0), 0);
    char back[64] = {};
    for (int i = 0; i < 300 && std::string(back) != text; ++i) {
        ASSERT_EQ(NQNET_ClientKDXKeepDoorOpen(kHost, port, back, sizeof back, 1), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_STREQ(back, text);
    EXPECT_EQ(NQNET_ClientKDXHoldDoor(kHost, port, "door-pass", 1), 0);
    EXPECT_EQ(NQNET_ClientKDXCloseDoor(kHost, port, "wrong"), -8);
    unsetenv("KDX_HOME");
}

}  // namespace
