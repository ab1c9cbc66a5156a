// The library's controls in one frameless dialog with its own caption: the
// wrapped template controls, a tool bar with an overflow list, a custom edit,
// a combo box of its own and a tab control whose pages are a week of time
// frames, a month calendar and a describe table. On the sdl display it
// reports on stdout where its parts are and what changes ("window l t r b",
// "edit x y", "caption x y", "grip x y", "text ..."), for the probe that works
// it under Xvfb; with --snapshot FILE it paints on the null display, writes
// the window as PNG and ends.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "ZBFC/ZBFC.h"
#include "platform/base/codepage.h"
#include "platform/ui/sdl_display.h"
#include "platform/ui/window_surface.h"
#include "platform/ui/winuser_controls.h"

// SDL's system libraries keep allocations the leak checker cannot name; the
// headless tests check the library's own code for leaks.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

constexpr UINT kGalleryTemplate = 201;
enum { kPick = 2006, kBar = 2010 };
constexpr UINT kReportTimer = 7;
constexpr UINT kGiveUpTimer = 8;

class Gallery : public ZBDialog {
public:
    int OnInitDialog() override {
        const int r = ZBDialog::OnInitDialog();
        ModifyStyle(0, WS_THICKFRAME);  // sized by the grip band
        Build();
        return r;
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
            ::DestroyWindow(window_);
            PostQuitMessage(0);
            return 1;
        }
        if (message == WM_TIMER && wParam == kReportTimer) {
            Report();
            return 1;
        }
        if (message == WM_TIMER && wParam == kGiveUpTimer) {
            PostQuitMessage(3);
            return 1;
        }
        return ZBDialog::WindowProc(message, wParam, lParam);
    }

    void StartReporting() {
        SetTimer(kReportTimer, 100, nullptr);
        SetTimer(kGiveUpTimer, 150000, nullptr);
        Report();
    }

