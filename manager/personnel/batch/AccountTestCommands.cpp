// The "acct-" verbs of the client's test hook: the account, group and batch
// windows driven through the messages a click, a key or a choice sends, and
// answers that say what the windows show.
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZBFC/ZBButtonListCtrl.h"
#include "ZBFC/ZBMessages.h"
#include "manager/shell/PersonelInfo.h"
#include "manager/personnel/accounts/AccountConfigDlg.h"
#include "manager/personnel/accounts/AccountsResource.h"
#include "manager/personnel/accounts/LockTimeDlg.h"
#include "manager/personnel/accounts/UserManage.h"
#include "manager/personnel/batch/AccountPanes.h"
#include "manager/personnel/batch/BatAddCardDlg.h"
#include "manager/personnel/batch/PersonPickDialogs.h"
#include "platform/ui/input_injection.h"
#include "manager/personnel/batch/BatOpenDoorDlg.h"
#include "manager/personnel/batch/BatStaffInfoDlg.h"
#include "manager/personnel/batch/PersonFileDialogs.h"
#include "manager/personnel/batch/StaffGroupPane.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/PersonQueries.h"
#include "manager/shell/RememberMe.h"
#include "manager/shell/TestCommands.h"
#include "log/log.h"
#include "platform/base/codepage.h"

namespace {

using Args = std::vector<std::string>;

// The state shared by the verbs. RegisterAccountTestCommands fills in the frame and the panes, and
// TaskWindow makes the tasks window on first use. The pane pointers do not own anything, and one
// stays null until its pane is made, so the verbs test both the pointer and its m_hWnd before
// using it.
struct Panes {
    CWnd* frame = nullptr;
    CUserManage* accounts = nullptr;
    CAccountConfigDlg* own = nullptr;
    CStaffGroupPane* groups = nullptr;
    HWND tasks = nullptr;
};
Panes& ThePanes() {
    static Panes panes;
    return panes;
}

// ---- running a modal window later, as a click would -----------------------------------------
void RunTypedInOrder();
// One fixed id for the window's timer: calling SetTimer again with it restarts the running timer
// instead of adding a second one.
constexpr UINT_PTR kTypedTimer = 1;

// SetTimer is called without a callback, so its ticks arrive here as WM_TIMER. Everything but the
// one known timer goes to the default handling.
LRESULT CALLBACK TaskProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kTypedTimer) {
        RunTypedInOrder();
        return 0;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

// Made on first use and kept. The window has no size and is never shown; it exists to receive the
// timer on the thread that runs the message loop. If creation fails the handle stays null and the
// next call tries again.
HWND TaskWindow() {
    Panes& p = ThePanes();
    if (!p.tasks) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = TaskProc;
        wc.lpszClassName = L"KdxAccountTasks";
        ::RegisterClassW(&wc);
        p.tasks =
            ::CreateWindowExW(0, L"KdxAccountTasks", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    }
    return p.tasks;
}

// The verb answers before the task has run, so a task must capture what it needs by value: the
// verb's argument list may be gone by then.
std::string Later(std::function<void()> task) { return kdxtest::RunLater(std::move(task)); }

// ---- the open dialog --------------------------------------------------------------------------
std::string Narrow(const std::wstring& s) { return kdx::WideToUtf8(s); }
std::wstring Wide(const std::string& s) { return kdx::Utf8ToWide(s); }
// Puts the words from index "from" on back together with single spaces, so names and paths
// containing spaces can be given to a verb. An index past the end gives an empty string.
std::string Joined(const Args& args, size_t from) {
    std::string out;
    for (size_t i = from; i < args.size(); ++i) out += (i > from ? " " : "") + args[i];
    return out;
}
std::wstring WindowText(HWND h) {
    const int n = ::GetWindowTextLengthW(h);
    // The length leaves out the terminating null that GetWindowTextW also writes, hence the extra
    // character, which the resize below cuts off again.
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    ::GetWindowTextW(h, text.data(), n + 1);
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    return text;
}

// The modal window the operator would type into now: the enabled dialog.
HWND TopDialog() { return kdxtest::TopModalDialog(); }
// The child id by which acct-dialog tells a message box from other dialogs: a top window that has
// such a child is answered with that child's text, others with their title.
constexpr int kBoxTextId = 0xFFFF;

// ---- typing and pressing in the operator's order --------------------------------------------
// Typed keys wait in the thread's input queue, which the message loop reads
// only after every posted message: a button press posted right after typing
// would overtake the keys. A press therefore waits while keys are waiting,
// and keys typed after a waiting press wait behind it. What waits is run from
// the task window's timer, which comes due only once no posted message and
// no input is left; the timer itself only posts and injects, so every modal
// window still runs from a posted message, as a click's would.
struct TypedStep {
    std::string keys;  // digits to type and Enter; empty for a press
    int button = 0;    // the top dialog's button to press
};
// Oldest step first. A step leaves the queue only when it has been carried out, so a waiting press
// holds back whatever was added after it.
std::deque<TypedStep>& TypedSteps() {
    static std::deque<TypedStep> steps;
    return steps;
}

// PM_NOREMOVE leaves the key in the queue for the message loop; this only asks whether one is
// there.
bool KeysWaiting() {
    MSG msg;
    return ::PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) != FALSE;
}

