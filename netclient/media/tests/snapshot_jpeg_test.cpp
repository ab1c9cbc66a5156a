// The snapshot JPEG encoder: the file's fixed layout and tables, a uniform
// picture's exact scan, and pictures read back by djpeg and ffmpeg compared
// with the source planes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/media/SnapshotJpeg.h"

using namespace netclient;
using namespace nctest;

namespace {

// An I420 picture with strides wider than its rows.
struct Picture {
    int width, height, yStride, uvStride;
    std::vector<uint8_t> y, u, v;
    // Chroma rows are rounded up for odd widths. The extra 24 and 12 bytes keep the 0xEE filling,
    // so an encoder that steps by width instead of stride picks up wrong samples.
    Picture(int w, int h) : width(w), height(h), yStride(w + 24), uvStride((w + 1) / 2 + 12) {
        y.assign(size_t(yStride) * size_t(h), 0xEE);
        u.assign(size_t(uvStride) * size_t((h + 1) / 2), 0xEE);
        v.assign(u.size(), 0xEE);
    }
    uint8_t& Y(int x, int r) { return y[size_t(r) * size_t(yStride) + size_t(x)]; }
    // Takes luma coordinates: the four luma positions of a 2x2 square share one chroma sample, so
    // when a loop writes them all the last write stays.
    uint8_t& U(int x, int r) { return u[size_t(r / 2) * size_t(uvStride) + size_t(x / 2)]; }
    uint8_t& V(int x, int r) { return v[size_t(r / 2) * size_t(uvStride) + size_t(x / 2)]; }
    bool Encode(std::vector<uint8_t>* out) {
        // The chroma stride goes before the luma stride here, the reverse of the plane order; both
        // are ints, so a swap would compile.
        return EncodeJpeg(y.data(), u.data(), v.data(), width, height, uvStride, yStride, out);
    }
};

// Smooth gradients with a few coloured blocks: what a camera picture has.
Picture Scene(int w, int h) {
    Picture p(w, h);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            // Stays within a byte: at least 40 - 30 = 10 and at most 40 + 159 + 30 = 229.
            p.Y(x, r) = uint8_t(40 + 160 * x / w + 30 * std::sin(r / 5.0));
            p.U(x, r) = uint8_t(128 + 60 * r / h - 30);
            p.V(x, r) = uint8_t(100 + 80 * x / w);
            // The comma keeps both assignments under the if. The block's hard edges test the
            // chroma where a gradient alone would not.
            if (x > w / 3 && x < w / 2 && r > h / 3 && r < h / 2) p.U(x, r) = 200, p.V(x, r) = 60;
        }
    return p;
}

// Both vectors must have the same length and not be empty. The floor of 1e-9 keeps identical
// pictures from dividing by zero; they come out at about 138 dB.
double Psnr(const std::vector<double>& a, const std::vector<double>& b) {
    double e = 0;
    for (size_t i = 0; i < a.size(); ++i) e += (a[i] - b[i]) * (a[i] - b[i]);
    return 10 * std::log10(255.0 * 255.0 / std::max(e / double(a.size()), 1e-9));
}

