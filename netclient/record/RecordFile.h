#pragma once
// The media record file: what a normal recording (and an alarm recording of
// stations that do not record AVI) writes, what local replay plays and what
// the clip export reads. Also the read side of the older record format that
// replay still plays.
//
// Layout (all numbers little-endian):
//   0   the maker word "Velmoracine" (11 bytes, no terminator)
//   11  RecordStreamBlock (28 bytes)
//   39  frame records: RecordFrameHeader (12 bytes) + payload, back to back
//   end index trailer: "BEGININDEX", N x RecordIndexEntry (16 bytes),
//       N (u32), "ENDINDEX"; absent while recording and in files whose
//       recording never stopped.
// The older format: the 38-byte banner, one frame-rate byte, records with
// 8-byte headers {word, time}, a trailer with 8-byte entries {offset, time}.
//
// Offsets are 64-bit throughout, so files beyond 2 GB index and replay.
//
// Threads: a writer or reader is used by one thread at a time (the recording
// calls it under the record lock).
//
// Sections: format / file names / writer / reader
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace netclient::record {

// ---- format ------------------------------------------------------------------------
inline constexpr char kMakerWord[] = "Velmoracine";  // written without the terminator
inline constexpr size_t kMakerSize = 11;
inline constexpr char kOldBanner[] = "Velmoracine video server record format";
inline constexpr size_t kOldBannerSize = 38;
inline constexpr size_t kStreamBlockSize = 28;
inline constexpr int64_t kFirstRecord = 39;  // both formats
inline constexpr size_t kFrameHeaderSize = 12;
inline constexpr size_t kOldFrameHeaderSize = 8;
inline constexpr uint32_t kMaxPayload = (1u << 20) - 1;  // 20 bits of length
inline constexpr char kIndexBegin[] = "BEGININDEX";
inline constexpr char kIndexEnd[] = "ENDINDEX";
inline constexpr size_t kIndexEntrySize = 16;
inline constexpr size_t kOldIndexEntrySize = 8;
// Fixed part of the trailer: "BEGININDEX", the count and "ENDINDEX".
inline constexpr size_t kTrailerFixed = 10 + 4 + 8;

inline constexpr int kMediaVideo = 0;
inline constexpr int kMediaAudio = 1;
inline constexpr int kKeyFrame = 7;

// The session's frame rate as recorded: 0 or above 30 becomes 30.
uint8_t RecordFrameRate(int sessionRate);

struct RecordStreamBlock {
    uint8_t videoCodec = 96;  // 96 H.264, 98 H.265, 26 MJPEG
    uint8_t audioCodec = 0;   // 1 A-law, 2 u-law, 8 AAC, 9 G.722, others G.726
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t serverType = 0;
    uint8_t frameRate = 30;

    void Pack(uint8_t (&out)[kStreamBlockSize]) const;
    static RecordStreamBlock Unpack(const uint8_t* in);
    bool operator==(const RecordStreamBlock&) const = default;
};

struct RecordFrameHeader {
    int media = kMediaVideo;  // 0 video, 1 audio (2 and 3 are not written)
    int type = 0;             // video: 7 key frame; audio: the codec's low 4 bits
    uint32_t length = 0;      // payload bytes, at most kMaxPayload
    uint16_t width = 0;       // video only; audio records carry 0
    uint16_t height = 0;
    uint32_t timeMs = 0;

    void Pack(uint8_t* out) const;  // kFrameHeaderSize bytes
    static RecordFrameHeader Unpack(const uint8_t* in);
    // The older format's 8-byte header (no size words).
    static RecordFrameHeader UnpackOld(const uint8_t* in);
};

struct RecordIndexEntry {
    int64_t offset = 0;  // file position of the frame record's header
    uint32_t timeMs = 0;
    uint32_t reserved = 0;
};

// ---- file names -----------------------------------------------------------------------
// ".mjpeg" for codec 26, ".h265" for 98, ".h264" for everything else.
const char* RecordExtension(int videoCodec);
// The path with the codec's extension appended, unless the path already ends
// in that extension (compared as an extension: "a.h264" keeps its name,
// "cam.h264.old" gets one).
std::string RecordFilePath(const char* path, int videoCodec);

// ---- writer ---------------------------------------------------------------------------
// A record file being written: every byte goes through one 512 KiB buffer so
// that the file is written in whole blocks. A write error is kept: the writer
// refuses everything after it, and the caller ends the recording.
class RecordFileWriter {
public:
    static constexpr size_t kBufferSize = 524288;

    RecordFileWriter();
    ~RecordFileWriter();  // closes without a trailer (Finish is the orderly end)
    RecordFileWriter(const RecordFileWriter&) = delete;
    RecordFileWriter& operator=(const RecordFileWriter&) = delete;

    // Creates or truncates the file; clears the index and the buffer. False
    // when it cannot be made.
    bool Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }
    // The maker word and the stream block.
    bool WriteHead(const RecordStreamBlock& block);
    // Appends through the buffer: a buffer that becomes exactly full stays in
    // memory until the next write or Finish. False after a write error.
    bool Write(const void* data, size_t length);
    // Appends an index entry for the record about to be written.
    void AddIndex(uint32_t timeMs);
    // Where the next written byte will land.
    int64_t Position() const { return written_ + int64_t(fill_); }
    size_t IndexCount() const { return index_.size(); }
    size_t BufferFill() const { return fill_; }
    bool Failed() const { return failed_; }

    enum class End {
        kKept,     // trailer written, file closed
        kDeleted,  // no indexed key frame: the file was removed
        kFailed,   // a write failed (now or before): closed, kept as far as written
        kNotOpen,
    };
    // Writes the trailer, flushes the buffer and closes; removes the file
    // when its index is empty.
    End Finish();

private:
    bool Flush();
    void CloseFile();

    int fd_ = -1;
    std::string path_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t fill_ = 0;
    int64_t written_ = 0;
    bool failed_ = false;
    std::vector<RecordIndexEntry> index_;
};