// Carries out steps until a press has to wait. For example, "acct-type 123" injects its keys at
// once and empties the queue; an "acct-press 1" right after it finds those keys unread, stays at
// the front and starts the timer. A later tick finds no keys left and posts the click.
void RunTypedInOrder() {
    std::deque<TypedStep>& steps = TypedSteps();
    while (!steps.empty()) {
        const TypedStep step = steps.front();
        if (step.keys.empty()) {
            if (KeysWaiting()) break;
            // Looked up when the press is due and not when the verb was called, because the keys
            // before it may have closed or opened a dialog. With no dialog open the press is
            // dropped and the queue moves on.
            if (HWND top = TopDialog())
                ::PostMessageW(top, WM_COMMAND, MAKEWPARAM(step.button, BN_CLICKED),
                               reinterpret_cast<LPARAM>(::GetDlgItem(top, step.button)));
        } else {
            // The characters '0' to '9' have the same values as the virtual key codes of the digit
            // keys, so the cast is enough. This holds for digits but not for characters in
            // general, and acct-type lets only digits through.
            for (char c : step.keys) {
                kdx::ui::InjectKey(static_cast<UINT>(c), true);
                kdx::ui::InjectKey(static_cast<UINT>(c), false);
            }
            kdx::ui::InjectKey(VK_RETURN, true);
            kdx::ui::InjectKey(VK_RETURN, false);
        }
        steps.pop_front();
    }
    // Runs after each pass: an empty queue stops the timer, a waiting press sets it to look again
    // in 10 ms.
    if (HWND window = TaskWindow()) {
        if (steps.empty())
            ::KillTimer(window, kTypedTimer);
        else
            ::SetTimer(window, kTypedTimer, 10, nullptr);
    }
}

// The new step goes behind those already waiting and the queue is tried at once, so with nothing
// in the way it is carried out before the verb answers.
void TypeInOrder(TypedStep step) {
    TypedSteps().push_back(std::move(step));
    RunTypedInOrder();
}

// Writes a report list as text, cells parted by "|" and rows by "; ", as in "1|admin; 2|guard".
// The column count comes from the header control; if that gives none, the first column is still
// read. A cell is cut at 511 characters, the buffer less its terminating null.
std::string ListRows(HWND list) {
    std::string out;
    const int rows = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    const int columns = static_cast<int>(
        ::SendMessageW(reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0)), HDM_GETITEMCOUNT, 0, 0));
    for (int r = 0; r < rows; ++r) {
        if (r) out += "; ";
        for (int c = 0; c < std::max(columns, 1); ++c) {
            wchar_t text[512] = {};
            LVITEMW item{};
            item.iSubItem = c;
            item.pszText = text;
            item.cchTextMax = 512;
            ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&item));
            out += (c ? "|" : "") + Narrow(text);
        }
    }
    return out;
}

