// The receiver's window on the headless display over a real runtime: the FTP
// library listening on 127.0.0.1, curl uploading from loopback addresses of
// its own, the device list read from a server database file, the activity
// list read back from the list control; and the settings dialog and the
// close question answered as an operator would.
//
// Sections: the program folder / fixture / uploads and the activity list /
// buttons and the list's bound / settings dialog / the close question
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "common/CLanguage.h"
#include "common/tip/RectangleTip.h"
#include "platform/base/codepage.h"
#include "platform/ftp/ftp.h"
#include "platform/ftp/tests/test_support.h"
#include "platform/ui/tests/private_runtime.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/winuser_controls.h"
#include "recordserver/RecordDatabase.h"
#include "recordserver/RecordServerApp.h"
#include "recordserver/RecordServerDlg.h"
#include "recordserver/ServerConfig.h"
#include "server/db/Schema.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// Title given to the window through its options. The dialog steps further down find the program's
// message boxes by this text, so it differs from ordinary captions.
constexpr wchar_t kCaption[] = L"Receiver under test";
// The list's bound, smaller than the program's 10,000 so that filling it is quick.
constexpr int kMaxRows = 60;

// ---- the program folder -------------------------------------------------------------------------

// One program folder for the process: the drive table is read once, so
// drive D is set before anything asks for it.
struct Home {
    // dir becomes KDX_HOME, the program folder with the configuration and database. disk is the
    // folder that stands for drive D, so a path shown as D:\KDXRecord\10 is found on disk at
    // disk/KDXRecord/10.
    fs::path dir, disk;
    Home() {
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/kdx-recordserver-XXXXXX";
        dir = mkdtemp(tmpl);
        disk = dir / "disk";
        fs::create_directories(disk);
        // On a file system that respects case, Data and data are two folders: config.ini and the
        // certificate go into the first, SystemData.db into the second.
        fs::create_directories(dir / "Data");
        fs::create_directories(dir / "data");
        setenv("KDX_HOME", dir.c_str(), 1);
        setenv("KDX_DRIVES", ("D=" + disk.string()).c_str(), 1);
        uitest::RuntimeRoot();
    }
    ~Home() {
        // The error_code form does not throw. An exception leaving a destructor would end the
        // process and lose the test results.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};
// Built on the first call and kept until the process exits, so every suite shares one folder and
// the environment is set once.
Home& TheHome() {
    static Home home;
    return home;
}

// Runs this thread's message queue until done() holds or the limit passes. It returns nothing on a
// timeout, so callers must check their condition again afterwards. The queue is emptied before
// done() is asked, so the condition sees the effect of messages already waiting. A done() that
// always returns false makes it a fixed wait that still serves the window.
void Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        if (done()) return;
        std::this_thread::sleep_for(10ms);
    }
}

// ---- fixture ----------------------------------------------------------------------------------------

class ReceiverWindow : public ::testing::Test {
protected:
    // Runs once for each fixture class, so the derived suites repeat it. Each start of the FTP
    // library is matched by the cleanup in TearDownTestSuite.
    static void SetUpTestSuite() {
        Home& home = TheHome();
        CLanguage::instance()->InitLanguage(CLanguage::kRecordServerProgram, nullptr);
        FTP_Startup(OnFtpUpload);
        ASSERT_TRUE(ftp_test::MakeCertificate((home.dir / "Data").string(), &cert_, &key_));
    }
    static void TearDownTestSuite() {
        FTP_Cleanup();
        CLanguage::DeleteInstance();
    }

