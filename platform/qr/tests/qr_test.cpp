// The QR bitmaps read back by zbarimg: what a scanner sees is the text we
// meant, and what the writer refuses leaves no file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/qr/qrencode.h"
#include "platform/qr/tests/zbar_scan.h"

namespace {

namespace fs = std::filesystem;

using qrtest::Scan;

class QrWrite : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kdx-qr-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(QrWrite, ScannersReadThePayloadAndTheValidityEnd) {
    struct Case {
        const char* payload;
        uint32_t end;
    };
    for (const Case& c : {Case{"EFBEADDE", 1767225599u}, Case{"1234567890123456789", 4294967295u}, Case{"", 0u}}) {
        const fs::path file = dir_ / (std::string("card(") + c.payload + ").bmp");
        ASSERT_TRUE(QRencode_Write(c.payload, c.end, file.c_str())) << c.payload;
        EXPECT_EQ(Scan(file), std::string("KDX:") + c.payload + ":" + std::to_string(c.end));
    }
    // A 24-bit bottom-up BMP whose corner is the white quiet zone.
    std::ifstream in(dir_ / "card(EFBEADDE).bmp", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 24);
    EXPECT_EQ(static_cast<unsigned char>(bytes[54]), 0xFF);
}

TEST_F(QrWrite, RefusalsWriteNothing) {
    const std::string file = (dir_ / "refused.bmp").string();
    EXPECT_FALSE(QRencode_Write("12345678901234567890", 1, file.c_str()));  // 20 bytes
    EXPECT_FALSE(QRencode_Write("AB:CD", 1, file.c_str()));                 // the separator
    EXPECT_FALSE(QRencode_Write("AB\nCD", 1, file.c_str()));
    EXPECT_FALSE(QRencode_Write(nullptr, 1, file.c_str()));
    EXPECT_FALSE(QRencode_Write("AB", 1, (dir_ / "missing" / "x.bmp").c_str()));
    EXPECT_FALSE(QRencode_Write("AB", 1, (dir_.string() + "/" + std::string(260, 'x')).c_str()));
    EXPECT_TRUE(fs::is_empty(dir_));
}

// The client builds the path the Windows way: backslashes and the folder's
// letter case as it likes.
TEST_F(QrWrite, WindowsStylePathsLandInTheFolder) {
    fs::create_directories(dir_ / "qrcode");
    std::string winPath = dir_.string() + "/QRCODE\\Ann(00AB).bmp";
    ASSERT_TRUE(QRencode_Write("AB", 7, winPath.c_str()));
    EXPECT_EQ(Scan(dir_ / "qrcode" / "Ann(00AB).bmp"), "KDX:AB:7");
}

}  // namespace
