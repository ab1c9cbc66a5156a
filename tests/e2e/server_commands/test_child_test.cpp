// The programs a test starts end with the test's process, also when it is
// killed, and get the descriptors and folder they were given.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/tests/test_util.h"
#include "server/app/tests/server_process.h"
#include "tests/support/TestChild.h"

using namespace std::chrono_literals;

namespace {

// Gone, or a zombie nobody reaped yet: either way it runs no more.
bool Ended(pid_t pid) {
    const std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && stat.compare(close, 4, ") Z ") == 0);
}

TEST(TestChildren, EndWhenTheTestProcessIsKilled) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    // A stand-in for a test process: it starts a program and is killed.
    const pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        const pid_t child = kdx_test::StartChild("sleep", {"sleep", "600"});
        if (::write(report[1], &child, sizeof child) != sizeof child) std::_Exit(2);
        ::pause();
        std::_Exit(0);
    }
    ::close(report[1]);
    pid_t child = -1;
    ASSERT_EQ(::read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    ::close(report[0]);
    ASSERT_GT(child, 0);
    EXPECT_FALSE(Ended(child));

    ::kill(test, SIGKILL);
    ::waitpid(test, nullptr, 0);
    EXPECT_TRUE(servertest::WaitFor([&] { return Ended(child); }, 60s)) << "pid " << child;
    if (!Ended(child)) ::kill(child, SIGKILL);
}

TEST(TestChildren, GetTheirFilesAndFolderInOrderAndAMissingProgramIsNoChild) {
    TempDir dir;
    const std::string out = (dir.path / "out.txt").string();
    const pid_t pid =
        kdx_test::StartChild("sh", {"sh", "-c", "pwd; echo to-stderr >&2"},
                             kdx_test::ChildFiles().Chdir(dir.str()).Open(1, out, O_WRONLY | O_CREAT).Dup2(1, 2));
    ASSERT_GT(pid, 0);
    EXPECT_EQ(servertest::WaitStatus(pid, 60s), 0);
    EXPECT_EQ(readAll(out), dir.str() + "\nto-stderr\n");

    EXPECT_EQ(kdx_test::StartChild("kdx-no-such-program", {"kdx-no-such-program"}), -1);
    EXPECT_EQ(kdx_test::StartChild((dir.path / "missing").string(), {}), -1);
}

}  // namespace
