/*
 * Looks up language texts by id, captions message boxes and passes one command at a time to the
 * server proxy, all as free functions that keep no state of their own.
 */
#include "manager/personnel/PersonnelTexts.h"

#include "common/CLanguage.h"
#include "manager/shell/EntranceGuardServer.h"
#include "platform/mfc/CWinApp.h"

namespace personnel {

std::wstring Text(uint32_t id) { return CLanguage::instance()->TranslateString(id); }
std::wstring Public(uint32_t id) { return CLanguage::instance()->TranslatePublicString(id); }

std::wstring ProgramTitle() {
    CWinApp* app = AfxGetApp();
    if (app && !app->m_pszAppName.IsEmpty()) return app->m_pszAppName.GetString();
    return L"KDXManager";
}

int Ask(HWND owner, const std::wstring& text, UINT type) {
    return ::MessageBoxW(owner, text.c_str(), ProgramTitle().c_str(), type);
}

int Send(int cmd, const std::string& body, std::string* replyText) {
    if (replyText) replyText->clear();
    if (!g_pEntranceGuardServer) return -1;
    char* reply = nullptr;
    int replyLen = 0;
    const int r = g_pEntranceGuardServer->SendCommand(cmd, body.c_str(), &reply, &replyLen);
    if (replyText && reply && replyLen > 0) replyText->assign(reply, static_cast<size_t>(replyLen));
    // The reply buffer is freed here on every result; its text was copied by length first, so zero
    // bytes inside it survive.
    delete[] reply;
    return r;
}

}  // namespace personnel
