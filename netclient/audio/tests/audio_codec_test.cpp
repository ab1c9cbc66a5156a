// Audio frames decoded by the library against ffmpeg's own decoding of the
// same bytes (G.711 A-law and u-law, G.722, G.726 at 16-40 kbit/s, DVI4,
// AAC), the codec component's frames against ffmpeg's encoders, and the
// bounds of decoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "netclient/audio/AudioDec.h"
#include "netclient/audio/VoiceCodec.h"
#include "netclient/core/tests/MediaTestSupport.h"

using namespace nctest;

namespace {
// Shared fixture: the suite setup makes the coded clips once in a temporary directory and notes in
// ok_ whether that worked. Tests then cut a clip into frames, feed them to one decoder in order,
// and compare the joined PCM with ffmpeg's. A failed setup only leaves ok_ false, so a test that
// reads clips has to assert it first.
class AudioCodecs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Path() reads dir_, so the directory must exist before the command lines below are put
        // together.
        dir_ = new TempDir();
        // Two seconds of a chord with some noise, at both narrow and wide band.
        const std::string src =
            "-f lavfi -i \"aevalsrc=0.3*sin(2*PI*440*t)+0.2*sin(2*PI*1234*t)+0.05*(random(0)-0.5):s=%d:d=2\" ";
        char narrow[512], wide[512];
        // src is itself the format string, with a single %d for the sample rate. A literal percent
        // sign added to the expression would have to be doubled.
        std::snprintf(narrow, sizeof narrow, src.c_str(), 8000);
        std::snprintf(wide, sizeof wide, src.c_str(), 16000);
        // The chain stops at the first failing command, so ok_ is true only if all ten clips were
        // made. The narrow clips come from one expression because the encoder test compares frames
        // made from pcm8k with the A-law, u-law and G.726 files.
        ok_ = Ffmpeg(std::string(narrow) + "-f s16le -ac 1 " + Path("pcm8k")) &&
              Ffmpeg(std::string(narrow) + "-f alaw -ac 1 " + Path("alaw")) &&
              Ffmpeg(std::string(narrow) + "-f mulaw -ac 1 " + Path("mulaw")) &&
              Ffmpeg(std::string(narrow) + "-ac 1 -c:a g726le -b:a 32k -f g726le " + Path("g726")) &&
              Ffmpeg(std::string(narrow) + "-ac 1 -c:a g726le -b:a 16k -f g726le " + Path("g726_16")) &&
              Ffmpeg(std::string(narrow) + "-ac 1 -c:a g726le -b:a 24k -f g726le " + Path("g726_24")) &&
              Ffmpeg(std::string(narrow) + "-ac 1 -c:a g726le -b:a 40k -f g726le " + Path("g726_40")) &&
              Ffmpeg(std::string(wide) + "-ac 1 -c:a g722 -f g722 " + Path("g722")) &&
              Ffmpeg(std::string(wide) + "-ac 1 -c:a aac -b:a 32k -f adts " + Path("aac_mono")) &&
              Ffmpeg("-f lavfi -i \"sine=frequency=500:sample_rate=44100:d=2\" -ac 2 -c:a aac -f adts " +
                     Path("aac_stereo"));
    }
    static void TearDownTestSuite() { delete dir_; }
    static std::string Path(const std::string& name) { return (dir_->path / name).string(); }
    // ffmpeg's 16-bit decoding of a file read with the given input options.
    static std::vector<uint8_t> Reference(const std::string& inputOptions, const std::string& name) {
        const std::string out = Path(name + ".ref");
        // EXPECT, not ASSERT: a fatal assertion cannot be used in a function that returns a value.
        // A failed run is recorded and the comparison in the caller still goes ahead.
        EXPECT_TRUE(Ffmpeg(inputOptions + " -i " + Path(name) + " -f s16le " + out));
        return ReadBytes(out);
    }
    // The library's decoding of the frames, one Decode each.
    static std::vector<uint8_t> Decode(CAudioDec& dec, int codec, const std::vector<std::vector<uint8_t>>& frames) {
        std::vector<uint8_t> pcm;
        // Holds the largest frame used here with room to spare: stereo AAC gives 1024 samples x 2
        // channels x 2 bytes = 4096 bytes.
        uint8_t out[16384];
        for (const auto& f : frames) {
            // Reset for each frame, so a call that fails without setting it appends nothing. Only
            // n bytes are copied, because the rest of out still holds the frame before.
            uint16_t n = 0;
            EXPECT_EQ(dec.Decode(codec, f.data(), int(f.size()), out, sizeof out, &n), 0);
            pcm.insert(pcm.end(), out, out + n);
        }
        return pcm;
    }
    // Cuts s into pieces of n bytes, the last one shorter if need be: 400 bytes by 160 give 160,
    // 160 and 80. Empty input gives no pieces, and n must not be 0 or the loop would not advance.
    static std::vector<std::vector<uint8_t>> Chunks(const std::vector<uint8_t>& s, size_t n) {
        std::vector<std::vector<uint8_t>> out;
        for (size_t at = 0; at < s.size(); at += n)
            out.emplace_back(s.begin() + long(at), s.begin() + long(std::min(s.size(), at + n)));
        return out;
    }
    static inline TempDir* dir_ = nullptr;
    static inline bool ok_ = false;
};