    // The order matters: the database is filled and config.ini written before the settings and the
    // runtime read them, the language is started before the window takes its texts, and the
    // certificate is handed over before Create. When a test body begins, the service is listening
    // and both devices are known.
    void SetUp() override {
        Home& home = TheHome();
        // Each test asks for its own port. Upload and the expected texts use port_, which stays as
        // it is even when a test changes the stored setting.
        port_ = FreePort();
        const fs::path file = home.dir / "data" / "SystemData.db";
        // Drops the previous test's database, so that the schema and the two devices go into an
        // empty file.
        fs::remove(file);
        // writer_ is the test's own connection for filling the tables. The program reads the same
        // file through SystemDataDb, opened below once the rows are in.
        ASSERT_TRUE(DbOpen(writer_, BuildConnectionString(kdx::Utf8ToWide(file.string()))));
        ASSERT_TRUE(CreateSchema(writer_, DbFile::kSystemData));
        Insert(10, "Gate 1", "127.0.0.1");
        Insert(20, "Gate 2", "127.0.0.3");
        ASSERT_TRUE(OpenDatabase(SystemDataDb, kdx::Utf8ToWide(file.string())));

        // The temporary stream is closed at the end of this statement, so the language section can
        // be appended and the settings loaded from a complete file. Truncating also removes a
        // language section written by an earlier test.
        std::ofstream(home.dir / "Data" / "config.ini", std::ios::trunc)
            << "[RecordServer]\r\nPort=" << port_ << "\r\nHost=127.0.0.1\r\nSaveDisk=D\r\n";
        if (languageId_ >= 0) {
            // The language files beside the program, a language chosen or none, and
            // the program's own start of its language.
            if (languageId_ > 0)
                std::ofstream(home.dir / "Data" / "config.ini", std::ios::app)
                    << "[Selected Language]\r\nLanguage ID=" << languageId_ << "\r\n";
            std::error_code ec;
            fs::create_directory_symlink(fs::path(kdx_test::BinDir()) / "language", home.dir / "language", ec);
            // Discards the instance SetUpTestSuite made with the built-in texts, so that the
            // program's own start begins afresh.
            CLanguage::DeleteInstance();
            StartReceiverLanguage();
        }
        settings_ = LoadRecordSettings(RecordConfigPath(), nullptr);
        runtime_ = std::make_unique<RecordRuntime>(settings_, SystemDataDb);
        CKDXRecordServerDlg::Options options;
        options.tip = &tip_;
        options.caption = kCaption;
        options.maxActivityRows = kMaxRows;
        options.hasDisplay = askOnClose_;
        options.besideServer = besideServer_;
        dlg_ = std::make_unique<CKDXRecordServerDlg>(*runtime_, options);
        runtime_->SetUpLibrary(cert_, key_);
        ASSERT_TRUE(dlg_->Create(CKDXRecordServerDlg::IDD, nullptr));
        // The first pass of the device list.
        Pump([&] {
            // The device map is read under its lock. Without this wait an early upload could be
            // refused because its sender is not yet in the map.
            std::lock_guard lock(runtime_->DeviceMapLock());
            return runtime_->Devices().size() == 2;
        });
    }
    // Takes things down in the reverse order of their use: the window holds a reference to the
    // runtime, and the runtime was given SystemDataDb, so the databases are closed last.
    void TearDown() override {
        // WM_CLOSE would not do here: in the suite that asks about closing it opens a message box,
        // and no Driver is running to answer it.
        if (dlg_->m_hWnd) dlg_->SendMessage(WM_EXIT_REQUESTED, 0, 0);
        dlg_.reset();
        runtime_.reset();
        DbClose(SystemDataDb);
        DbClose(writer_);
        if (languageId_ >= 0) {
            // The other tests read the built-in texts.
            std::error_code ec;
            // Removes only the link; the language folder it points to stays.
            fs::remove(TheHome().dir / "language", ec);
            CLanguage::DeleteInstance();
            CLanguage::instance()->InitLanguage(CLanguage::kRecordServerProgram, nullptr);
        }
    }

    void Insert(uint32_t id, const char* name, const char* host) {
        // A failed ASSERT leaves only this helper. SetUp goes on, with the failure recorded.
        ASSERT_TRUE(DbExecute(writer_, "INSERT INTO [tbDevice] ([ID],[Type],[Name],[Host]) VALUES (?, 3, ?, ?)",
                              {FieldValue(id), FieldValue(name), FieldValue(host)}));
    }

