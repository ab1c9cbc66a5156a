/*
 * Writes media record files through one large buffer and reads them back in both the current and
 * the older layout. A writer runs Open, WriteHead, then AddIndex and Write for the records, and
 * ends with Finish, which turns the collected entries into the trailer. A reader's Open settles
 * the layout, and HeaderSize() carries that choice into the header parsing. Header, payload and
 * skip calls share the position pos_, while ReadAt takes absolute offsets and leaves it alone. The
 * end of the data is found once and cached, so that trailer bytes are not parsed as record
 * headers.
 */
#include "netclient/record/RecordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "netclient/record/LittleEndian.h"

namespace netclient::record {

namespace {

// The length test comes first because s.size() - n would wrap round for a string shorter than the
// tail.
bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

// ---- format ------------------------------------------------------------------------

uint8_t RecordFrameRate(int sessionRate) { return uint8_t(sessionRate <= 0 || sessionRate > 30 ? 30 : sessionRate); }

void RecordStreamBlock::Pack(uint8_t (&out)[kStreamBlockSize]) const {
    // Bytes 7 to 26 have no field, so clearing the block first makes them zero in the file.
    std::memset(out, 0, sizeof out);
    out[0] = videoCodec;
    out[1] = audioCodec;
    Put16(out + 2, width);
    Put16(out + 4, height);
    out[6] = serverType;
    out[27] = frameRate;
}

RecordStreamBlock RecordStreamBlock::Unpack(const uint8_t* in) {
    RecordStreamBlock b;
    b.videoCodec = in[0];
    b.audioCodec = in[1];
    b.width = uint16_t(Get16(in + 2));
    b.height = uint16_t(Get16(in + 4));
    b.serverType = in[6];
    b.frameRate = in[27];
    return b;
}

void RecordFrameHeader::Pack(uint8_t* out) const {
    // Media takes bits 0-1, type bits 2-5 and length bits 12-31; bits 6-11 stay zero. A video key
    // frame of 1000 bytes gives 7 << 2 = 0x1C and 1000 << 12 = 0x3E8000, so the word is 0x3E801C.
    // A length above kMaxPayload would lose its high bits and no longer match the payload that
    // follows.
    Put32(out, uint32_t(media & 3) | uint32_t(type & 15) << 2 | (length & kMaxPayload) << 12);
    Put16(out + 4, media == kMediaVideo ? width : 0);
    Put16(out + 6, media == kMediaVideo ? height : 0);
    Put32(out + 8, timeMs);
}

RecordFrameHeader RecordFrameHeader::Unpack(const uint8_t* in) {
    RecordFrameHeader h;
    const uint32_t word = Get32(in);
    h.media = int(word & 3);
    h.type = int(word >> 2 & 15);
    h.length = word >> 12;
    h.width = uint16_t(Get16(in + 4));
    h.height = uint16_t(Get16(in + 6));
    h.timeMs = Get32(in + 8);
    return h;
}

// The packed word is the same as in the 12-byte header, but the time follows it directly; width
// and height keep their zero defaults.
RecordFrameHeader RecordFrameHeader::UnpackOld(const uint8_t* in) {
    RecordFrameHeader h;
    const uint32_t word = Get32(in);
    h.media = int(word & 3);
    h.type = int(word >> 2 & 15);
    h.length = word >> 12;
    h.timeMs = Get32(in + 4);
    return h;
}

// ---- file names -----------------------------------------------------------------------

const char* RecordExtension(int videoCodec) {
    if (videoCodec == 26) return ".mjpeg";
    if (videoCodec == 98) return ".h265";
    return ".h264";
}

// A null path yields the bare extension. The comparison is case-sensitive, so "a.H264" with codec
// 96 becomes "a.H264.h264".
std::string RecordFilePath(const char* path, int videoCodec) {
    std::string out = path ? path : "";
    const char* ext = RecordExtension(videoCodec);
    if (!EndsWith(out, ext)) out += ext;
    return out;
}

// ---- writer ---------------------------------------------------------------------------

RecordFileWriter::RecordFileWriter() = default;

// Bytes still waiting in the buffer are dropped here, because CloseFile does not flush.
RecordFileWriter::~RecordFileWriter() { CloseFile(); }

void RecordFileWriter::CloseFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool RecordFileWriter::Open(const std::string& path) {
    CloseFile();
    index_.clear();
    fill_ = 0;
    written_ = 0;
    failed_ = false;
    path_ = path;
    // The buffer is allocated once and kept, so one writer can make several files in turn without
    // allocating it again.
    if (!buffer_) buffer_ = std::make_unique<uint8_t[]>(kBufferSize);
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd_ >= 0;
}

// Must be the first write after Open: the 11 + 28 bytes end at 39, which is where readers expect
// the first record.
bool RecordFileWriter::WriteHead(const RecordStreamBlock& block) {
    uint8_t head[kMakerSize + kStreamBlockSize];
    std::memcpy(head, kMakerWord, kMakerSize);
    uint8_t packed[kStreamBlockSize];
    block.Pack(packed);
    std::memcpy(head + kMakerSize, packed, sizeof packed);
    return Write(head, sizeof head);
}

// write() may take only part of the buffer, so the loop goes on from what was accepted. On an
// error fill_ and written_ stay as they were and failed_ blocks further writes.
bool RecordFileWriter::Flush() {
    size_t done = 0;
    while (done < fill_) {
        const ssize_t n = ::write(fd_, buffer_.get() + done, fill_ - done);
        if (n < 0 && errno == EINTR) continue;
        // A result of zero counts as a failure too, otherwise the loop could spin without
        // progress.
        if (n <= 0) {
            failed_ = true;
            return false;
        }
        done += size_t(n);
    }
    written_ += int64_t(fill_);
    fill_ = 0;
    return true;
}

bool RecordFileWriter::Write(const void* data, size_t length) {
    if (fd_ < 0 || failed_) return false;
    auto* p = static_cast<const uint8_t*>(data);
    // The comparison is strict, so data that fills the buffer exactly skips the loop and stays in
    // memory. With 524280 bytes held and 20 to add, 8 fill the buffer, it is flushed, and the
    // other 12 start the empty buffer.
    while (kBufferSize - fill_ < length) {
        const size_t room = kBufferSize - fill_;
        std::memcpy(buffer_.get() + fill_, p, room);
        fill_ = kBufferSize;
        if (!Flush()) return false;
        p += room;
        length -= room;
        if (length == 0) return true;
    }
    std::memcpy(buffer_.get() + fill_, p, length);
    fill_ += length;
    return true;
}

// Call this before writing the record's header: Position() is taken now and must be the offset of
// that header.
void RecordFileWriter::AddIndex(uint32_t timeMs) {
    if (fd_ >= 0) index_.push_back({Position(), timeMs, 0});
}

RecordFileWriter::End RecordFileWriter::Finish() {
    if (fd_ < 0) return End::kNotOpen;
    const size_t n = index_.size();
    if (n > 0 && !failed_) {
        // The trailer is made in pieces so that a long index needs no second
        // copy of itself.
        Write(kIndexBegin, 10);
        uint8_t entry[kIndexEntrySize];
        for (const RecordIndexEntry& e : index_) {
            Put64(entry, uint64_t(e.offset));
            Put32(entry + 8, e.timeMs);
            Put32(entry + 12, e.reserved);
            if (!Write(entry, sizeof entry)) break;
        }
        uint8_t count[4];
        Put32(count, uint32_t(n));
        Write(count, 4);
        Write(kIndexEnd, 8);
    }
    if (!failed_) Flush();
    // close() can report a delayed write error, so its result counts towards failure as well.
    if (::close(fd_) != 0) failed_ = true;
    fd_ = -1;
    fill_ = 0;
    // An empty index takes precedence over a write error: the file is removed and kDeleted
    // returned even when failed_ is set.
    if (n == 0) {
        ::unlink(path_.c_str());
        return End::kDeleted;
    }
    return failed_ ? End::kFailed : End::kKept;
}

// ---- reader ---------------------------------------------------------------------------

RecordFileReader::RecordFileReader() = default;

RecordFileReader::~RecordFileReader() { Close(); }

void RecordFileReader::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    format_ = Format::kNone;
    size_ = pos_ = 0;
    // -1 means "not looked for yet"; DataEnd() fills it in on first use.
    dataEnd_ = -1;
}

bool RecordFileReader::ReadAt(int64_t offset, void* buf, size_t length) {
    // Subtracting from size_ instead of adding offset and length keeps the check free of overflow.
    if (offset < 0 || offset > size_ || int64_t(length) > size_ - offset) return false;
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd_, static_cast<uint8_t*>(buf) + done, length - done, off_t(offset + int64_t(done)));
        if (n < 0 && errno == EINTR) continue;
        // Zero here means the file has become shorter than the size taken at Open.
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool RecordFileReader::Open(const std::string& path) {
    Close();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        return false;
    }
    size_ = int64_t(st.st_size);
    uint8_t head[kOldBannerSize + 1];
    // The older banner must be tested first, because it begins with the same 11 characters as the
    // maker word and would otherwise pass as the newer format.
    if (ReadAt(0, head, sizeof head) && std::memcmp(head, kOldBanner, kOldBannerSize) == 0) {
        format_ = Format::kOld;
        block_ = RecordStreamBlock{};
        block_.frameRate = head[kOldBannerSize];
    } else if (ReadAt(0, head, kMakerSize) && std::memcmp(head, kMakerWord, kMakerSize) == 0) {
        uint8_t block[kStreamBlockSize];
        if (!ReadAt(int64_t(kMakerSize), block, sizeof block)) {
            Close();
            return false;
        }
        format_ = Format::kRecord;
        block_ = RecordStreamBlock::Unpack(block);
    } else {
        Close();
        return false;
    }
    pos_ = kFirstRecord;
    return true;
}

