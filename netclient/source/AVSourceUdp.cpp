/*
 * Receives the device's datagrams on one UDP socket, restores their order and passes the payloads
 * to the live queues and the recordings. Run owns the socket and the synchronisation: a datagram
 * that is next in order goes through Process to Media, one beyond a gap is copied by Hold, and
 * Process releases the held ones once the gap is filled. last_ ties these steps together, 0
 * meaning that only a key frame may start the stream again. The slots and last_ belong to the
 * source thread while it runs; socket_ is atomic because Stop shuts it down from another thread.
 */
#include "netclient/source/AVSourceUdp.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "netclient/core/Notify.h"
#include "netclient/media/AVDisplay.h"
#include "netclient/media/Conduit.h"
#include "netclient/source/SourceRules.h"

using namespace netclient;

namespace {

// Built byte by byte, so neither the alignment of the header nor the host's byte order matters: 00
// 00 05 DC gives 1500.
uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Ports are left out, so the device may send from any of them. Addresses of different families do
// not match.
bool SameHost(const sockaddr_storage& a, const sockaddr_storage& b) {
    if (a.ss_family != b.ss_family) return false;
    if (a.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in&>(b).sin_addr.s_addr;
    if (a.ss_family == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(a).sin6_addr,
                           &reinterpret_cast<const sockaddr_in6&>(b).sin6_addr, sizeof(in6_addr)) == 0;
    return false;
}

}  // namespace

CAVSource_UDP::CAVSource_UDP() = default;

CAVSource_UDP::~CAVSource_UDP() {
    RequestStop();
    if (const int fd = socket_.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
    Join();
    Close();
}

int CAVSource_UDP::Open() {
    if (!session_) return 0;
    MakeDisplay();
    // One block of 3072 * 256 = 786432 bytes serves all slots; slot i starts at i * 3072. Nothing
    // is allocated per datagram held, apart from its map entry.
    pool_.reset(new (std::nothrow) uint8_t[size_t(kSlotSize) * kSlotCount]);
    if (!pool_) return 0;
    slots_.assign(kSlotCount, Slot{});
    for (int i = 0; i < kSlotCount; ++i) slots_[size_t(i)].data = pool_.get() + size_t(i) * kSlotSize;
    SetupSocket();  // a socket that cannot be made now is made again by the thread
    return 1;
}

// The slots point into pool_, so they are dropped before it. The source thread must have ended.
void CAVSource_UDP::Close() {
    CloseSocket();
    ReleaseDisplay();
    reorder_.clear();
    slots_.clear();
    pool_.reset();
}

int CAVSource_UDP::Stop() {
    RequestStop();
    // Shut down but not closed: the thread may still be polling this descriptor, and a closed
    // number could be given to another file. The thread closes it when Run ends.
    if (const int fd = socket_.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
    return StopSource();
}

void CAVSource_UDP::CloseSocket() {
    // The exchange takes the descriptor out in one step, so two callers cannot both close it.
    const int fd = socket_.exchange(-1);
    if (fd >= 0) ::close(fd);
}

int CAVSource_UDP::SetupSocket() {
    CloseSocket();
    port_ = uint16_t(session_->port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* list = nullptr;
    if (getaddrinfo(session_->host, std::to_string(port_).c_str(), &hints, &list) != 0 || !list) return -1;
    // Only the first address found is used. It is kept for the sender check in Run and also sets
    // the family of the socket, so both sides of that comparison have the same form.
    std::memcpy(&device_, list->ai_addr, std::min<size_t>(list->ai_addrlen, sizeof device_));
    const int family = list->ai_family;
    freeaddrinfo(list);
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return -2;
    socket_ = fd;
    sockaddr_storage local{};
    socklen_t localLength;
    if (family == AF_INET6) {
        auto& a = reinterpret_cast<sockaddr_in6&>(local);
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_any;
        a.sin6_port = htons(port_);
        localLength = sizeof a;
    } else {
        auto& a = reinterpret_cast<sockaddr_in&>(local);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(port_);
        localLength = sizeof a;
    }
    // From here on each failure closes the socket again, which puts socket_ back to -1.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), localLength) != 0) {
        CloseSocket();
        return -3;
    }
    // poll may announce a datagram that the kernel then discards for a bad checksum; the time-out
    // keeps recvfrom from blocking for good in that case.
    timeval tv{5, 0};
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
        CloseSocket();
        return -5;
    }
    const int buffer = 262144;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer) != 0) {
        CloseSocket();
        return -6;
    }
    return 0;
}