    // curl's exit status for one upload of `data` as `name`.
    int Upload(const std::string& name, const std::string& data, const char* from = "127.0.0.1", bool tls = false) {
        // The local file is always upload.bin; the name the receiver sees comes from the URL
        // alone. The --interface address selects the device, and --ssl-reqd makes curl fail
        // instead of falling back to plain FTP, so a status of 0 with tls set means the transfer
        // was encrypted. For a refused upload the callers expect any status but 0.
        const std::string local = (TheHome().dir / "upload.bin").string();
        ftp_test::WriteFile(local, data);
        std::vector<std::string> argv = {"curl",        "-sS",         "--max-time", "30", "--user",
                                         "quorv:quorv", "--interface", from,         "-T", local};
        if (tls) argv.insert(argv.end(), {"--ssl-reqd", "--cacert", cert_});
        argv.push_back("ftp://127.0.0.1:" + std::to_string(port_) + "/" + name);
        return ftp_test::Run(argv).status;
    }
    // A missing file gives a marker text instead of an empty string, so it cannot be mistaken for
    // an empty file and shows plainly in a failed comparison.
    std::string Filed(const std::string& relative) {
        const fs::path p = TheHome().disk / "KDXRecord" / relative;
        return fs::exists(p) ? readAll(p) : std::string("<missing>");
    }
    // Rows whose operation column is text.
    std::vector<std::vector<std::wstring>> Rows(const std::wstring& operation) {
        // The columns of a row are 0 the time, 1 the client address, 2 the operation and 3 the
        // detail, such as the path of the filed upload.
        std::vector<std::vector<std::wstring>> out;
        for (auto& row : dlg_->ActivityRows())
            if (row[2] == operation) out.push_back(row);
        return out;
    }
    // Rows may reach the list after curl has returned, so the count is waited for. The result can
    // be below count after a timeout or above it if more rows came; the caller compares it.
    size_t WaitRows(const std::wstring& operation, size_t count) {
        Pump([&] { return Rows(operation).size() >= count; });
        return Rows(operation).size();
    }

    // One copy for the base and all derived suites, filled in SetUpTestSuite. Upload passes cert_
    // to curl as the authority to trust.
    static inline std::string cert_, key_;
    bool askOnClose_ = false;  // as with a display: the close is asked about
    int languageId_ = -1;      // >= 0: the program's language start, with this one chosen (0: none)
    // True places the window in the bottom right corner of the work area, false in the centre.
    bool besideServer_ = false;
    int port_ = 0;
    CAdoDatabase writer_;
    RecordSettings settings_;
    // Lent to the window by pointer, so it is declared before dlg_ and outlives it. The settings
    // test also looks at it to see whether the tip is on screen.
    CRectangleTipCtrl tip_;
    std::unique_ptr<RecordRuntime> runtime_;
    std::unique_ptr<CKDXRecordServerDlg> dlg_;
};

// ---- uploads and the activity list ---------------------------------------------------------------------

TEST_F(ReceiverWindow, EachUploadIsFiledAndShownInTheActivityList) {
    const auto started = Rows(L"start service");
    ASSERT_EQ(started.size(), 1u);
    // The client column is empty because the row is about the service and not about a sender.
    EXPECT_EQ(started[0][1], L"");
    EXPECT_EQ(started[0][3], L"listen parameters:127.0.0.1:" + std::to_wstring(port_));

    ASSERT_EQ(Upload("snap_0001_2024-05-07_1.jpg", "plain"), 0);
    ASSERT_EQ(Upload("snap_0002_2024-5-8_1.jpg", "over tls", "127.0.0.1", true), 0);
    ASSERT_EQ(Upload("snap_0003_2024-05-07_2.jpg", "second gate", "127.0.0.3"), 0);
    EXPECT_EQ(Filed("10/2024-05-07/snap_0001_2024-05-07_1.jpg"), "plain");
    // The date 2024-5-8 gives the padded folder 2024-05-08, while the file keeps the name it was
    // sent under.
    EXPECT_EQ(Filed("10/2024-05-08/snap_0002_2024-5-8_1.jpg"), "over tls");
    EXPECT_EQ(Filed("20/2024-05-07/snap_0003_2024-05-07_2.jpg"), "second gate");

    // Refused: no date in the name, a date of zero, an address no device has.
    EXPECT_NE(Upload("nodate.jpg", "x"), 0);
    EXPECT_NE(Upload("a_b_0-05-07_c.jpg", "x"), 0);
    EXPECT_NE(Upload("snap_0004_2024-05-07_1.jpg", "x", "127.0.0.9"), 0);

    // This stops the test when a row is missing, since rows[0] to rows[2] are indexed below.
    ASSERT_EQ(WaitRows(L"upload file", 3), 3u);
    const auto rows = Rows(L"upload file");
    EXPECT_EQ(rows[0][1], L"127.0.0.1");
    EXPECT_EQ(rows[0][3], L"D:\\KDXRecord\\10\\2024-05-07\\snap_0001_2024-05-07_1.jpg");
    EXPECT_EQ(rows[1][3], L"D:\\KDXRecord\\10\\2024-05-08\\snap_0002_2024-5-8_1.jpg");
    EXPECT_EQ(rows[2][1], L"127.0.0.3");
    EXPECT_EQ(rows[2][3], L"D:\\KDXRecord\\20\\2024-05-07\\snap_0003_2024-05-07_2.jpg");
    // the time column: "%d-%d-%d %02d:%02d:%02d"
    EXPECT_TRUE(std::regex_match(kdx::WideToUtf8(rows[0][0]), std::regex(R"(\d{4}-\d{1,2}-\d{1,2} \d{2}:\d{2}:\d{2})")))
        << kdx::WideToUtf8(rows[0][0]);
    // A row that should not appear cannot be waited for, so the queue is served for a fixed time
    // in which a late one would show up.
    Pump([] { return false; }, 300ms);
    EXPECT_EQ(Rows(L"upload file").size(), 3u);  // no row for a refusal
}