// Works backwards from the end: the last 12 bytes give the count and end marker, and the count
// gives the start. With two 16-byte entries the trailer takes 22 + 32 = 54 bytes, so in a
// 10000-byte file it begins at 9946.
bool RecordFileReader::ReadTrailer(std::vector<RecordIndexEntry>* out) {
    out->clear();
    if (fd_ < 0) return false;
    const size_t entrySize = format_ == Format::kOld ? kOldIndexEntrySize : kIndexEntrySize;
    uint8_t tail[12];
    if (size_ < kFirstRecord + int64_t(kTrailerFixed) || !ReadAt(size_ - 12, tail, sizeof tail)) return false;
    if (std::memcmp(tail + 4, kIndexEnd, 8) != 0) return false;
    const uint32_t n = Get32(tail);
    const int64_t room = size_ - kFirstRecord - int64_t(kTrailerFixed);
    // Dividing the room bounds n before it sizes an allocation or is multiplied.
    if (n == 0 || int64_t(n) > room / int64_t(entrySize)) return false;
    const int64_t begin = size_ - int64_t(kTrailerFixed) - int64_t(n) * int64_t(entrySize);
    char marker[10];
    if (!ReadAt(begin, marker, sizeof marker) || std::memcmp(marker, kIndexBegin, 10) != 0) return false;
    std::vector<uint8_t> raw(size_t(n) * entrySize);
    if (!ReadAt(begin + 10, raw.data(), raw.size())) return false;
    out->reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = raw.data() + size_t(i) * entrySize;
        RecordIndexEntry entry;
        if (entrySize == kOldIndexEntrySize) {
            entry.offset = int64_t(Get32(e));
            entry.timeMs = Get32(e + 4);
        } else {
            entry.offset = int64_t(Get64(e));
            entry.timeMs = Get32(e + 8);
            entry.reserved = Get32(e + 12);
        }
        // An entry must point at a whole record header inside the data.
        if (entry.offset < kFirstRecord || entry.offset > begin - int64_t(HeaderSize())) {
            out->clear();
            return false;
        }
        out->push_back(entry);
    }
    dataEnd_ = begin;
    return true;
}

