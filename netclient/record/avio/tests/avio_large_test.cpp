// An AVI file beyond 2 GB: one large H.264 key frame repeated with its audio
// until the file passes 2.2 GB, read back whole by ffprobe (every packet
// through the OpenDML indexes) and decoded by ffmpeg after a seek into a
// later RIFF. Skipped when the temporary folder has less than 6 GB free.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/record/avio/Avio.h"
#include "platform/base/tests/test_util.h"

namespace fs = std::filesystem;

TEST(AviLarge, BeyondTwoGigabytesReadsBack) {
    ::TempDir dir;
    struct statvfs st {};
    ASSERT_EQ(statvfs(dir.str().c_str(), &st), 0);
    const double freeGb = double(st.f_bavail) * double(st.f_frsize) / 1e9;
    if (freeGb < 6.0) GTEST_SKIP() << "only " << freeGb << " GB free in " << dir.str() << ": 6 GB needed";

    // A frame that does not compress: noise, lossless.
    const std::string es = (dir.path / "key.h264").string();
    ASSERT_TRUE(
        nctest::Ffmpeg("-f lavfi -i testsrc=size=1280x720:rate=25,noise=alls=100:allf=t -frames:v 1 "
                       "-pix_fmt yuv420p -c:v libx264 -qp 0 -f h264 " +
                       es));
    const std::vector<uint8_t> key = nctest::ReadBytes(es);
    ASSERT_GT(key.size(), 500000u);
    const std::vector<uint8_t> pcm(640, 0);

    const std::string path = (dir.path / "large.avi").string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    avi_tag avi;
    avi.Reset(f);
    ASSERT_EQ(AVI_set_video(&avi, 1280, 720, 25.0, "H264"), 0);
    ASSERT_EQ(AVI_set_audio(&avi, 1, 8000, 16, 1), 0);
    ASSERT_EQ(AVI_Init(&avi), 0);
    const uint64_t target = 2200000000ull;
    long frames = 0;
    while (uint64_t(frames) * (key.size() + pcm.size() + 16) < target) {
        ASSERT_EQ(AVI_write_frame(&avi, key.data(), long(key.size()), uint32_t(frames * 40)), 0);
        ASSERT_EQ(AVI_write_audio(&avi, pcm.data(), long(pcm.size()), uint32_t(frames * 40)), 0);
        ++frames;
    }
    ASSERT_EQ(AVI_close(&avi), 0);
    ASSERT_EQ(std::fclose(f), 0);
    fs::remove(es);
    ASSERT_GT(fs::file_size(path), target);

    const std::string probe = runCapture(
        "ffprobe -v error -count_packets -show_entries stream=codec_name,width,height,nb_frames,nb_read_packets "
        "-of csv=p=0 " +
        path);
    EXPECT_EQ(probe, "h264,1280,720," + std::to_string(frames) + "," + std::to_string(frames) + "\npcm_s16le," +
                         std::to_string(frames * 320) + "," + std::to_string(frames) + "\n");
    // the last two seconds, reached by seeking past 2 GB
    const double seek = double(frames) / 25.0 - 2.0;
    EXPECT_EQ(runCapture("ffmpeg -nostdin -v error -ss " + std::to_string(seek) + " -i " + path + " -f null - 2>&1"),
              "");
    fs::remove(path);
}