// ---- buttons and the list's bound -------------------------------------------------------------------------

TEST_F(ReceiverWindow, StopAndStartButtonsAndTheListBound) {
    // SendMessage to a window of the same thread calls its procedure directly, so the button's
    // handler has finished when press returns and the buttons' state can be checked at once.
    auto press = [&](int id) {
        dlg_->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                          reinterpret_cast<LPARAM>(::GetDlgItem(dlg_->m_hWnd, id)));
    };
    auto enabled = [&](int id) { return IsWindowEnabled(::GetDlgItem(dlg_->m_hWnd, id)) != FALSE; };
    EXPECT_FALSE(enabled(CKDXRecordServerDlg::IDC_START_SERVICE));
    EXPECT_TRUE(enabled(CKDXRecordServerDlg::IDC_STOP_SERVICE));

    press(CKDXRecordServerDlg::IDC_STOP_SERVICE);
    EXPECT_TRUE(enabled(CKDXRecordServerDlg::IDC_START_SERVICE));
    EXPECT_FALSE(enabled(CKDXRecordServerDlg::IDC_STOP_SERVICE));
    EXPECT_EQ(WaitRows(L"stop service", 1), 1u);
    // With the service stopped nothing listens on the port, so curl itself fails.
    EXPECT_NE(Upload("snap_0001_2024-05-07_1.jpg", "x"), 0);

    // Enter does not close the window.
    dlg_->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(IsWindowVisible(dlg_->m_hWnd));

    press(CKDXRecordServerDlg::IDC_START_SERVICE);
    EXPECT_FALSE(enabled(CKDXRecordServerDlg::IDC_START_SERVICE));
    ASSERT_EQ(Upload("snap_0001_2024-05-07_1.jpg", "again"), 0);
    EXPECT_EQ(Filed("10/2024-05-07/snap_0001_2024-05-07_1.jpg"), "again");

    // More rows than the bound: the list starts again.
    Pump([] { return false; }, 200ms);
    HWND list = ::GetDlgItem(dlg_->m_hWnd, CKDXRecordServerDlg::IDC_ACTIVITY_LIST);
    auto count = [&] { return static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); };
    while (count() <= kMaxRows) dlg_->AddActivityRow(L"", L"x", L"");
    // The bound is tested before a row is added: at 60 rows one more is still appended, giving 61.
    // The next call finds more than kMaxRows, empties the list and adds its own row, which leaves
    // 1.
    EXPECT_EQ(count(), kMaxRows + 1);
    // The three arguments fill columns 1 to 3, and the time goes in front of them, so "last" is
    // read back at index 2.
    dlg_->AddActivityRow(L"c", L"last", L"d");
    ASSERT_EQ(dlg_->ActivityRows().size(), 1u);
    EXPECT_EQ(dlg_->ActivityRows()[0][2], L"last");
}