int64_t RecordFileReader::DataEnd() {
    if (dataEnd_ < 0) {
        std::vector<RecordIndexEntry> ignored;
        // Without a usable trailer the file size is cached as the end, so later calls do not parse
        // the trailer again.
        if (!ReadTrailer(&ignored)) dataEnd_ = size_;
    }
    return dataEnd_;
}

// Reads headers only and jumps over payloads by their length. Each round advances by at least one
// header, so the walk ends even on zero-length records.
void RecordFileReader::ScanIndex(std::vector<RecordIndexEntry>* out) {
    out->clear();
    if (fd_ < 0) return;
    const int64_t end = DataEnd();
    const size_t headerSize = HeaderSize();
    uint8_t raw[kFrameHeaderSize];
    int64_t at = kFirstRecord;
    while (at + int64_t(headerSize) <= end && ReadAt(at, raw, headerSize)) {
        const RecordFrameHeader h =
            headerSize == kFrameHeaderSize ? RecordFrameHeader::Unpack(raw) : RecordFrameHeader::UnpackOld(raw);
        const int64_t next = at + int64_t(headerSize) + int64_t(h.length);
        // A record cut short by an interrupted recording is left out of the index.
        if (next > end) break;
        if (h.media == kMediaVideo && h.type == kKeyFrame) out->push_back({at, h.timeMs, 0});
        at = next;
    }
}

