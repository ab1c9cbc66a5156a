/*
 * Runs a child program with its stdin and stdout on pipes, for tests that talk to it or collect
 * its output. Output gathers in out_ while ReadUntil runs, and Finish closes stdin, reads to the
 * end and reaps the child. The destructor kills and reaps a child that Finish has not dealt with.
 */
#include "egserver/tests/Subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TestChild.h"

Subprocess::Subprocess(std::vector<std::string> argv, bool dropStderr) {
    int inPipe[2], outPipe[2];
    // Close-on-exec keeps the parent's pipe ends out of the child. If the child held the write end
    // of its own stdin, it would never see end of file.
    if (::pipe2(inPipe, O_CLOEXEC) != 0) return;
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        ::close(inPipe[0]), ::close(inPipe[1]);
        return;
    }
    kdx_test::ChildFiles files;
    files.Dup2(inPipe[0], 0).Dup2(outPipe[1], 1);
    if (dropStderr)
        files.Open(2, "/dev/null", O_WRONLY);
    else
        files.Dup2(outPipe[1], 2);
    if (!argv.empty()) pid_ = kdx_test::StartChild(argv[0], argv, files);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    in_ = inPipe[1];
    outFd_ = outPipe[0];
}

Subprocess::~Subprocess() {
    CloseStdin();
    if (outFd_ >= 0) ::close(outFd_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

// write may take only part of the data, so it goes on from off until all is written.
bool Subprocess::Write(const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = ::write(in_, data.data() + off, data.size() - off);
        if (n <= 0) return false;
        off += size_t(n);
    }
    return true;
}

void Subprocess::CloseStdin() {
    if (in_ >= 0) ::close(in_), in_ = -1;
}

bool Subprocess::ReadUntil(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done(out_)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || outFd_ < 0) return false;
        pollfd p{outFd_, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check.
        if (::poll(&p, 1, int(left.count())) <= 0) continue;
        char buf[65536];
        ssize_t n = ::read(outFd_, buf, sizeof buf);
        if (n <= 0) {
            ::close(outFd_);
            outFd_ = -1;
            // The output has ended, so done gets a last look at what was collected.
            return done(out_);
        }
        out_.append(buf, size_t(n));
    }
    return true;
}

// The limit holds for the reading and then again for the exit. Returns the exit code, or -1 if the
// child never started, was killed or ended by a signal.
int Subprocess::Finish(std::chrono::milliseconds limit) {
    CloseStdin();
    ReadUntil([](const std::string&) { return false; }, limit);
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        ::usleep(10000);
    }
    // Already reaped, so the destructor must not signal a pid that may be reused.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string RunProgram(const std::vector<std::string>& argv, const std::string& input, std::chrono::milliseconds limit,
                       int* exitCode) {
    Subprocess p(argv);
    if (!input.empty()) p.Write(input);
    int rc = p.Finish(limit);
    if (exitCode) *exitCode = rc;
    return p.Output();
}