// ---- settings dialog -----------------------------------------------------------------------------------------

// Runs steps from a timer while the settings dialog (and the message boxes
// it opens) run their modal loops; each step waits for its window.
struct Driver {
    // A timer callback gets no pointer of its own, so Tick finds the driver here. Only one may
    // exist at a time: a second would take this place, and the first one's destructor would then
    // clear it.
    static inline Driver* current = nullptr;
    std::vector<std::function<bool()>> steps;  // true: done, go on
    // Index of the step to run. It equals steps.size() once all have finished, which the tests
    // assert after the modal loop has returned.
    size_t next = 0;
    UINT_PTR timer = 0;
    Driver() {
        current = this;
        // With no window given, SetTimer chooses the id itself, and KillTimer needs that returned
        // value. The ticks are dispatched by whichever message loop runs on this thread, so they
        // also arrive inside a modal dialog. None can arrive before the test has assigned steps,
        // as no messages are dispatched until then.
        timer = SetTimer(nullptr, 0, 30, &Driver::Tick);
    }
    ~Driver() {
        KillTimer(nullptr, timer);
        current = nullptr;
    }
    // Runs at most one step per tick. A step that returns false is tried again on the next tick,
    // and next moves on only after the step has returned, so a step must not enter a modal loop
    // itself.
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        Driver* self = current;
        if (self && self->next < self->steps.size() && self->steps[self->next]()) ++self->next;
    }
};

// A null class matches any class. Hidden windows count as absent, so a step keeps waiting until
// its window can be seen.
HWND Shown(const wchar_t* cls, const wchar_t* title) {
    HWND w = FindWindowW(cls, title);
    return w && IsWindowVisible(w) ? w : nullptr;
}

// Joins the texts of all child windows, the button captions among them, so callers search the
// result for a phrase and do not compare it whole.
std::wstring BoxText(HWND box) {
    std::wstring all;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM p) {
            wchar_t text[512] = {};
            GetWindowTextW(child, text, 512);
            *reinterpret_cast<std::wstring*>(p) += text;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
}