// ---- reader ---------------------------------------------------------------------------
// Reads a record file of either format: its head, its index (the trailer, or
// a scan of the records when the trailer is missing or damaged) and its
// records one by one. Every length read from the file is checked against the
// file's size and the caller's buffer before anything is allocated or read.
class RecordFileReader {
public:
    enum class Format { kNone, kRecord, kOld };

    RecordFileReader();
    ~RecordFileReader();
    RecordFileReader(const RecordFileReader&) = delete;
    RecordFileReader& operator=(const RecordFileReader&) = delete;

    // Opens the file and reads its head; false when it cannot be read or
    // carries neither the maker word nor the older banner.
    bool Open(const std::string& path);
    void Close();
    Format GetFormat() const { return format_; }
    // The stream block (record format); for the older format only the frame
    // rate byte is known.
    const RecordStreamBlock& Block() const { return block_; }
    int64_t FileSize() const { return size_; }
    size_t HeaderSize() const { return format_ == Format::kOld ? kOldFrameHeaderSize : kFrameHeaderSize; }

    // The trailer's entries in file order; false (out empty) when the file
    // has no trailer or a damaged one (wrong markers, a count that does not
    // fit, an entry that points outside the records).
    bool ReadTrailer(std::vector<RecordIndexEntry>* out);
    // Where the records end: the trailer's start, or the file size.
    int64_t DataEnd();
    // Walks the records from the first, adding an entry for every video
    // record of type 7, up to DataEnd() or the first record that runs past it.
    void ScanIndex(std::vector<RecordIndexEntry>* out);
    // The trailer when it is sound, else a scan. True when it came from the
    // trailer.
    bool LoadIndex(std::vector<RecordIndexEntry>* out);

    bool Seek(int64_t offset);
    int64_t Tell() const { return pos_; }
    // The next record header at the current position; false at the end of
    // the data (also a header cut short).
    bool ReadHeader(RecordFrameHeader* out);
    // The payload of the header just read, into buf (false when it does not
    // fit capacity or the file ends first; the position is then unchanged).
    bool ReadPayload(const RecordFrameHeader& h, void* buf, size_t capacity);
    // Passes over a payload; false when it runs past the end of the file.
    bool SkipPayload(const RecordFrameHeader& h);

private:
    bool ReadAt(int64_t offset, void* buf, size_t length);

    int fd_ = -1;
    Format format_ = Format::kNone;
    RecordStreamBlock block_;
    int64_t size_ = 0;
    int64_t pos_ = 0;
    int64_t dataEnd_ = -1;
};

// Index helpers shared by replay and the clip export.
// The first entry whose time is greater than timeMs, or -1.
long FirstEntryAfter(const std::vector<RecordIndexEntry>& index, uint32_t timeMs);
// The first entry whose time is at least timeMs, or -1.
long FirstEntryAtOrAfter(const std::vector<RecordIndexEntry>& index, uint32_t timeMs);
// The last entry whose time is at most timeMs (the key frame at or before a
// seek target), or -1.
long LastEntryAtOrBefore(const std::vector<RecordIndexEntry>& index, uint32_t timeMs);
// The first entry whose offset lies beyond offset, or -1.
long FirstEntryBeyond(const std::vector<RecordIndexEntry>& index, int64_t offset);

}  // namespace netclient::record
