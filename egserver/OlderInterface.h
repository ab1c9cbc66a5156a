#pragma once
// The older operator interface inside the library (the exports are in
// egserver/NQEGOlder.h): its switch, its login sessions, the commander of
// the request being served and its actions.
//
// Threading: the session table and the commander have their own lock; the
// actions run under the request lock like every action.
#include <string>
#include <string_view>

namespace nqeg {

class ActionContext;
struct HttpRequest;
using OlderHandler = bool (*)(ActionContext&);

bool OlderInterfaceOn();
void SetOlderInterface(bool on);
// Forgets every login and the commander (library close).
void ClearOlderSessions();

// The older action of that name, or null; *needsCookie false for "login".
OlderHandler FindOlderAction(std::string_view name, bool* needsCookie);
// The head-portrait actions, which every host that answers the portrait
// data codes serves with the interface off too (their cookie then goes to
// the host's check); null for any other name.
OlderHandler FindPortraitAction(std::string_view name);

// The cookie check of the older interface: true when a login handed out the
// cookie; that login becomes the commander until EndOlderRequest.
bool CheckOlderCookie(std::string_view cookie);
void EndOlderRequest();

// The one file part of a form upload (the head portrait's): its file name
// and its bytes, which point into the request's body. False when the
// request is no such upload.
bool FormUploadFile(const HttpRequest& upload, std::string* name, std::string_view* bytes);

}  // namespace nqeg