// Posted, not sent: a sent OK could open the next message box inside the running step, and that
// box's ticks would run the same step again. Posting lets the step return first.
void Click(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

TEST_F(ReceiverWindow, SettingsRefuseABadPortWithTheTipAndStoreAGoodOne) {
    Driver driver;
    std::wstring refusal, afterRefusal, restartNote;
    bool tipShown = false;
    driver.steps = {
        [&] {
            HWND dlg = Shown(nullptr, L"Settings");
            if (!dlg) return false;
            // One below 21, the lower of the two limits the refusal names.
            SetDlgItemTextW(dlg, CServerConfig::IDC_PORT, L"20");
            Click(dlg, IDOK);
            return true;
        },
        [&] {
            HWND box = Shown(L"#32770", kCaption);
            if (!box) return false;
            refusal = BoxText(box);
            // Read while the box is still open, because the settings dialog and its tip are gone
            // by the time the assertions run.
            tipShown = tip_.Window() && IsWindowVisible(tip_.Window()->m_hWnd);
            Click(box, IDOK);
            return true;
        },
        [&] {
            HWND dlg = Shown(nullptr, L"Settings");
            if (!dlg) return false;
            wchar_t text[32] = {};
            GetDlgItemTextW(dlg, CServerConfig::IDC_PORT, text, 32);
            afterRefusal = text;
            SetDlgItemTextW(dlg, CServerConfig::IDC_PORT, L"2121");
            Click(dlg, IDOK);
            return true;
        },
        [&] {
            HWND box = Shown(L"#32770", kCaption);
            if (!box) return false;
            restartNote = BoxText(box);
            Click(box, IDOK);
            return true;
        },
    };
    // Returns only when the settings dialog has closed. All four steps run inside this call.
    dlg_->SendMessage(WM_COMMAND, MAKEWPARAM(CKDXRecordServerDlg::IDC_SETTINGS, BN_CLICKED), 0);
    ASSERT_EQ(driver.next, driver.steps.size());
    EXPECT_NE(refusal.find(L"21"), std::wstring::npos) << kdx::WideToUtf8(refusal);
    EXPECT_NE(refusal.find(L"65535"), std::wstring::npos);
    EXPECT_TRUE(tipShown);
    EXPECT_EQ(afterRefusal, std::to_wstring(port_));  // the previous port is put back
    EXPECT_NE(restartNote.find(L"after the service is restarted"), std::wstring::npos);

    // Reads the file again, so the check covers what was stored and not just what the dialog held.
    // The host must survive a change of port.
    const RecordSettings stored = LoadRecordSettings(RecordConfigPath(), nullptr);
    EXPECT_EQ(stored.port, 2121);
    EXPECT_EQ(stored.host, L"127.0.0.1");
    // The runtime reports the new port at once although the listener is still on port_, where the
    // upload below goes.
    EXPECT_EQ(runtime_->Port(), 2121);
    // The running service keeps its port until it is started again.
    ASSERT_EQ(Upload("snap_0001_2024-05-07_1.jpg", "still here"), 0);
}

// ---- the close question -----------------------------------------------------------------------------------

class ReceiverWindowAsking : public ReceiverWindow {
protected:
    // Set in the constructor because it runs before SetUp, which copies the flag into the window's
    // options.
    ReceiverWindowAsking() { askOnClose_ = true; }
};

TEST_F(ReceiverWindowAsking, CancellingTheCloseKeepsTheServiceAndOkStopsIt) {
    std::wstring question;
    // Makes a step that answers the box with the given button. button is copied because the
    // parameter is gone when the step runs; question is a local of the test and outlives both
    // drivers.
    auto answer = [&](int button) {
        return [&, button] {
            HWND box = Shown(L"#32770", kCaption);
            if (!box) return false;
            question = BoxText(box);
            Click(box, button);
            return true;
        };
    };
    {
        Driver driver;
        driver.steps = {answer(IDCANCEL)};
        // Returns after the question has been answered, so the checks below see the outcome of
        // Cancel.
        dlg_->SendMessage(WM_CLOSE, 0, 0);
        ASSERT_EQ(driver.next, driver.steps.size());
    }
    EXPECT_NE(question.find(L"uploads can no longer be received"), std::wstring::npos) << kdx::WideToUtf8(question);
    EXPECT_TRUE(IsWindowVisible(dlg_->m_hWnd));
    EXPECT_TRUE(runtime_->ServiceRunning());
    ASSERT_EQ(Upload("snap_0001_2024-05-07_1.jpg", "still open"), 0);

    {
        Driver driver;
        driver.steps = {answer(IDOK)};
        dlg_->SendMessage(WM_CLOSE, 0, 0);
        ASSERT_EQ(driver.next, driver.steps.size());
    }
    EXPECT_FALSE(IsWindowVisible(dlg_->m_hWnd));
    EXPECT_FALSE(runtime_->ServiceRunning());
    EXPECT_NE(Upload("snap_0002_2024-05-07_1.jpg", "closed"), 0);
    // Stopping through the close also empties the device map, which is still read under its lock.
    std::lock_guard lock(runtime_->DeviceMapLock());
    EXPECT_TRUE(runtime_->Devices().empty());
}

// ---- placement ----------------------------------------------------------------------------------------------

// Started by a server, the window keeps out of the centre, where the
// server's configuration dialog is; started alone it is centred.
class ReceiverWindowBesideServer : public ReceiverWindow {
protected:
    ReceiverWindowBesideServer() { besideServer_ = true; }
};

TEST_F(ReceiverWindowBesideServer, OpensInTheCornerOfTheWorkArea) {
    RECT work{}, window{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    ASSERT_TRUE(GetWindowRect(dlg_->m_hWnd, &window));
    EXPECT_EQ(window.right, work.right);
    EXPECT_EQ(window.bottom, work.bottom);
}

TEST_F(ReceiverWindow, StartedAloneItIsCentred) {
    RECT work{}, window{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    ASSERT_TRUE(GetWindowRect(dlg_->m_hWnd, &window));
    // Equal margins would also hold for a window filling the whole width, so a gap on the right is
    // required first. The tolerance allows for an odd remainder: a 600 wide window in 1025 leaves
    // 212 and 213.
    EXPECT_LT(window.right, work.right);
    EXPECT_NEAR(window.left - work.left, work.right - window.right, 2);
}
// ---- language ---------------------------------------------------------------------------------------------

// The window and its settings dialog follow the language chosen for the
// program folder the receiver shares with its server; with none chosen they
// are Chinese, as the server's windows beside them are.
struct ReceiverLanguageCase {
    // Written to config.ini as the language ID; 0 leaves that section out.
    int id;
    // The expected texts. settings is both the button's text and the title of the dialog it opens,
    // column is the heading of the client column, and operation is that of the first activity row.
    const wchar_t *start, *settings, *address, *ok, *column, *operation;
};

constexpr int kListenLabel = 1009;  // the settings dialog's label of the listen address

// WithParamInterface adds the parameter without a second Test base, so the whole window fixture
// can be reused.
class ReceiverLanguage : public ReceiverWindow, public ::testing::WithParamInterface<ReceiverLanguageCase> {
protected:
    // The parameter is already available while the fixture is constructed. Even 0 turns on the
    // language part of SetUp, which the default of -1 leaves off.
    ReceiverLanguage() { languageId_ = GetParam().id; }
};

TEST_P(ReceiverLanguage, WindowAndSettingsSpeakTheChosenLanguage) {
    const ReceiverLanguageCase& want = GetParam();
    auto item = [](HWND w, int id) {
        wchar_t text[128] = {};
        GetDlgItemTextW(w, id, text, 128);
        return std::wstring(text);
    };
    EXPECT_EQ(item(dlg_->m_hWnd, CKDXRecordServerDlg::IDC_START_SERVICE), want.start);
    EXPECT_EQ(item(dlg_->m_hWnd, CKDXRecordServerDlg::IDC_SETTINGS), want.settings);
    wchar_t heading[64] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    // The list control copies the heading into this buffer, up to cchTextMax characters.
    column.pszText = heading;
    column.cchTextMax = 64;
    ASSERT_TRUE(SendMessageW(GetDlgItem(dlg_->m_hWnd, CKDXRecordServerDlg::IDC_ACTIVITY_LIST), LVM_GETCOLUMNW, 1,
                             reinterpret_cast<LPARAM>(&column)));
    EXPECT_EQ(std::wstring(heading), want.column);
    ASSERT_FALSE(dlg_->ActivityRows().empty());
    EXPECT_EQ(dlg_->ActivityRows()[0][2], want.operation);  // the service's start

    std::wstring caption, address, ok;
    Driver driver;
    driver.steps = {[&] {
        // The dialog is found by its expected title, so one shown in another language is not
        // matched.
        HWND dlg = Shown(nullptr, want.settings);
        if (!dlg) return false;
        wchar_t text[64] = {};
        GetWindowTextW(dlg, text, 64);
        caption = text;
        address = item(dlg, kListenLabel);
        ok = item(dlg, IDOK);
        // Cancel closes the dialog without storing anything, so no note about a restart follows.
        Click(dlg, IDCANCEL);
        return true;
    }};
    dlg_->SendMessage(WM_COMMAND, MAKEWPARAM(CKDXRecordServerDlg::IDC_SETTINGS, BN_CLICKED), 0);
    ASSERT_EQ(driver.next, driver.steps.size());
    EXPECT_EQ(caption, want.settings);
    EXPECT_EQ(address, want.address);
    EXPECT_EQ(ok, want.ok);
}

// Case 0 expects the same texts as 2052, which covers the default. 1033 has different texts and so
// shows that the stored choice is really used.
INSTANTIATE_TEST_SUITE_P(
    Languages, ReceiverLanguage,
    ::testing::Values(ReceiverLanguageCase{0, L"启动", L"设置", L"监听地址", L"确定", L"客户端信息", L"启动服务"},
                      ReceiverLanguageCase{2052, L"启动", L"设置", L"监听地址", L"确定", L"客户端信息", L"启动服务"},
                      ReceiverLanguageCase{1033, L"Start", L"Settings", L"Listen address", L"OK", L"Client information",
                                           L"Start service"}));

}  // namespace