TEST(SnapshotJpeg, AUniformPictureHasTheFixedHeaderAndOnlyEndOfBlockCodes) {
    Picture grey(16, 16);
    // 128 becomes 0 after the level shift, so every coefficient is zero in all three planes.
    std::fill(grey.y.begin(), grey.y.end(), 128);
    std::fill(grey.u.begin(), grey.u.end(), 128);
    std::fill(grey.v.begin(), grey.v.end(), 128);
    std::vector<uint8_t> j;
    ASSERT_TRUE(grey.Encode(&j));
    // 4 units of three blocks, each DC category 0 and end of block: 56 bits.
    ASSERT_EQ(j.size(), size_t(kJpegHeaderBytes) + 7 + 2);
    const uint8_t app0[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    EXPECT_EQ(std::memcmp(j.data(), app0, sizeof app0), 0);
    const uint8_t dqt[] = {0xFF, 0xDB, 0, 67, 0, 5, 3, 4, 4, 4, 3, 5};
    EXPECT_EQ(std::memcmp(j.data() + 20, dqt, sizeof dqt), 0) << "luminance table at 30 per cent";
    // The first table segment starts at 20 and takes 2 marker bytes and 67 more, so the second
    // starts at 89. Its table number is 4 bytes in, at 93, and the frame header follows at 89 + 69
    // = 158.
    EXPECT_EQ(j[89], 0xFF);
    EXPECT_EQ(j[90], 0xDB);
    EXPECT_EQ(j[93], 1);
    // Every component has sampling 0x11, so chroma is stored at full size and one unit is a single
    // 8x8 block of each component.
    const uint8_t sof[] = {0xFF, 0xC0, 0, 17, 8, 0, 16, 0, 16, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1};
    EXPECT_EQ(std::memcmp(j.data() + 158, sof, sizeof sof), 0);
    const uint8_t sos[] = {0xFF, 0xDA, 0, 12, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
    // The scan header is 14 bytes long and is the last thing before the coded data.
    EXPECT_EQ(std::memcmp(j.data() + kJpegHeaderBytes - 14, sos, sizeof sos), 0);
    // A unit takes 6 bits for luma (00 1010) and 4 for each chroma block (00 00), 14 in all. Four
    // units fill 7 bytes exactly, so no padding bits come before the end marker.
    const uint8_t scan[] = {0x28, 0x00, 0xA0, 0x02, 0x80, 0x0A, 0x00, 0xFF, 0xD9};
    EXPECT_EQ(std::memcmp(j.data() + kJpegHeaderBytes, scan, sizeof scan), 0);
}

TEST(SnapshotJpeg, DjpegAndFfmpegReadBackTheSourcePicture) {
    TempDir dir;
    struct Case {
        int w, h;
    } cases[] = {{104, 64}, {70, 38}};  // the second not a multiple of 8
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Picture p = Scene(c.w, c.h);
        std::vector<uint8_t> j;
        ASSERT_TRUE(p.Encode(&j));
        const std::string file = (dir.path / "snap.jpg").string();
        ASSERT_TRUE(WriteBytes(file, j.data(), j.size()));

        // ffmpeg: the planes as they are in the file (4:4:4).
        const std::string yuv = (dir.path / "snap.yuv").string();
        ASSERT_TRUE(Ffmpeg("-i " + file + " -f rawvideo -pix_fmt yuvj444p " + yuv));
        const auto planes = ReadBytes(yuv);
        const size_t n = size_t(c.w) * size_t(c.h);
        // Three full planes without block padding: for 70x38 that is 3 * 2660 = 7980 bytes.
        ASSERT_EQ(planes.size(), 3 * n);
        for (int plane = 0; plane < 3; ++plane) {
            std::vector<double> want, got;
            for (int r = 0; r < c.h; ++r)
                for (int x = 0; x < c.w; ++x) {
                    // The source is read through its strides and the decoded planes are packed.
                    // Each chroma sample is compared at all the luma positions it covers.
                    want.push_back(plane == 0 ? p.Y(x, r) : plane == 1 ? p.U(x, r) : p.V(x, r));
                    got.push_back(planes[size_t(plane) * n + size_t(r) * size_t(c.w) + size_t(x)]);
                }
            // 36 dB allows a mean squared error of about 16, or roughly 4 levels per sample.
            EXPECT_GT(Psnr(want, got), 36) << "plane " << plane;
        }

        // djpeg: RGB, against the JFIF conversion of the source.
        const std::string ppm = (dir.path / "snap.ppm").string();
        ASSERT_EQ(std::system(("djpeg -pnm -outfile " + ppm + " " + file).c_str()), 0);
        const auto image = ReadBytes(ppm);
        const std::string head = "P6\n" + std::to_string(c.w) + " " + std::to_string(c.h) + "\n255\n";
        // Checked before the header is cut out below, so that neither the string nor the pixel
        // loop reads past the end.
        ASSERT_GE(image.size(), head.size() + 3 * n);
        ASSERT_EQ(std::string(image.begin(), image.begin() + long(head.size())), head);
        std::vector<double> want, got;
        for (int r = 0; r < c.h; ++r)
            for (int x = 0; x < c.w; ++x) {
                const double yy = p.Y(x, r), cb = p.U(x, r) - 128.0, cr = p.V(x, r) - 128.0;
                const double rgb[3] = {yy + 1.402 * cr, yy - 0.344136 * cb - 0.714136 * cr, yy + 1.772 * cb};
                for (int k = 0; k < 3; ++k) {
                    // A decoder's bytes stop at 0 and 255, so the reference must too: luma 140
                    // with U at 200 would give a blue of 140 + 1.772 * 72 = 267.6.
                    want.push_back(std::clamp(rgb[k], 0.0, 255.0));
                    got.push_back(image[head.size() + (size_t(r) * size_t(c.w) + size_t(x)) * 3 + size_t(k)]);
                }
            }
        // Lower than the limit for the planes, as chroma errors are multiplied by up to 1.772 on
        // the way to RGB.
        EXPECT_GT(Psnr(want, got), 32);
    }
}

TEST(SnapshotJpeg, PicturesThatCannotBeReadAreRefused) {
    Picture p(32, 16);
    std::vector<uint8_t> j;
    // Each call spoils one argument and leaves the others valid, so a refusal can be put down to
    // that argument.
    EXPECT_FALSE(EncodeJpeg(nullptr, p.u.data(), p.v.data(), 32, 16, p.uvStride, p.yStride, &j));
    EXPECT_FALSE(EncodeJpeg(p.y.data(), p.u.data(), p.v.data(), 0, 16, p.uvStride, p.yStride, &j));
    EXPECT_FALSE(EncodeJpeg(p.y.data(), p.u.data(), p.v.data(), 32, 16, p.uvStride, 31, &j)) << "stride below width";
    // A width of 32 needs chroma rows of 16, so a stride of 15 is one too short.
    EXPECT_FALSE(EncodeJpeg(p.y.data(), p.u.data(), p.v.data(), 32, 16, 15, p.yStride, &j));
    // A refused picture must leave nothing in the output vector.
    EXPECT_TRUE(j.empty());
}

}  // namespace
