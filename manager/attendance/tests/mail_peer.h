#pragma once
// An aiosmtpd mail peer on 127.0.0.1 over implicit TLS for the attendance
// mail tests (socket/tests/smtp_server.py): auth "none", "reject" or
// "user:password"; each message lands in out as <n>.eml.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "tests/support/TestPaths.h"

namespace attendtest {

struct MailPeer {
    sockwire_test::Process process;
    std::string out;
    int port = 0;

    bool Start(const sockwire_test::TempDir& dir, const sockwire_test::TestCerts& certs, const std::string& name,
               const std::string& auth) {
        out = dir.file(name);
        std::filesystem::create_directories(out);
        if (!process.Start({sockwire_test::Python(), kdx_test::SourceDir() + "/socket/tests/smtp_server.py", "--tls",
                            "smtps", "--cert", certs.serverPem, "--key", certs.serverKey, "--auth", auth, "--out",
                            out}))
            return false;
        std::string line;
        if (!process.WaitFor("PORT ", 30000, &line)) return false;
        port = std::stoi(line.substr(5));
        return true;
    }
    std::vector<std::filesystem::path> Mails() const {
        std::vector<std::filesystem::path> v;
        for (const auto& e : std::filesystem::directory_iterator(out))
            if (e.path().extension() == ".eml") v.push_back(e.path());
        std::sort(v.begin(), v.end());
        return v;
    }
    // True once mail n (from 1) has arrived, within 30 s.
    bool WaitMail(size_t n) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Mails().size() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return Mails().size() >= n;
    }
};

}  // namespace attendtest