// Writes columns 1 to 4 of each row, parted by "/", and leaves out column 0. A cell without text
// counts as empty, so each row keeps its four places.
std::string GroupRows(const CStaffGroupPane& pane) {
    ZBButtonListCtrl* list = pane.List();
    if (!list) return "";
    std::string out;
    for (int r = 0; r < list->GetItemCount(); ++r) {
        if (r) out += "; ";
        for (int c = 1; c <= 4; ++c) {
            const wchar_t* text = list->GetItemText(r, c);
            out += (c > 1 ? "/" : "") + Narrow(text ? text : L"");
        }
    }
    return out;
}

// Every person on the server as the panes hold them (the caller deletes them).
std::vector<PERSONEL_INFO*> ServerPersons(const std::vector<uint32_t>& only) {
    std::vector<PERSONEL_INFO*> persons;
    if (!g_pEntranceGuardServer) return persons;
    std::vector<std::shared_ptr<PERSONEL_UNIT>> found;
    g_pEntranceGuardServer->QueryPersons(8, "", &found, 0);
    for (const auto& unit : found) {
        // An empty filter lets everyone through. Otherwise ids the server does not know are
        // silently absent, and the result keeps the order of the server's answer, not that of the
        // ids asked for.
        if (!only.empty() && std::find(only.begin(), only.end(), unit->ID) == only.end()) continue;
        auto* person = new PERSONEL_INFO;
        UnitToPersonInfo(unit.get(), person);
        persons.push_back(person);
    }
    return persons;
}