private:
    void Build() {
        if (auto* pick = static_cast<ZBComboBox*>(GetDlgItem(kPick))) {
            for (const wchar_t* t : {L"正门 Front", L"Garage", L"Lobby"}) pick->AddString(t, 0);
            pick->SetCurSel(0);
        }
        if (auto* bar = static_cast<ZBProgressCtrl*>(GetDlgItem(kBar))) {
            bar->SetRange(100);
            bar->SetPos(62);
        }
        RECT rc{};
        ::GetClientRect(window_, &rc);

        toolBar_.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(10, 70, 470, 36), window_);
        toolBar_.SetItemSize(ZBSize(72, 0));
        const wchar_t* tools[] = {L"Devices", L"People", L"Cards", L"Shifts", L"Reports", L"Logs", L"Mail", L"Help"};
        for (int i = 0; i < 8; ++i) toolBar_.InsertItem(i, tools[i], -1, nullptr, 4, static_cast<unsigned long>(i));
        toolBar_.SetCheck(1, TRUE);

        line_.SetFlag(1);
        line_.Create(0, nullptr, L"", WS_CHILD | WS_VISIBLE, ZBRect(490, 76, 170, 24), window_);
        combo_.Create(0, nullptr, L"", WS_CHILD | WS_VISIBLE, ZBRect(670, 76, 120, 24), window_);
        for (const wchar_t* t : {L"Daily", L"Weekly", L"每月"}) combo_.AddString(t, 0);
        combo_.SetCurSel(1);

        tabs_.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(10, 114, 780, 300), window_);
        week_.Create(0, nullptr, nullptr, WS_CHILD, ZBRect(0, 0, 10, 10), window_);
        const wchar_t* days[] = {L"Sunday", L"Monday", L"Tuesday", L"Wednesday", L"Thursday", L"Friday", L"Saturday"};
        for (int d = 0; d < 7; ++d) week_.InsertItem(d, days[d], 0);
        for (int d = 1; d < 6; ++d) {
            week_.PutInTimeframe(d, 830, 1200);
            week_.PutInTimeframe(d, 1330, 1800);
        }
        week_.PutInTimeframe(6, 2200, 2400);
        week_.PutInTimeframe(0, 0, 600);
        month_.Create(0, nullptr, nullptr, WS_CHILD, ZBRect(0, 0, 10, 10), window_);
        month_.SetDate(2025, 2, 1);
        details_.Create(0, nullptr, nullptr, WS_CHILD, ZBRect(0, 0, 10, 10), window_);
        details_.SetRedraw(FALSE);
        details_.InsertItem(0, L"Device", L"Front door station", 0);
        details_.InsertItem(1, L"Address", L"192.168.1.20:80", 0);
        details_.InsertItem(2, L"备注", L"门禁对讲 with card reader and PIN pad", 0);
        details_.SetRedraw(TRUE);
        tabs_.InsertItem(0, &week_, L"Time frames", 0, 1, 0);
        tabs_.InsertItem(1, &month_, L"Calendar 日历", 0, 1, 0);
        tabs_.InsertItem(2, &details_, L"Details", 0, 1, 0);
        tabs_.MoveWindow(10, 114, 780, 300, TRUE);
    }

    void Report() {
        RECT w{};
        ::GetWindowRect(window_, &w);
        if (w.left != last_.left || w.top != last_.top || w.right != last_.right || w.bottom != last_.bottom) {
            last_ = w;
            std::printf("window %d %d %d %d\n", static_cast<int>(w.left), static_cast<int>(w.top),
                        static_cast<int>(w.right), static_cast<int>(w.bottom));
            POINT edit{85, 12};
            ::ClientToScreen(line_.GetHwnd(), &edit);
            std::printf("edit %d %d\n", static_cast<int>(edit.x), static_cast<int>(edit.y));
            // The caption strip below the grip band, left of the buttons; the
            // grip band's bottom-right corner.
            std::printf("caption %d %d\n", static_cast<int>(w.left + 200), static_cast<int>(w.top + 16));
            std::printf("grip %d %d\n", static_cast<int>(w.right - 3), static_cast<int>(w.bottom - 3));
        }
        const std::wstring text = static_cast<const wchar_t*>(line_.GetText());
        if (text != lastText_) {
            lastText_ = text;
            std::printf("text %s\n", kdx::WideToUtf8(text).c_str());
        }
        std::fflush(stdout);
    }

    ZBToolBar toolBar_;
    ZBEdit line_;
    ZBComboBox combo_;
    ZBTabCtrl tabs_;
    ZBTimeTable week_;
    ZBDateTable month_;
    ZBDescribeTable details_;
    RECT last_{};
    std::wstring lastText_;
};

}  // namespace

int main(int argc, char** argv) {
    std::string snapshot;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--snapshot") snapshot = argv[i + 1];
    const bool shown = snapshot.empty() && kdx::ui::InstallSdlDisplay();
    if (snapshot.empty() && !shown) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    ZBApp app;
    app.InitInstance(nullptr, nullptr, nullptr, SW_SHOW);
    int code = 0;
    {
        Gallery gallery;
        if (!gallery.Create(kGalleryTemplate, nullptr)) {
            std::fprintf(stderr, "the gallery's dialog was not made\n");
            code = 1;
        } else {
            SetWindowTextW(gallery.GetHwnd(), L"ZBFC gallery — 控件");
            SetWindowPos(gallery.GetHwnd(), nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            gallery.Show(SW_SHOW);
            kdx::ui::PaintPending();
            if (!snapshot.empty()) {
                code = kdx::ui::WriteWindowPng(gallery.GetHwnd(), snapshot) ? 0 : 1;
            } else {
                std::printf("ready sdl\n");
                gallery.StartReporting();
                MSG m{};
                while (GetMessageW(&m, nullptr, 0, 0) > 0) {
                    TranslateMessage(&m);
                    DispatchMessageW(&m);
                }
                code = static_cast<int>(m.wParam);
            }
        }
    }
    app.ExitInstance();
    kdx::ui::ShutdownSdlDisplay();
    return code;
}