// False only says that the entries come from a scan; whether there are any must be seen from out.
bool RecordFileReader::LoadIndex(std::vector<RecordIndexEntry>* out) {
    if (ReadTrailer(out)) return true;
    ScanIndex(out);
    return false;
}

// The offset is not checked against record boundaries, so pass one from the index or from Tell().
bool RecordFileReader::Seek(int64_t offset) {
    if (fd_ < 0 || offset < 0 || offset > size_) return false;
    pos_ = offset;
    return true;
}

bool RecordFileReader::ReadHeader(RecordFrameHeader* out) {
    if (fd_ < 0) return false;
    uint8_t raw[kFrameHeaderSize];
    const size_t headerSize = HeaderSize();
    if (pos_ + int64_t(headerSize) > DataEnd() || !ReadAt(pos_, raw, headerSize)) return false;
    *out = headerSize == kFrameHeaderSize ? RecordFrameHeader::Unpack(raw) : RecordFrameHeader::UnpackOld(raw);
    pos_ += int64_t(headerSize);
    return true;
}

bool RecordFileReader::ReadPayload(const RecordFrameHeader& h, void* buf, size_t capacity) {
    if (h.length > capacity || !ReadAt(pos_, buf, h.length)) return false;
    pos_ += int64_t(h.length);
    return true;
}

// Reads nothing, so the position must stand right after the header h came from.
bool RecordFileReader::SkipPayload(const RecordFrameHeader& h) {
    if (pos_ + int64_t(h.length) > size_) return false;
    pos_ += int64_t(h.length);
    return true;
}

// ---- index helpers ----------------------------------------------------------------------

long FirstEntryAfter(const std::vector<RecordIndexEntry>& index, uint32_t timeMs) {
    for (size_t i = 0; i < index.size(); ++i)
        if (index[i].timeMs > timeMs) return long(i);
    return -1;
}

long FirstEntryAtOrAfter(const std::vector<RecordIndexEntry>& index, uint32_t timeMs) {
    for (size_t i = 0; i < index.size(); ++i)
        if (index[i].timeMs >= timeMs) return long(i);
    return -1;
}

long LastEntryAtOrBefore(const std::vector<RecordIndexEntry>& index, uint32_t timeMs) {
    // Stops at the first later entry, so times must ascend. For times 0, 2000, 4000 and target
    // 3000 it returns 1; among equal times it returns the last.
    long found = -1;
    for (size_t i = 0; i < index.size(); ++i) {
        if (index[i].timeMs > timeMs) break;
        found = long(i);
    }
    return found;
}

long FirstEntryBeyond(const std::vector<RecordIndexEntry>& index, int64_t offset) {
    // The comparison is strict, so passing an entry's own offset finds the one after it.
    for (size_t i = 0; i < index.size(); ++i)
        if (index[i].offset > offset) return long(i);
    return -1;
}

}  // namespace netclient::record