int CAVSource_UDP::Run() {
    session_->delayFrames = 0;
    uint32_t streamId = 0;
    last_ = 0;
    // A longer datagram is cut off by recvfrom; its length field then no longer matches and it is
    // dropped below.
    std::vector<uint8_t> datagram(4096);
    while (!Stopping()) {
        if (socket_ < 0) {
            // The socket could not be made: try again each second.
            if (WaitForStop(1000)) break;
            SetupSocket();
            continue;
        }
        pollfd p{socket_.load(), POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) continue;
        // A shutdown by Stop also ends the poll, so the flag is looked at before reading.
        if (Stopping()) break;
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(socket_.load(), datagram.data(), datagram.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n <= 0) {
            if (Stopping()) break;
            // After a failed read the socket is replaced once. If that fails the source ends,
            // unlike at the start, where it tries again each second. Datagrams may have been
            // missed meanwhile, so a new key frame is awaited.
            if (SetupSocket() != 0) {
                if (!Stopping()) NotifySession(*session_, kNotifyStream, kStateStopped);
                break;
            }
            last_ = 0;
            continue;
        }
        const uint8_t* d = datagram.data();
        // The size test stands before the first header read, so the fields lie within the received
        // bytes. A datagram of 1068 bytes must announce 1000.
        if (!SameHost(from, device_) || size_t(n) <= kHeader || Be32(d + 24) != uint32_t(n) - kHeader) continue;
        const uint32_t seq = Be32(d + 12), id = Be32(d + 4);
        if (id != streamId) last_ = 0;
        if (last_ != 0) {
            // With last_ at 10, number 11 is processed, 13 is held, and 10 or lower is dropped as
            // a repeat or too late.
            if (seq == last_ + 1) {
                Process(d, int(n), seq);
            } else if (seq > last_ + 1) {
                Hold(d, int(n), seq);
                if (reorder_.size() >= size_t(kSlotCount / 2)) last_ = 0;
            }
            continue;
        }
        if (d[18] != 7) continue;
        StartStream(d, id);
        // Without a display streamId and last_ stay as they are, so the next key frame tries
        // again.
        if (!displayStarted_) continue;
        streamId = id;
        Process(d, int(n), seq);
    }
    CloseSocket();
    StopDisplay();
    return 0;
}

void CAVSource_UDP::StartStream(const uint8_t* d, uint32_t) {
    ClientSession& s = *session_;
    s.width = int32_t(Be32(d + 28));
    s.height = int32_t(Be32(d + 32));
    s.frameRate = int32_t(Be32(d + 36));
    s.frameRateKnown = s.frameRate.load() > 0 ? 1 : 0;
    s.bitRate = int32_t(Be32(d + 40));
    s.serverKind = d[21];
    s.videoCodec = d[17];
    s.audioCodec = d[22];
    StopDisplay();
    if (!StartDisplay()) return;
    // Numbers held from the old stream could match ones of the new stream, so they must be gone
    // before Process looks for successors.
    EmptyReorder();
    NotifyStreamState(s, kStateStreaming);
}

void CAVSource_UDP::EmptyReorder() {
    for (Slot& slot : slots_) slot.inUse = 0;
    reorder_.clear();
}

void CAVSource_UDP::Hold(const uint8_t* d, int length, uint32_t seq) {
    // An oversized datagram is not held, so its number remains a gap. The others are copied
    // because Run reuses its buffer for the next read.
    if (length > kSlotSize) return;
    for (Slot& slot : slots_) {
        if (slot.inUse) continue;
        std::memcpy(slot.data, d, size_t(length));
        slot.length = length;
        slot.inUse = 1;
        reorder_[seq] = int(&slot - slots_.data());
        return;
    }
}

// With last_ at 10 and 12 and 13 held, the arrival of 11 hands on 11, 12 and 13 and leaves last_
// at 13.
void CAVSource_UDP::Process(const uint8_t* d, int length, uint32_t seq) {
    Media(d, length);
    last_ = seq;
    for (;;) {
        auto it = reorder_.find(last_ + 1);
        if (it == reorder_.end()) break;
        Slot& slot = slots_[size_t(it->second)];
        // The number is copied because erase destroys the entry; the slot stays in use until Media
        // has read it.
        const uint32_t next = it->first;
        reorder_.erase(it);
        Media(slot.data, slot.length);
        slot.inUse = 0;
        last_ = next;
    }
}

