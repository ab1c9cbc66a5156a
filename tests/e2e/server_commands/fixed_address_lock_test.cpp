// The machine-wide lock of kdx-doorsim's fixed addresses: a second holder,
// in this process or another, waits for the first instead of failing, and a
// holder's end, killed or not, hands it on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "server/app/tests/server_process.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"

using namespace std::chrono_literals;

namespace {

class FixedAddresses : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kdx-lock-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = (dir_ / "fixed.lock").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Whether the kernel lists a holder blocked on the lock file (a line of
    // /proc/locks marked "->" whose device:inode field ends in its inode).
    bool SomeoneWaits() const {
        struct stat st {};
        if (::stat(path_.c_str(), &st) != 0) return false;
        const std::string inode = ":" + std::to_string(st.st_ino);
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);) {
            if (line.find("->") == std::string::npos) continue;
            const size_t at = line.find(inode + " ");
            if (at != std::string::npos && line.compare(at, inode.size() + 1, inode + " ") == 0) return true;
        }
        return false;
    }

    // A second holder started now queues on the lock, and holds it once
    // release() has ended the first.
    void SecondWaitsUntil(const std::function<void()>& release) {
        std::atomic<bool> held{false};
        std::thread second([&] {
            e2e::FixedAddressLock lock(path_.c_str());
            held = lock.Held();
        });
        EXPECT_TRUE(servertest::WaitFor([&] { return SomeoneWaits(); }, 60s));
        EXPECT_FALSE(held);
        release();
        second.join();
        EXPECT_TRUE(held);
    }

    std::filesystem::path dir_;
    std::string path_;
};

TEST_F(FixedAddresses, ASecondHolderWaitsForTheFirst) {
    auto first = std::make_unique<e2e::FixedAddressLock>(path_.c_str());
    ASSERT_TRUE(first->Held());
    SecondWaitsUntil([&] { first.reset(); });
}

TEST_F(FixedAddresses, AKilledHolderHandsItOn) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        e2e::FixedAddressLock lock(path_.c_str());
        const char held = lock.Held() ? '1' : '0';
        if (::write(ready[1], &held, 1) != 1) std::_Exit(2);
        ::pause();
        std::_Exit(0);
    }
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(held, '1');

    SecondWaitsUntil([&] {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
    });
}

}  // namespace