// Compares only the length both buffers share and returns 0 if either is empty, so callers check
// the sizes separately.
int MaxSampleDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int worst = 0;
    // i + 1 keeps the pair inside the shorter buffer, leaving out an odd last byte.
    for (size_t i = 0; i + 1 < std::min(a.size(), b.size()); i += 2) {
        // Little-endian bytes to a signed sample: 0x00 0x80 becomes 0x8000, which is -32768. The
        // values are held as int, so a difference of up to 65535 does not overflow.
        const int x = int16_t(a[i] | a[i + 1] << 8), y = int16_t(b[i] | b[i + 1] << 8);
        worst = std::max(worst, std::abs(x - y));
    }
    return worst;
}
}  // namespace

TEST_F(AudioCodecs, NarrowAndWideBandCodecsMatchFfmpegExactly) {
    ASSERT_TRUE(ok_) << "ffmpeg could not make the clips";
    struct Case {
        const char* file;
        int codec;
        // Each size is 20 ms of sound. G.711 has a byte per sample, so 160 bytes at 8 kHz; G.722
        // packs two samples in a byte, so its 160 bytes are 320 samples at 16 kHz.
        size_t frameBytes;
        // The files are raw streams without a header, so ffmpeg has to be told the format and,
        // where it matters, the rate and code size.
        const char* refOptions;
    } cases[] = {
        {"alaw", CAudioDec::kG711ALaw, 160, "-f alaw -ar 8000 -ac 1"},
        {"mulaw", CAudioDec::kG711ULaw, 160, "-f mulaw -ar 8000 -ac 1"},
        {"g722", CAudioDec::kG722, 160, "-f g722"},
        {"g726", VoiceCodec::kG726_32, 80, "-f g726le -code_size 4 -sample_rate 8000"},
        // 160 samples of 2, 3 and 5 bits
        {"g726_16", VoiceCodec::kG726_16, 40, "-f g726le -code_size 2 -sample_rate 8000"},
        {"g726_24", VoiceCodec::kG726_24, 60, "-f g726le -code_size 3 -sample_rate 8000"},
        {"g726_40", VoiceCodec::kG726_40, 100, "-f g726le -code_size 5 -sample_rate 8000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A new decoder for each case: the ADPCM codecs carry state from frame to frame, and the
        // match is exact only from a fresh start.
        CAudioDec dec;
        // Init reports success as 1, while Decode reports it as 0.
        ASSERT_EQ(dec.Init(c.codec), 1);
        const std::vector<uint8_t> coded = ReadBytes(Path(c.file));
        const std::vector<uint8_t> ours = Decode(dec, c.codec, Chunks(coded, c.frameBytes));
        const std::vector<uint8_t> ref = Reference(c.refOptions, c.file);
        // Two seconds at 8 kHz are 16000 samples or 32000 bytes. The floor keeps two nearly empty
        // results from passing as equal.
        ASSERT_GT(ref.size(), 30000u);
        EXPECT_EQ(ours.size(), ref.size());
        EXPECT_TRUE(ours == ref) << "max difference " << MaxSampleDifference(ours, ref);
    }
}

TEST_F(AudioCodecs, AacIsConvertedFromPlanarFloatTo16BitPcm) {
    ASSERT_TRUE(ok_);
    struct Case {
        const char* file;
        int rate, channels;
    } cases[] = {{"aac_mono", 16000, 1}, {"aac_stereo", 44100, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CAudioDec dec;
        ASSERT_EQ(dec.Init(CAudioDec::kAac), 1);
        // AAC needs this second step after Init; rate and channels are those the clip was encoded
        // with.
        ASSERT_EQ(dec.OpenAAC(c.rate, c.channels), 1);
        // AAC frames vary in length, so they are split at their ADTS headers and not by Chunks.
        const auto frames = AdtsFrames(ReadBytes(Path(c.file)));
        // 32000 samples at 1024 a frame make about 31 frames for the mono clip, and the stereo one
        // has more.
        ASSERT_GT(frames.size(), 20u);
        const std::vector<uint8_t> ours = Decode(dec, CAudioDec::kAac, frames);
        const std::vector<uint8_t> ref = Reference("", c.file);
        // Each frame gives its 1024 samples per channel as 16-bit PCM (the
        // float samples copied as they were would be twice as long, and noise).
        EXPECT_EQ(ours.size(), ref.size());
        // One step of tolerance, as two conversions from float to 16 bits may round differently.
        EXPECT_LE(MaxSampleDifference(ours, ref), 1);
    }
}

// RTP's DVI4 packets (RFC 3551) of 16-bit PCM, written here from the IMA
// ADPCM algorithm: each packet begins with the predictor (big-endian) and
// step index the decoder starts from, then two samples a byte, the first in
// the high nibble.
std::vector<std::vector<uint8_t>> Dvi4Packets(const std::vector<int16_t>& pcm, size_t samplesPerPacket) {
    static const int kSteps[89] = {
        7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
        31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
        130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
        544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
        2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
        9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    // Index change by the three magnitude bits: codes 0 to 3 shrink the step, 4 to 7 enlarge it.
    static const int kIndexStep[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
    int predictor = 0, index = 0;
    std::vector<std::vector<uint8_t>> packets;
    for (size_t at = 0; at + samplesPerPacket <= pcm.size(); at += samplesPerPacket) {
        // The cast to uint16_t gives a negative predictor its two's complement bytes: -2 is
        // written as 0xFF 0xFE.
        std::vector<uint8_t> p = {uint8_t(uint16_t(predictor) >> 8), uint8_t(predictor), uint8_t(index), 0};
        for (size_t i = 0; i < samplesPerPacket; ++i) {
            // delta rebuilds what a decoder will add, starting at step / 8. With step 16 and diff
            // 30 it starts at 2; the loop takes 16, 8 and 4, so code is 7 and delta 30.
            int diff = pcm[at + i] - predictor, code = 0, step = kSteps[index], delta = step >> 3;
            if (diff < 0) {
                code = 8;
                diff = -diff;
            }
            for (int bit = 4; bit > 0; bit >>= 1, step >>= 1) {
                if (diff >= step) {
                    code |= bit;
                    diff -= step;
                    delta += step;
                }
            }
            // Moves by the quantized delta, not to the true sample, so that the encoder stays on
            // the decoder's value and errors do not pile up.
            predictor = std::clamp(predictor + ((code & 8) ? -delta : delta), -32768, 32767);
            // Masking drops the sign bit, and the clamp keeps the index inside the 89 steps.
            index = std::clamp(index + kIndexStep[code & 7], 0, 88);
            if (i % 2 == 0)
                p.push_back(uint8_t(code << 4));
            else
                p.back() |= uint8_t(code);
        }
        packets.push_back(std::move(p));
    }
    return packets;
}

TEST_F(AudioCodecs, Dvi4IsRtpsImaAdpcm) {
    ASSERT_TRUE(ok_);
    const std::vector<int16_t> pcm = Samples(ReadBytes(Path("pcm8k")));
    // 632 samples a packet: 320 bytes, the packets ffmpeg's raw reader cuts.
    const auto packets = Dvi4Packets(pcm, 632);
    // 16000 samples at 632 a packet give 25 packets.
    ASSERT_GT(packets.size(), 20u);
    std::vector<uint8_t> coded;
    for (const auto& p : packets) coded.insert(coded.end(), p.begin(), p.end());
    ASSERT_TRUE(WriteBytes(Path("dvi4"), coded.data(), coded.size()));

    CAudioDec dec;
    ASSERT_EQ(dec.Init(VoiceCodec::kDvi4), 1);
    const std::vector<uint8_t> ours = Decode(dec, VoiceCodec::kDvi4, packets);
    ASSERT_EQ(ours.size(), packets.size() * 632 * 2);
    // ffmpeg's decoding of the same bytes.
    const std::vector<uint8_t> ref = Reference("-f u8 -ar 8000 -ac 1 -c:a adpcm_ima_smjpeg", "dvi4");
    EXPECT_EQ(ours.size(), ref.size());
    EXPECT_TRUE(ours == ref) << "max difference " << MaxSampleDifference(ours, ref);
    // And it is the sound that was encoded (a wrong nibble order or header
    // would be noise): past the first packet, where the steps adapt, the
    // error stays far below the signal.
    const std::vector<int16_t> back = Samples(ours);
    double signal = 0, error = 0;
    // back is no longer than pcm, since only whole packets were coded, so pcm[i] stays in range.
    for (size_t i = 632; i < back.size(); ++i) {
        signal += double(pcm[i]) * pcm[i];
        error += double(back[i] - pcm[i]) * (back[i] - pcm[i]);
    }
    // These are energies, so a ratio of 100 is 20 dB.
    EXPECT_LT(error, signal / 100) << "signal to error below 20 dB";

    // The component has no DVI4 encoder.
    VoiceCodecState enc;
    EXPECT_NE(VoiceCodec::getInstance()->EncReset(&enc, VoiceCodec::kDvi4), 0);
}

TEST_F(AudioCodecs, CodecFramesOfTheComponentMatchFfmpegsEncoders) {
    ASSERT_TRUE(ok_);
    const std::vector<uint8_t> pcm = ReadBytes(Path("pcm8k"));
    struct Case {
        short codec;
        const char* file;
        size_t payload;  // per 160 samples
    } cases[] = {{VoiceCodec::kG711ALaw, "alaw", 160},
                 {VoiceCodec::kG711ULaw, "mulaw", 160},
                 {VoiceCodec::kG726_32, "g726", 80}};
    VoiceCodec* vc = VoiceCodec::getInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Coding state lives in these objects and not in the shared instance, so encoder and
        // decoder each follow their own stream.
        VoiceCodecState enc, dec;
        ASSERT_EQ(vc->EncReset(&enc, c.codec), 0);
        ASSERT_EQ(vc->DecReset(&dec, c.codec), 0);
        const std::vector<uint8_t> ref = ReadBytes(Path(c.file));
        std::vector<uint8_t> payloads;
        // 320 bytes are 160 samples of 16 bits.
        for (size_t at = 0; at + 320 <= pcm.size(); at += 320) {
            uint8_t frame[512];
            size_t bytes = 0;
            ASSERT_EQ(vc->EncodeFrame(&enc, reinterpret_cast<const short*>(pcm.data() + at), 160, frame, sizeof frame,
                                      &bytes),
                      0);
            ASSERT_EQ(bytes, 4 + c.payload);
            EXPECT_EQ(frame[0], 0x00);
            EXPECT_EQ(frame[1], 0x01);
            // The header counts the payload in 16-bit words, low byte first: 160 bytes are sent as
            // 80, and 80 bytes as 40.
            EXPECT_EQ(frame[2] | frame[3] << 8, int(c.payload / 2));
            payloads.insert(payloads.end(), frame + 4, frame + bytes);
            short back[400];
            short samples = 0;
            ASSERT_EQ(vc->DecodeFrame(&dec, frame, bytes, back, 400, &samples), 0);
            EXPECT_EQ(samples, 160);
        }
        // Compared with the start of ffmpeg's file, which must therefore be at least as long as
        // the joined payloads.
        EXPECT_TRUE(payloads == std::vector<uint8_t>(ref.begin(), ref.begin() + long(payloads.size())));
    }
    // codecs the component does not know, and malformed frames
    VoiceCodecState s;
    for (short unknown : {0, 8, 9, 10}) EXPECT_NE(vc->DecReset(&s, unknown), 0) << unknown;
    // The length is right, 2 words for 4 bytes, so only the swapped first two bytes can be the
    // reason for refusal.
    const uint8_t bad[] = {0x01, 0x00, 0x02, 0x00, 1, 2, 3, 4};
    short out[16];
    short n = 0;
    ASSERT_EQ(vc->DecReset(&s, VoiceCodec::kG711ALaw), 0);
    EXPECT_NE(vc->DecodeFrame(&s, bad, sizeof bad, out, 16, &n), 0);
    // The header announces 9 words, 18 bytes, but only 2 bytes follow.
    const uint8_t shortFrame[] = {0x00, 0x01, 0x09, 0x00, 1, 2};
    EXPECT_NE(vc->DecodeFrame(&s, shortFrame, sizeof shortFrame, out, 16, &n), 0);
}

TEST_F(AudioCodecs, OversizeFramesAndSmallOutputsAreBounded) {
    ASSERT_TRUE(ok_);
    CAudioDec dec;
    ASSERT_EQ(dec.Init(VoiceCodec::kG726_32), 1);
    // At 4 bits a sample this would be 2200 samples or 4400 bytes, which fits in out, so it is the
    // input's size that is refused.
    std::vector<uint8_t> big(1100, 0x55);
    uint8_t out[8192];
    // A value other than 0, to show that a refused frame sets the length to 0.
    uint16_t n = 7;
    EXPECT_NE(dec.Decode(VoiceCodec::kG726_32, big.data(), int(big.size()), out, sizeof out, &n), 0);
    EXPECT_EQ(n, 0);
    // the next frame decodes as usual
    EXPECT_EQ(dec.Decode(VoiceCodec::kG726_32, big.data(), 80, out, sizeof out, &n), 0);
    EXPECT_EQ(n, 320);

    // an output smaller than the decoded frame gets only what fits
    ASSERT_EQ(dec.Init(CAudioDec::kG711ALaw), 1);
    uint8_t small[100];
    // 160 A-law bytes decode to 320 bytes of PCM; the cut to 100 still counts as success.
    EXPECT_EQ(dec.Decode(CAudioDec::kG711ALaw, big.data(), 160, small, sizeof small, &n), 0);
    EXPECT_EQ(n, 100);
    // PCM passes through, bounded the same way
    EXPECT_EQ(dec.Decode(CAudioDec::kPcm, big.data(), 160, small, sizeof small, &n), 0);
    EXPECT_EQ(n, 100);
}
