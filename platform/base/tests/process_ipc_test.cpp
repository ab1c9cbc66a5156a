/*
 * Exercises process, mutex, named pipe and registry calls, then the port picker of test_util.h.
 * Where one process cannot show the behaviour, a second one is started. The mutex test passes
 * signals through files: the helper writes one that the test polls for, and the test writes
 * another to let it finish. Mutex and pipe names carry the process id so that parallel runs do not
 * meet. The order of closing handles matters, as a name lives while some process holds it.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <thread>

#include "platform/base/base.h"
#include "test_util.h"
#include "tests/support/TestPaths.h"

namespace {
// Looks every 10 ms, so 20000 gives 2000 looks and a value below 10 gives none. An empty file does
// not count, as its writer may have created it and not yet filled it.
bool waitForFile(const std::string& p, int ms) {
    for (int i = 0; i < ms / 10; ++i) {
        struct stat st {};
        if (stat(p.c_str(), &st) == 0 && st.st_size > 0) return true;
        Sleep(10);
    }
    return false;
}

// The rows pin the quoting rules. Three backslashes and a quote give one backslash and a literal
// quote; two and a quote give one backslash and a quote that ends the quoted part. A doubled quote
// within quotes stands for one, and backslashes with no quote after them stay as they are.
TEST(Process, SplitCommandLineTable) {
    struct Case {
        std::wstring line;
        std::vector<std::wstring> args;
    } cases[] = {
        {L"prog a b", {L"prog", L"a", L"b"}},
        {L"\"C:\\Program Files\\x.exe\" \"two words\"", {L"C:\\Program Files\\x.exe", L"two words"}},
        {L"p a\\\\\\\"b", {L"p", L"a\\\"b"}},
        {L"p \"a\\\\\" b", {L"p", L"a\\", L"b"}},
        {L"p \"say \"\"hi\"\"\"", {L"p", L"say \"hi\""}},
        {L"p appname=KDXServer@windowname=x y", {L"p", L"appname=KDXServer@windowname=x", L"y"}},
        {L"p c:\\dir\\ end", {L"p", L"c:\\dir\\", L"end"}},
    };
    for (const auto& c : cases) EXPECT_EQ(kdx::SplitCommandLine(c.line), c.args) << kdx::WideToUtf8(c.line);
}

TEST(Process, ArgumentsWithSpacesAndQuotesArriveIntact) {
    TempDir dir;
    std::string out = dir.str() + "/argv.txt";
    std::wstring helper = kdx::UnmapPath(kdx_test::BuildPath(KDX_BASE_HELPER));
    // Both paths are quoted in case they hold spaces. The arguments after them cover blanks,
    // escaped quotes, non-ASCII text and shell syntax.
    std::wstring cl = L"\"" + helper + L"\" argv \"" + kdx::UnmapPath(out) +
                      L"\" \"two words\" \"a \\\"quoted\\\" one\" plain \"\u4E2D \u6587\" \"$(touch x)\"";
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, cl.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 99;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    std::string got = readAll(out);
    EXPECT_EQ(got, "two words\na \"quoted\" one\nplain\n\u4E2D \u6587\n$(touch x)\n");
    EXPECT_FALSE(std::filesystem::exists("x"));  // no shell ever saw the text
}

TEST(Process, MissingProgramFails) {
    wchar_t cl[] = L"no-such-program-kdx.exe a";
    PROCESS_INFORMATION pi{};
    EXPECT_FALSE(CreateProcessW(nullptr, cl, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_LE(WinExec("no-such-program-kdx.exe", 5), 31u);
}

TEST(SingleInstance, SecondRefusedWhileFirstHoldsAndAdmittedAfter) {
    TempDir dir;
    std::string name = "KDXServer-test-" + std::to_string(GetCurrentProcessId());
    std::string ready = dir.str() + "/ready", release = dir.str() + "/release";
    HANDLE first =
        kdx::SpawnHandle(kdx_test::BuildPath(KDX_BASE_HELPER), {"helper", "hold-mutex", name, ready, release});
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitForFile(ready, 20000));
    EXPECT_EQ(readAll(ready), "first");
    // The call yields a handle even when the mutex already exists; the last error tells the two
    // cases apart.
    HANDLE m = CreateMutexW(nullptr, TRUE, kdx::Utf8ToWide(name).c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Left open, this handle would keep the name alive after the helper exits, and the next create
    // would not find it free.
    CloseHandle(m);
    std::ofstream(release) << "go";
    ASSERT_EQ(WaitForSingleObject(first, 20000), WAIT_OBJECT_0);
    CloseHandle(first);
    m = CreateMutexW(nullptr, TRUE, kdx::Utf8ToWide(name).c_str());
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // and a killed holder does not keep others out
    std::remove(ready.c_str());
    std::remove(release.c_str());
    HANDLE second =
        kdx::SpawnHandle(kdx_test::BuildPath(KDX_BASE_HELPER), {"helper", "hold-mutex", name, ready, release});
    ASSERT_TRUE(waitForFile(ready, 20000));
    EXPECT_EQ(readAll(ready), "second");
    // Closed before the kill, so that the helper alone keeps the name and the last create shows
    // whether its death frees it.
    CloseHandle(m);
    TerminateProcess(second, 1);
    WaitForSingleObject(second, 20000);
    CloseHandle(second);
    m = CreateMutexW(nullptr, TRUE, kdx::Utf8ToWide(name).c_str());
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(m);
}

TEST(NamedPipe, ClientMessageReachesServer) {
    std::wstring name = L"\\\\.\\pipe\\NQ_TAMBLIN_test" + std::to_wstring(GetCurrentProcessId());
    EXPECT_FALSE(WaitNamedPipeW(name.c_str(), 20));
    HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    std::string received;
    // The server needs its own thread because ConnectNamedPipe blocks until a client opens the
    // pipe.
    std::thread t([&] {
        if (!ConnectNamedPipe(server, nullptr)) return;
        char buf[64];
        DWORD n = 0;
        while (ReadFile(server, buf, sizeof buf, &n, nullptr) && n > 0) received.append(buf, n);
    });
    ASSERT_TRUE(WaitNamedPipeW(name.c_str(), 2000));
    HANDLE client = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    const char msg[] = "NQ_TAMBLIN_PIPE_END";
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(client, msg, sizeof msg - 1, &written, nullptr));
    EXPECT_EQ(written, sizeof msg - 1);
    // Must come before the join, as the thread reads until the client's end is closed. The join
    // must precede the look at received, which the thread fills without a lock.
    CloseHandle(client);
    t.join();
    EXPECT_EQ(received, "NQ_TAMBLIN_PIPE_END");
    CloseHandle(server);
    EXPECT_FALSE(WaitNamedPipeW(name.c_str(), 0));
}

TEST(Registry, RunKeyBecomesAnAutostartEntry) {
    TempDir dir;
    // Set before the registry calls, so that the autostart entry lands in the temporary folder and
    // not among the user's own.
    setenv("XDG_CONFIG_HOME", dir.str().c_str(), 1);
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_ALL_ACCESS,
                            &key),
              0);
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring value(path, n);
    // Registry strings are UTF-16 while wchar_t is 32 bits here, so the text is converted first.
    // The size is in bytes and counts the closing NUL: 10 characters give (10 + 1) * 2 = 22.
    ASSERT_EQ(RegSetValueExW(key, L"EntranceGuardServer", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(std::u16string(value.begin(), value.end()).c_str()),
                             static_cast<DWORD>((value.size() + 1) * 2)),
              0);
    std::string desktop = readAll(dir.path / "autostart" / "kdx-EntranceGuardServer.desktop");
    EXPECT_NE(desktop.find("Exec=\"" + kdx::MapPath(value) + "\""), std::string::npos) << desktop;
    char16_t back[MAX_PATH];
    DWORD bytes = sizeof back, type = 0;
    ASSERT_EQ(RegQueryValueExW(key, L"EntranceGuardServer", nullptr, &type, reinterpret_cast<BYTE*>(back), &bytes), 0);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::u16string(back), std::u16string(value.begin(), value.end()));
    // Four bytes hold two UTF-16 units, too few for the path, so the call must report that more
    // data exists.
    DWORD tiny = 4;
    EXPECT_EQ(RegQueryValueExW(key, L"EntranceGuardServer", nullptr, nullptr, reinterpret_cast<BYTE*>(back), &tiny),
              static_cast<LONG>(ERROR_MORE_DATA));
    EXPECT_EQ(RegDeleteValueW(key, L"EntranceGuardServer"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "autostart" / "kdx-EntranceGuardServer.desktop"));
    EXPECT_EQ(RegQueryValueExW(key, L"EntranceGuardServer", nullptr, nullptr, nullptr, &bytes),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    RegCloseKey(key);
    // an ordinary key keeps DWORD and string values
    HKEY own;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\KDXManager", 0, KEY_READ, &own),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\KDXManager", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &own,
                              nullptr),
              0);
    DWORD v = 0x1234, got = 0, sz = 4;
    EXPECT_EQ(RegSetValueExW(own, L"Count", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), 0);
    // type still holds REG_SZ from the earlier query, so the check below shows that this call set
    // it.
    EXPECT_EQ(RegQueryValueExW(own, L"Count", nullptr, &type, reinterpret_cast<BYTE*>(&got), &sz), 0);
    EXPECT_EQ(got, 0x1234u);
    EXPECT_EQ(type, REG_DWORD);
    RegCloseKey(own);
    unsetenv("XDG_CONFIG_HOME");
}
}  // namespace

// Ports for tests' servers and receivers: one that a test process holds is
// handed to no other process while it lives, though bind(0) finds it free
// again at once. TCP and UDP alike.
TEST(TestPorts, APortOneProcessHoldsIsNotHandedToAnother) {
    for (const int type : {SOCK_STREAM, SOCK_DGRAM}) {
        SCOPED_TRACE(type == SOCK_STREAM ? "TCP" : "UDP");
        constexpr int kEach = 256;
        std::set<int> held;
        for (int i = 0; i < kEach; ++i) held.insert(FreePortOfType(type));
        // The set drops duplicates, so a full count means no port came twice within this process.
        EXPECT_EQ(held.size(), size_t(kEach));
        int link[2];
        ASSERT_EQ(::pipe(link), 0);
        // Forked after the picks, so that the parent's locks are held while the child picks. The
        // child inherits those descriptors, but FreePortOfType opens each claim file anew, and
        // flock treats that as another owner.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(link[0]);
            for (int i = 0; i < kEach; ++i) {
                const int port = FreePortOfType(type);
                if (::write(link[1], &port, sizeof port) != sizeof port) ::_exit(1);
            }
            ::_exit(0);
        }
        ::close(link[1]);
        int port = 0, got = 0, shared = 0;
        // Ends when the child exits, which works only because the parent has closed its own write
        // end above.
        while (::read(link[0], &port, sizeof port) == sizeof port) {
            ++got;
            shared += int(held.count(port));
        }
        ::close(link[0]);
        int status = -1;
        ::waitpid(child, &status, 0);
        // Without this check, a child that failed early would leave shared at 0 and the test would
        // pass.
        EXPECT_EQ(got, kEach);
        EXPECT_EQ(shared, 0);
    }
}
