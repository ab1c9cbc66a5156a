// Sections: lifecycle / sessions / the thread / packets / controls
#include "egserver/relay/RelayIo.h"
#include "egserver/relay/SourceRtspTcp.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "egserver/HostBridge.h"
#include "egserver/SharedRoutines.h"
#include "egserver/relay/RTSPClient.h"

namespace nqeg {
using relayio::NowMs;
namespace {
// StorePackets leaves at most one incomplete packet, under 2048 bytes with its framing, so the
// next read has room in this buffer.
constexpr size_t kReadBuffer = 64 * 1024;
}  // namespace

// ---- lifecycle ------------------------------------------------------------------------
SOURCE_RTSP_TCP::SOURCE_RTSP_TCP(int id) : id_(id), video_(kSlotSize, kSlots, true) {}

// The thread executes this class's Run and uses its members, so it is stopped here, before they
// are destroyed, and not left to the base destructor.
SOURCE_RTSP_TCP::~SOURCE_RTSP_TCP() {
    running_ = false;
    if (device_) device_->Close();
    Stop();
}

int SOURCE_RTSP_TCP::Open(const DEVICE_ADDRESS* address) {
    work_.address = *address;
    {
        std::lock_guard<std::mutex> lk(infoLock_);
        info_.address = *address;
    }
    device_ = std::make_unique<RtspDeviceClient>(&work_);
    if (device_->Open() != 0) return -2;
    running_ = true;
    return 0;
}

// Sessions are signalled under their lock but waited for without it: WakeSessions on the thread
// and RemoveClient from a finishing session take the same lock, so holding it across Join or
// WaitFinished could deadlock. With stopSessions 0 the sessions are left as they are.
void SOURCE_RTSP_TCP::Close(int stopSessions) {
    running_ = false;
    RequestStop();
    if (device_) device_->Close();
    std::vector<CRTSPClient*> sessions;
    if (stopSessions) {
        std::lock_guard<std::mutex> lk(sessionsLock_);
        sessions.assign(sessions_.begin(), sessions_.end());
        for (CRTSPClient* s : sessions) s->CloseAndSignal();
    }
    Join();
    for (CRTSPClient* s : sessions) s->WaitFinished(RtspDeviceClient::kAnswerMs);
}

// ---- sessions ---------------------------------------------------------------------------
void SOURCE_RTSP_TCP::AddClient(CRTSPClient* session) {
    std::lock_guard<std::mutex> lk(sessionsLock_);
    sessions_.push_back(session);
}

int SOURCE_RTSP_TCP::RemoveClient(CRTSPClient* session) {
    std::lock_guard<std::mutex> lk(sessionsLock_);
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
        if (*it == session) {
            sessions_.erase(it);
            return 0;
        }
    return -1;
}

int SOURCE_RTSP_TCP::GetClientCount() {
    std::lock_guard<std::mutex> lk(sessionsLock_);
    return int(sessions_.size());
}

int SOURCE_RTSP_TCP::GetClients(std::vector<CRTSPClient*>* out) {
    std::lock_guard<std::mutex> lk(sessionsLock_);
    out->assign(sessions_.begin(), sessions_.end());
    return 0;
}

int SOURCE_RTSP_TCP::IsFull() {
    const int limit = limit_.load();
    return limit != 0 && limit <= GetClientCount();
}

void SOURCE_RTSP_TCP::SetLimitedConn(int limit) {
    // Limit 0 lifts the limit and disconnects nobody; limit 2 with sessions A, B, C, D drops A and
    // then B.
    if (limit != 0) {
        std::lock_guard<std::mutex> lk(sessionsLock_);
        // The oldest sessions go first.
        while (int(sessions_.size()) > limit && limit > 0) {
            CRTSPClient* s = sessions_.front();
            sessions_.pop_front();
            s->Disconnect();
            NotifyHost(NQEG_WM_CLIENT_CLOSED, reinterpret_cast<WPARAM>(static_cast<CClient*>(s)), LPARAM(-1));
        }
    }
    limit_ = limit;
}

const uint8_t* SOURCE_RTSP_TCP::ReadVideo(uint32_t* length, int* index, int* lap) {
    return video_.Read(length, index, lap);
}

// Every channel is stored in the video ring; nothing is ever audio-only.
const uint8_t* SOURCE_RTSP_TCP::ReadAudio(uint32_t*, int*, int*) { return nullptr; }

void SOURCE_RTSP_TCP::GetSourceInfo(SourceInfo* out) {
    std::lock_guard<std::mutex> lk(infoLock_);
    *out = info_;
}

// Asking an ended source also repeats the host's notice once more than 10 s have passed since the
// end or the last repeat: with the end at 0 s, a query at 4 s is silent and one at 12 s notifies.
int SOURCE_RTSP_TCP::IsStreaming() {
    const int state = streamState_.load();
    if (state == 1) return 1;
    if (state == 2) {
        const uint64_t now = NowMs();
        if (now - endMs_.load() > 10000) {
            NotifyHost(NQEG_WM_SOURCE_ENDED, WPARAM(id_), LPARAM(lastError_.load()));
            endMs_ = now;
        }
    }
    return 0;
}

bool SOURCE_RTSP_TCP::WakeSessions(uint64_t now) {
    int endIndex, endLap;
    // Only this thread commits packets, so the position read here stays the ring's end for the
    // whole sweep and is where a session stands after taking the batch.
    video_.Position(&endIndex, &endLap);
    const bool batch = batchWhole_ && !batch_.empty();
    std::lock_guard<std::mutex> lk(sessionsLock_);
    if (!sessions_.empty()) lastSeenMs_ = now;
    for (CRTSPClient* s : sessions_) {
        if (batch && s->SendBatch(batch_.data(), batch_.size(), batchIndex_, batchLap_, endIndex, endLap)) continue;
        int index, lap;
        if (!s->Waiting()) continue;
        s->ReadPosition(&index, &lap);
        if (video_.HasNews(index, lap)) s->SignalData();
    }
    batch_.clear();
    batchPackets_ = 0;
    batchWhole_ = true;
    // The clock is refreshed only while a session is listed, so this measures time without
    // viewers. The false return ends Run with running_ still set, and the host is told with
    // kSourceIdle.
    if (now - lastSeenMs_ > kIdleLimitMs) {
        lastError_ = kSourceIdle;
        return false;
    }
    return true;
}

// ---- the thread ----------------------------------------------------------------------------
bool SOURCE_RTSP_TCP::Connect() {
    for (int attempt = 0; attempt < kAttempts && running_; ++attempt) {
        // A failed attempt may have left the device's side closed or in any
        // state: the next one starts on a new connection.
        if (attempt > 0 && device_->Open() != 0) lastError_ = device_->Status();
        const uint64_t start = NowMs();
        if (device_->Fd() >= 0 && device_->Start() == 0) return running_;
        lastError_ = device_->Status();
        DebugTrace("relay source %d: attempt %d failed (status %d)\n", id_, attempt + 1, device_->Status());
        if (attempt + 1 == kAttempts) break;
        // The gap counts from the start of the attempt: one that took 2 s is followed by a 3 s
        // wait, one that took 5 s or more by none.
        const uint64_t spent = NowMs() - start;
        if (spent < uint64_t(kAttemptGapMs) && WaitForStop(uint32_t(kAttemptGapMs - spent))) break;
    }
    return false;
}

int SOURCE_RTSP_TCP::Run() {
    if (Connect()) {
        {
            // The full description is published before streamState_ turns 1, so GetSource, which
            // checks IsStreaming first, cannot copy a half-filled one.
            std::lock_guard<std::mutex> lk(infoLock_);
            info_ = work_;
        }
        streamState_ = 1;
        NotifyHost(NQEG_WM_SOURCE_STARTED, WPARAM(id_), 0);
        lastSeenMs_ = NowMs();
        buf_.resize(kReadBuffer);
        size_t have = 0;
        uint64_t lastSweep = 0, roundStart = 0;
        bool fresh = false;  // packets stored since the last sweep
        bool quiet = false;  // the last wait ran out: the device paused
        int idleWaits = 0;
        const int channel = work_.address.channel;
        while (running_) {
            const uint64_t now = NowMs();
            // A device sends a frame as a burst: the round waits for its
            // end (a wait that runs out), but not past 4 ms.
            if (fresh && now - lastSweep >= kRoundMs && (quiet || now - roundStart >= kRoundMs)) {
                // With the last sweep at 100 ms and the round's first packets at 103, a device
                // that has gone quiet is swept at 104, a busy one at 107.
                if (!WakeSessions(now)) break;
                lastSweep = now;
                fresh = false;
            }
            int wait = controls_.Pending() > 0 ? 10 : 30;
            if (controls_.Pending() > 0) controls_.Service(channel, id_);
            // Packets that wait for their sweep bound the wait: to the round's
            // earliest end, else a millisecond of the device's quiet.
            if (fresh) wait = now - lastSweep < kRoundMs ? int(kRoundMs - (now - lastSweep)) : 1;
            const int r = device_->WaitReadable(wait);
            quiet = r == 0;
            if (r < 0) {
                lastError_ = errno;
                break;
            }
            if (r == 0) {
                // Only waits with nothing left to sweep count: some 200 of 30 ms in a row, about 6
                // s of silence, end the stream, or about 2 s while controls are pending.
                if (!fresh && ++idleWaits > kMaxIdleWaits) break;
                continue;
            }
            idleWaits = 0;
            const int n = device_->ReadStream(buf_.data() + have, buf_.size() - have);
            if (n == -2) continue;
            if (n <= 0) {
                lastError_ = n == 0 ? 0 : errno;
                break;
            }
            have += size_t(n);
            size_t used = 0;
            if (!StorePackets(have, &used)) break;
            if (used > 0) {
                if (!fresh) roundStart = NowMs();
                fresh = true;
                std::memmove(buf_.data(), buf_.data() + used, have - used);
                have -= used;
            }
        }
    }
    streamState_ = 2;
    // Close and the destructor clear running_, so a stop that was asked for is not reported as an
    // end.
    if (running_) NotifyHost(NQEG_WM_SOURCE_ENDED, WPARAM(id_), LPARAM(lastError_.load()));
    endMs_ = NowMs();
    return 0xEEFF;
}

// ---- packets ----------------------------------------------------------------------------------
bool SOURCE_RTSP_TCP::IsKeyPacket(uint8_t payloadType, const uint8_t* packet, uint32_t length) {
    if (payloadType == 26) return true;
    // Offset 16 lies past the four framing bytes and a 12-byte RTP header; for H.264 only channel
    // 0 can carry a key packet.
    if (payloadType != 96 || length < 4 + 12 + 1 || packet[1] != 0) return false;
    const uint8_t* payload = packet + 4 + 12;
    // The low five bits give the unit type: 0x67 yields 7, a sequence parameter set, and 0x78
    // yields 24, an aggregation packet, whose first unit's header follows a two-byte size and so
    // sits at payload[3].
    const int type = payload[0] & 0x1F;
    if (type == 7) return true;
    return type == 24 && length >= 4 + 12 + 4 && (payload[3] & 0x1F) == 7;
}

bool SOURCE_RTSP_TCP::StorePackets(size_t have, size_t* used) {
    const uint8_t payloadType = work_.payloadType;
    size_t pos = 0;
    while (have - pos >= 4) {
        const uint8_t* p = buf_.data() + pos;
        if (p[0] != '$' || p[1] > 3) {
            lastError_ = -1;
            return false;
        }
        // The length is big-endian and excludes the framing: bytes 0x05 0x78 give 1400, so the
        // packet takes 1404 bytes.
        const uint32_t len = uint32_t(p[2]) << 8 | p[3];
        // The slot holds the four framing bytes too.
        if (len < 1 || len > uint32_t(kSlotSize - 4)) {
            lastError_ = -1;
            return false;
        }
        if (have - pos < 4 + len) break;
        uint8_t* slot = video_.NextSlot();
        std::memcpy(slot, p, 4 + len);
        // Gather must come before Commit: it records the ring position in front of the round's
        // first packet, and after Commit that position would already lie past it.
        Gather(p, 4 + len);
        video_.Commit(4 + len, IsKeyPacket(payloadType, slot, 4 + len));
        pos += 4 + len;
    }
    *used = pos;
    return true;
}

void SOURCE_RTSP_TCP::Gather(const uint8_t* packet, uint32_t length) {
    if (!batchWhole_) return;
    // The round's first packet: the readers it suits stand where the ring does now.
    if (batch_.empty()) video_.Position(&batchIndex_, &batchLap_);
    // A reader in an empty ring is new and starts at a key packet instead.
    if (batchIndex_ < 0 || ++batchPackets_ > kBatchPackets || batch_.size() + length > kBatchBytes) {
        // A batch with a gap would make its readers skip packets, so the whole batch is dropped
        // and the rest of the round is not gathered; WakeSessions starts the next one.
        batchWhole_ = false;
        batch_.clear();
        return;
    }
    batch_.insert(batch_.end(), packet, packet + length);
}

// ---- controls -----------------------------------------------------------------------------------
int SOURCE_RTSP_TCP::SendControl(int clientFd, int kind, const char* text, int length) {
    // Commands are served by the streaming loop; a source that does not
    // stream would leave them waiting.
    if (streamState_.load() != 1 || !device_) return -2;
    // The copy lets the command outlast the caller's text, which need not be null-terminated.
    return controls_.Add(*device_, clientFd, kind, std::string(text, size_t(length)));
}

}  // namespace nqeg
