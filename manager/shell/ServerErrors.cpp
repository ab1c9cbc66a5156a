/*
 * Turns a failed call's code into a table entry, the entry into text in the current language, and
 * the text into a log line and a message box. The entry also decides whether a re-login command is
 * posted to the main frame once the box closes. Reasons for an ended session have their own texts
 * and only return them; showing them is left to the caller.
 */
#include "manager/shell/ServerErrors.h"

#include "common/CLanguage.h"
#include "log/log.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/FrameMessages.h"
#include "netclient/NQNetClient.h"
#include "platform/base/codepage.h"
#include "platform/ui/winuser.h"
#include "platform/ui/winuser_input.h"

ServerErrorEntry ServerErrorFor(int code) {
    using E = ServerErrorEntry;
    switch (code) {
    case NQNET_MR_NO_CONNECTION: return {100033, 0, L"The server cannot be reached.", E::kAlways};
    case NQNET_MR_SESSION_INVALID:
        return {100052, 0, L"The session is no longer valid. Please log in again.", E::kWhenConfirmed};
    // A program string instead of a public one, so ServerErrorText takes its second branch and
    // there is no English fallback.
    case -6: return {0, 264, nullptr, E::kNone};
    case NQNET_MR_REFUSED: return {100032, 0, L"The server refused the request.", E::kNone};
    case -4: return {100024, 0, L"The operation failed.", E::kNone};
    // Shows the same text as NQNET_MR_NO_CONNECTION, but no re-login follows.
    case NQNET_MR_TRANSFER_FAILED: return {100033, 0, L"The server cannot be reached.", E::kNone};
    case NQNET_MR_ALREADY_LOGGED_IN: return {100022, 0, L"This operator is already logged in.", E::kNone};
    case NQNET_MR_CERTIFICATE_REFUSED:
        // Not "unreachable": the server answered with another certificate
        // than the one trusted at the first login, which the operator must
        // check before anything is sent to it.
        return {100200, 0,
                L"The server presented a different certificate than the one trusted at the first login. "
                L"Nothing was sent. Check the server's certificate before trusting it again.",
                E::kNone};
    // Both ids stay 0, so shown() is false and ReportServerError returns with neither a log line
    // nor a box.
    default: return {};
    }
}

std::wstring PublicStringOr(int id, const wchar_t* fallback) {
    const std::wstring& text = CLanguage::instance()->TranslatePublicString(static_cast<uint32_t>(id));
    // With a null fallback a missing string comes back empty.
    if (!text.empty() || !fallback) return text;
    return fallback;
}

std::wstring ServerErrorText(const ServerErrorEntry& entry) {
    // The public string wins if an entry sets both ids.
    if (entry.publicId) return PublicStringOr(entry.publicId, entry.fallback);
    if (entry.programId) return CLanguage::instance()->TranslateString(static_cast<uint32_t>(entry.programId));
    return {};
}

void ReportServerError(int code) {
    const ServerErrorEntry entry = ServerErrorFor(code);
    if (!entry.shown()) return;
    const std::wstring text = ServerErrorText(entry);
    WriteLog("Server call failed (%d): %s", code, kdx::ToNarrow(text).c_str());
    // Read once, so the owner, the null check and the post below all use the same handle even if
    // the global changes while the box is open.
    const HWND frame = g_hMainFrameWnd.load();
    HWND owner = GetActiveWindow();
    if (!owner) owner = frame;
    const int answer = MessageBoxW(owner, text.c_str(), L"KDXManager", MB_OK);
    if (!frame) return;
    // kAlways ignores the answer, so it also posts when the box could not be shown; kWhenConfirmed
    // needs IDOK. Posting lets this function return before the re-login starts.
    if (entry.relogin == ServerErrorEntry::kAlways ||
        (entry.relogin == ServerErrorEntry::kWhenConfirmed && answer == IDOK))
        PostMessageW(frame, WM_COMMAND, ID_RELOGIN, 0);
}

std::wstring SessionEndText(int reason) {
    switch (reason) {
    case CEntranceGuardServer::kSessionEnded:
        return PublicStringOr(100201,
                              L"The server ended this session: the account logged in elsewhere, its password or "
                              L"rights were changed, or the server was restarted. Please log in again.");
    case CEntranceGuardServer::kSessionLinkLost:
        return PublicStringOr(100202, L"The connection to the server was lost. Please log in again.");
    default: return {};
    }
}