void CAVSource_UDP::Media(const uint8_t* d, int length) {
    ClientSession& s = *session_;
    const uint8_t* payload = d + kHeader;
    const uint32_t n = uint32_t(length) - uint32_t(kHeader);
    const uint32_t now = TickMs();
    static constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
    if (d[16] == 0) {
        const int position = d[19];
        // A unit split in three arrives as positions 1, 2, 3: the start code goes before the first
        // part and the end mark with the last.
        const bool startCode = position == 0 || position == 1;
        const bool end = position == 0 || position == 3;
        if (videoQueue_) {
            if (startCode) videoQueue_->Put(kStartCode, 4, 0, now, 0);
            videoQueue_->Put(payload, n, end ? 1 : 0, now, 0);
        }
        const int type = d[18];
        if (recorder_->IsRecording() && !recorder_->IsRecordHeaderWritten()) recorder_->OpenRecordFile();
        if (recorder_->IsAlarmRecording() && !recorder_->IsAlarmHeaderWritten()) recorder_->OpenAlarmRecordFile(now);
        const uint32_t recorded = n + (startCode ? 4 : 0);
        std::vector<uint8_t> record(kRecordHeader + recorded);
        PackRecordFrameHeader(record.data(), 0, type, recorded, uint32_t(s.width.load()), uint32_t(s.height.load()),
                              now);
        if (startCode) std::memcpy(record.data() + kRecordHeader, kStartCode, 4);
        std::memcpy(record.data() + kRecordHeader + (startCode ? 4 : 0), payload, n);
        // A limit of 0 means none. The difference is taken both ways because a recording may start
        // after now was read: now 1000 and start 1005 give 5 and not a huge wrapped number.
        auto pastLimit = [now](uint32_t limit, uint32_t start) {
            return limit > 0 && (now >= start ? now - start : start - now) > limit;
        };
        if (recorder_->IsRecording()) {
            {
                // The inner block releases the lock before StopRecord is called.
                RecordLock hold(*recorder_, false);
                if (type == 7) recorder_->AddRecordIndex(now);
                recorder_->WriteRecord(record.data(), uint32_t(record.size()));
            }
            if (pastLimit(s.recordDurationMs.load(), s.recordStartTick.load())) {
                recorder_->StopRecord();
                NotifySession(s, kNotifyRecord, 4);
            }
        }
        if (recorder_->IsAlarmRecording()) {
            {
                RecordLock hold(*recorder_, true);
                if (type == 7) recorder_->AddAlarmRecordIndex(now);
                recorder_->WriteAlarmRecord(record.data(), uint32_t(record.size()));
            }
            if (pastLimit(s.alarmDurationMs.load(), s.alarmStartTick.load())) {
                recorder_->StopAlarmRecord();
                NotifySession(s, kNotifyRecord, 5);
            }
        }
    } else if (d[16] == 1) {
        // The device's bytes are queued as they came (whole 16-bit words, as
        // the codec frame counts them): the live player decodes them with
        // the session's codec, which is the device's.
        if (s.soundOn.load() && audioQueue_) {
            // Sound that piles up unplayed is thrown away, so that it does not fall ever further
            // behind.
            if (audioQueue_->GetUsed() > 3072) audioQueue_->Reset();
            audioQueue_->Put(payload, n & ~1u, 1, 0, 0);
        }
        // Room enough for the payload: Run reads at most 4096 bytes including the header, which
        // leaves 4028.
        uint8_t record[kRecordHeader + 4 + 4096];
        PackRecordFrameHeader(record, 1, d[22], n + 4, 0, 0, now);
        PackAudioPrefix(record + kRecordHeader, n);
        std::memcpy(record + kRecordHeader + 4, payload, n);
        if (recorder_->IsRecording()) recorder_->WriteRecord(record, kRecordHeader + 4 + n);
        if (recorder_->IsAlarmRecording()) recorder_->WriteAlarmRecord(record, kRecordHeader + 4 + n);
    }
}