// The verbs take no pane when they are registered. Each looks it up through ThePanes() when it is
// called, so one registration also serves panes that are made later.
void RegisterVerbs() {
    using kdxtest::RegisterTestCommand;
    // What the open modal window shows.
    RegisterTestCommand("acct-dialog", [](const Args&) -> std::string {
        HWND top = TopDialog();
        if (!top) return "none";
        if (HWND text = ::GetDlgItem(top, kBoxTextId)) {
            // One log line per answer: line breaks written as "\n".
            std::string shown;
            // A box text of "A", CR, LF, "B" is answered as A\nB with a backslash and an n. Going
            // byte by byte is sound in UTF-8, where no byte of a longer character equals CR or LF.
            for (char c : Narrow(WindowText(text)))
                if (c == '\n')
                    shown += "\\n";
                else if (c != '\r')
                    shown += c;
            return "box: " + shown;
        }
        return "dialog: " + Narrow(WindowText(top));
    });
    RegisterTestCommand("acct-press", [](const Args& a) -> std::string {
        HWND top = TopDialog();
        if (!top || a.empty()) return "none";
        // The dialog found above only decides the answer; the press goes to whichever dialog is on
        // top when its turn comes. "pressed" therefore means queued, and the click may still lie
        // ahead.
        TypeInOrder(TypedStep{"", std::atoi(a[0].c_str())});
        return "pressed";
    });
    // The first word is the control's id and the rest its new text. With the id alone the text is
    // empty, which clears the control.
    RegisterTestCommand("acct-set", [](const Args& a) -> std::string {
        HWND top = TopDialog();
        HWND item = top && !a.empty() ? ::GetDlgItem(top, std::atoi(a[0].c_str())) : nullptr;
        if (!item) return "none";
        ::SetWindowTextW(item, Wide(Joined(a, 1)).c_str());
        return "set";
    });
    RegisterTestCommand("acct-item", [](const Args& a) -> std::string {
        HWND top = TopDialog();
        HWND item = top && !a.empty() ? ::GetDlgItem(top, std::atoi(a[0].c_str())) : nullptr;
        if (!item) return "none";
        wchar_t cls[32] = {};
        ::GetClassNameW(item, cls, 32);
        // A list view keeps its content in rows and not in its window text, so it is recognised by
        // its class and read cell by cell.
        if (std::wcscmp(cls, L"SysListView32") == 0) return ListRows(item);
        return Narrow(WindowText(item));
    });
    RegisterTestCommand("acct-choose", [](const Args& a) -> std::string {
        HWND top = TopDialog();
        const int id = a.empty() ? 0 : std::atoi(a[0].c_str());
        HWND combo = top ? ::GetDlgItem(top, id) : nullptr;
        if (!combo) return "none";
        const std::wstring want = Wide(Joined(a, 1));
        // A start of -1 searches from the first item. The whole text must match, though upper and
        // lower case are not told apart. A failed search gives CB_ERR, which is negative.
        const LRESULT at =
            ::SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(want.c_str()));
        if (at < 0) return "no such item";
        ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        ::SendMessageW(top, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE above is sent by hand. As
        // it is sent and not posted, the dialog has handled the choice by the time this answer
        // goes out.
        return "chosen " + std::to_string(at);
    });
    // Setting the check state raises no click, so the verb sends BN_CLICKED itself once the box
    // has its new state; a handler that reads the box then sees the new value.
    RegisterTestCommand("acct-check", [](const Args& a) -> std::string {
        HWND top = TopDialog();
        const int id = a.empty() ? 0 : std::atoi(a[0].c_str());
        HWND box = top ? ::GetDlgItem(top, id) : nullptr;
        if (!box || a.size() < 2) return "none";
        ::SendMessageW(box, BM_SETCHECK, a[1] == "1" ? BST_CHECKED : BST_UNCHECKED, 0);
        ::SendMessageW(top, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(box));
        return "checked";
    });
    // Ticks a row of a list view in the open dialog: <list id> <row> <0|1>.
    RegisterTestCommand("acct-tick-row", [](const Args& a) -> std::string {
        HWND top = TopDialog();
        HWND list = top && a.size() >= 3 ? ::GetDlgItem(top, std::atoi(a[0].c_str())) : nullptr;
        if (!list) return "none";
        // List view check boxes are state images, 1 for an empty box and 2 for a ticked one. The
        // mask limits the change to those bits, so selection and focus stay as they are.
        LVITEMW item{};
        item.stateMask = LVIS_STATEIMAGEMASK;
        item.state = INDEXTOSTATEIMAGEMASK(a[2] == "1" ? 2 : 1);
        ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(std::atoi(a[1].c_str())),
                       reinterpret_cast<LPARAM>(&item));
        return "ticked";
    });
    // Ticks the rights tree of the open account editor to exactly these bits.
    RegisterTestCommand("acct-rights", [](const Args& a) -> std::string {
        HWND top = TopDialog();
        HWND tree = top && !a.empty() ? ::GetDlgItem(top, IDC_RIGHTS_TREE) : nullptr;
        if (!tree) return "none";
        const int bits = std::atoi(a[0].c_str());
        // Goes through the top-level items only, each of which carries its right's bit in lParam.
        // With 36, which is 0x24, the items for 0x20 and 0x04 get ticked and the others are
        // cleared.
        for (auto h = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)); h;
             h = reinterpret_cast<HTREEITEM>(
                 ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(h)))) {
            TVITEMW item{};
            item.mask = TVIF_PARAM | TVIF_HANDLE;
            item.hItem = h;
            ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
            // The same structure is used to write the item back, so its mask is set anew: without
            // that the call would not touch the state.
            item.mask = TVIF_STATE | TVIF_HANDLE;
            item.stateMask = TVIS_STATEIMAGEMASK;
            item.state = INDEXTOSTATEIMAGEMASK((bits & static_cast<int>(item.lParam)) ? 2 : 1);
            ::SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        }
        return "ticked";
    });

    // ---- the account list ----
    RegisterTestCommand("acct-accounts", [](const Args&) -> std::string {
        CUserManage* pane = ThePanes().accounts;
        if (!pane || !pane->m_hWnd) return "no pane";
        std::string out = ListRows(pane->List().m_hWnd);
        // An index into Accounts(), negative when nothing is selected. List rows and Accounts()
        // have to stay in the same order; acct-select relies on that as well.
        const int selected = pane->SelectedRow();
        out += " [selected ";
        out += selected >= 0 ? Narrow(pane->Accounts()[static_cast<size_t>(selected)].userName) : std::string("none");
        out += ", rights " + std::to_string(CheckedRights(pane->Tree()));
        // Only enabled buttons are named, so an answer may end in "[selected guard, rights 32,
        // add, modify, delete]" or stop after the rights.
        for (auto [id, name] :
             {std::pair{IDC_USER_ADD, "add"}, {IDC_USER_MODIFY, "modify"}, {IDC_USER_DELETE, "delete"}})
            if (::IsWindowEnabled(::GetDlgItem(pane->m_hWnd, id))) out += std::string(", ") + name;
        return out + "]";
    });
    RegisterTestCommand("acct-select", [](const Args& a) -> std::string {
        CUserManage* pane = ThePanes().accounts;
        if (!pane || !pane->m_hWnd) return "no pane";
        const std::wstring want = Wide(Joined(a, 0));
        for (size_t i = 0; i < pane->Accounts().size(); ++i)
            if (pane->Accounts()[i].userName == want) {
                // Changing the state makes the list notify its parent as a click on the row would,
                // so the pane can follow the selection.
                pane->List().SetItemState(static_cast<int>(i), LVIS_SELECTED | LVIS_FOCUSED,
                                          LVIS_SELECTED | LVIS_FOCUSED);
                return "selected";
            }
        return "no such row";
    });
    RegisterTestCommand("acct-button", [](const Args& a) -> std::string {
        CUserManage* pane = ThePanes().accounts;
        if (!pane || !pane->m_hWnd || a.empty()) return "no pane";
        const int id = std::atoi(a[0].c_str());
        HWND button = ::GetDlgItem(pane->m_hWnd, id);
        // A posted WM_COMMAND would reach the pane's handler even with the button greyed out, so
        // the verb has to refuse here what the operator could not click.
        if (!button || !::IsWindowEnabled(button)) return "disabled";
        // Posted, not sent: a handler that opens a modal window would otherwise hold back this
        // answer until the window is closed.
        pane->PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        return "pressed";
    });
    // The own-account page: <current> <new> <confirmation>, then Modify.
    RegisterTestCommand("acct-own", [](const Args& a) -> std::string {
        CAccountConfigDlg* pane = ThePanes().own;
        if (!pane || !pane->m_hWnd || a.size() < 3) return "no pane";
        SetDlgItemTextW(pane->m_hWnd, IDC_OWN_OLD, Wide(a[0]).c_str());
        SetDlgItemTextW(pane->m_hWnd, IDC_OWN_NEW, Wide(a[1]).c_str());
        SetDlgItemTextW(pane->m_hWnd, IDC_OWN_CONFIRM, Wide(a[2]).c_str());
        // Sent and not posted, so the pane's handler has finished before the next lines ask
        // whether Modify is enabled.
        pane->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_OWN_NEW, EN_CHANGE),
                          reinterpret_cast<LPARAM>(::GetDlgItem(pane->m_hWnd, IDC_OWN_NEW)));
        HWND modify = ::GetDlgItem(pane->m_hWnd, IDC_OWN_MODIFY);
        if (!::IsWindowEnabled(modify)) return "disabled";
        pane->PostMessage(WM_COMMAND, MAKEWPARAM(IDC_OWN_MODIFY, BN_CLICKED), reinterpret_cast<LPARAM>(modify));
        return "pressed";
    });
    // The own-account page's four fields: "<name>|<current>|<new>|<confirmation>";
    // with three words, the last three are typed first (nothing pressed).
    RegisterTestCommand("acct-own-fields", [](const Args& a) -> std::string {
        CAccountConfigDlg* pane = ThePanes().own;
        if (!pane || !pane->m_hWnd) return "no pane";
        const int ids[] = {IDC_USER_NAME, IDC_OWN_OLD, IDC_OWN_NEW, IDC_OWN_CONFIRM};
        // The words go to ids[1] to ids[3]; the user name at ids[0] is only read. Any other number
        // of words leaves the fields alone and just reports them.
        if (a.size() == 3)
            for (size_t i = 0; i < 3; ++i) SetDlgItemTextW(pane->m_hWnd, ids[i + 1], Wide(a[i]).c_str());
        std::string out;
        for (int id : ids) out += (id == IDC_USER_NAME ? "" : "|") + Narrow(WindowText(::GetDlgItem(pane->m_hWnd, id)));
        return out;
    });
    RegisterTestCommand("acct-own-name", [](const Args&) -> std::string {
        CAccountConfigDlg* pane = ThePanes().own;
        if (!pane || !pane->m_hWnd) return "no pane";
        return Narrow(WindowText(::GetDlgItem(pane->m_hWnd, IDC_USER_NAME)));
    });

    // Where a pane lies in the main window's picture (as "dump" writes it):
    // "<x> <y> <width> <height>", or "hidden".
    RegisterTestCommand("acct-where", [](const Args& a) -> std::string {
        Panes& p = ThePanes();
        // Any word other than "accounts" or "own" selects the group pane.
        CWnd* pane = a.empty()            ? nullptr
                     : a[0] == "accounts" ? static_cast<CWnd*>(p.accounts)
                     : a[0] == "own"      ? static_cast<CWnd*>(p.own)
                                          : static_cast<CWnd*>(p.groups);
        if (!pane || !pane->m_hWnd || !::IsWindowVisible(pane->m_hWnd) || !p.frame) return "hidden";
        RECT frame{}, inside{};
        ::GetWindowRect(p.frame->m_hWnd, &frame);
        ::GetWindowRect(pane->m_hWnd, &inside);
        // Both rectangles are in screen coordinates, so the frame's corner, title bar and borders
        // included, is subtracted. A frame at 100,50 and a pane at 300,170 give "200 120",
        // followed by the pane's size.
        return std::to_string(inside.left - frame.left) + " " + std::to_string(inside.top - frame.top) + " " +
               std::to_string(inside.right - inside.left) + " " + std::to_string(inside.bottom - inside.top);
    });

    // ---- the group page ----
    RegisterTestCommand("acct-groups", [](const Args&) -> std::string {
        CStaffGroupPane* pane = ThePanes().groups;
        if (!pane || !pane->m_hWnd) return "no pane";
        return GroupRows(*pane);
    });
    RegisterTestCommand("acct-group-add", [](const Args&) -> std::string {
        CStaffGroupPane* pane = ThePanes().groups;
        if (!pane || !pane->m_hWnd) return "no pane";
        pane->PostMessage(ZBM_TOOLBARCLICK, 1, 0);
        return "pressed";
    });
    RegisterTestCommand("acct-group-row", [](const Args& a) -> std::string {
        CStaffGroupPane* pane = ThePanes().groups;
        if (!pane || !pane->m_hWnd || a.size() < 2) return "no pane";
        // Any first word other than "modify" is taken as delete. The second word, the row, travels
        // in lParam.
        const UINT command = a[0] == "modify" ? kGroupModifyCommand : kGroupDeleteCommand;
        pane->PostMessage(WM_COMMAND, command, std::atoi(a[1].c_str()));
        return "pressed";
    });

    // ---- the batch dialogs, opened as their commands open them ----
    RegisterTestCommand("acct-batch-edit", [](const Args& a) -> std::string {
        std::vector<uint32_t> ids;
        // A word that is not a number becomes 0. With no words the list stays empty, which
        // ServerPersons reads as everyone.
        for (const std::string& id : a) ids.push_back(static_cast<uint32_t>(std::strtoul(id.c_str(), nullptr, 10)));
        return Later([ids] {
            std::vector<PERSONEL_INFO*> persons = ServerPersons(ids);
            CBatStaffInfoDlg dialog(persons, ThePanes().frame);
            dialog.DoModal();
            // The dialog was given these pointers, so they are deleted only once DoModal has
            // returned.
            for (PERSONEL_INFO* p : persons) delete p;
            // The group page is read anew only if the dialog changed someone and the page has been
            // made.
            if (dialog.m_changed > 0 && ThePanes().groups) ThePanes().groups->Refresh();
        });
    });
    RegisterTestCommand("acct-import", [](const Args& a) -> std::string {
        const std::wstring path = Wide(Joined(a, 0));
        return Later([path] {
            CImportPersonelDlg dialog(path, ThePanes().frame);
            WriteLog("Person import dialog ended with %d", static_cast<int>(dialog.DoModal()));
        });
    });
    RegisterTestCommand("acct-export", [](const Args&) -> std::string {
        return Later([] {
            // The empty filter asks for every person, so the export always starts from the full
            // list.
            std::vector<PERSONEL_INFO*> persons = ServerPersons({});
            CExportPersonelDlg dialog(persons, ThePanes().frame);
            dialog.DoModal();
            for (PERSONEL_INFO* p : persons) delete p;
        });
    });
    RegisterTestCommand("acct-door", [](const Args&) -> std::string {
        return Later([] {
            // The verb has answered long before the dialog closes, so the result goes to the log
            // instead.
            CBatOpenDoorDlg dialog(ThePanes().frame);
            WriteLog("Batch door dialog ended with %d", static_cast<int>(dialog.DoModal()));
        });
    });
    RegisterTestCommand("acct-batch-cards", [](const Args&) -> std::string {
        return Later([] {
            CBatAddCardDlg dialog(ThePanes().frame);
            WriteLog("Batch card dialog ended with %d", static_cast<int>(dialog.DoModal()));
        });
    });
    // A USB card reader typing a number and Enter.
    RegisterTestCommand("acct-type", [](const Args& a) -> std::string {
        if (a.empty()) return "nothing";
        // Besides suiting the key injection, this keeps each typed step recognisable: a step with
        // empty keys would be taken for a button press.
        for (char c : a[0])
            if (c < '0' || c > '9') return "digits only";
        TypeInOrder(TypedStep{a[0], 0});
        return "typed";
    });
    // As with acct-batch-edit, calling this without ids hands every person on the server to the
    // dialog.
    RegisterTestCommand("acct-delete", [](const Args& a) -> std::string {
        std::vector<uint32_t> ids;
        for (const std::string& id : a) ids.push_back(static_cast<uint32_t>(std::strtoul(id.c_str(), nullptr, 10)));
        return Later([ids] {
            std::vector<PERSONEL_INFO*> persons = ServerPersons(ids);
            // The dialog gets a queue of its own to work on, while persons keeps all the pointers,
            // so the loop below frees each one however far the deletion went.
            std::deque<PERSONEL_INFO*> queue(persons.begin(), persons.end());
            CDeletePersonelHelpDlg dialog(queue, ThePanes().frame);
            const INT_PTR result = dialog.DoModal();
            WriteLog("Person delete ended with %d after %d commands", static_cast<int>(result), dialog.m_commands);
            for (PERSONEL_INFO* p : persons) delete p;
        });
    });
    RegisterTestCommand("acct-pick", [](const Args&) -> std::string {
        return Later([] {
            CMultSelectDlg dialog(ThePanes().frame);
            const INT_PTR result = dialog.DoModal();
            std::string chosen;
            // Each id brings its own leading space: choosing 4 and 9 and ending with 1 logs
            // "Person picker ended with 1: 4 9".
            for (const CPersonBaseInfo& p : dialog.m_chosen) chosen += " " + std::to_string(p.id);
            WriteLog("Person picker ended with %d:%s", static_cast<int>(result), chosen.c_str());
        });
    });
    RegisterTestCommand("acct-lock", [](const Args&) -> std::string {
        return Later([] {
            const int minutes = RunLockTimeCommand(ThePanes().frame, ClientConfigPath());
            WriteLog("Lock time command: %d", minutes);
        });
    });
}

}  // namespace

void RegisterAccountTestCommands(CWnd* frame, CUserManage* accounts, CAccountConfigDlg* own, CStaffGroupPane* groups) {
    Panes& panes = ThePanes();
    panes.frame = frame;
    // Each pane maker passes its own pane and null for the others. Null therefore leaves the
    // remembered pointer as it is; plain assignment would make every new pane wipe out the earlier
    // ones.
    if (accounts) panes.accounts = accounts;
    if (own) panes.own = own;
    if (groups) panes.groups = groups;
    // Lasts for the whole run, so the verbs are registered on the first call only, whichever pane
    // is made first.
    static bool registered = false;
    if (!registered) {
        registered = true;
        RegisterVerbs();
    }
}
