// A full disk refuses the upload with 452 and keeps nothing of it. The disk is
// a 256 KiB tmpfs mounted in a mount namespace of its own (unshare), where the
// helper serves and uploads; skipped where namespaces are not allowed.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"
#include "tests/support/TestPaths.h"

using namespace ftp_test;

TEST(FtpDiskFull, UploadIsRefusedWith452AndNothingIsLeft) {
    TempDir disk, scratch;
    const RunResult r =
        ftp_test::Run({"unshare", "-r", "-m", "sh", "-c",
                       "mount -t tmpfs -o size=256k kdxftp \"$1\" || exit 77; exec \"$0\" \"$1\" \"$2\"",
                       kdx_test::BuildPath(KDX_DISK_FULL_HELPER), disk.str(), scratch.str()});
    if (r.status == 77 || r.output.find("unshare:") != std::string::npos)
        GTEST_SKIP() << "no mount namespace here: " << r.output;
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("error 452 127.0.0.1: upload /big.jpg failed: No space left on device"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("curl big.jpg 0"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("curl small.jpg 0"), std::string::npos) << "the space is given back: " << r.output;
    EXPECT_NE(r.output.find("files: KDXRecord KDXRecord/small.jpg\n"), std::string::npos) << r.output;
}
