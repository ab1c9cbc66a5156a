/*
 * Supplies runtime type information and the basic exception classes. Each CRuntimeClass links to
 * its base through a function pointer, which IsKindOf follows upwards, and registration enters
 * classes in a locked table so that objects can be made from a class name. The exceptions put
 * their text into a caller's buffer through GetErrorMessage, and ReportError shows it in a message
 * box.
 */
#include "platform/mfc/CObject.h"

#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/mfc/CWinApp.h"

// With no base function this entry ends every walk up the chain, and with no create function
// CreateObject gives null.
CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr, nullptr};
CRuntimeClass* CObject::GetThisClass() { return &classCObject; }
CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

namespace {
std::mutex g_classLock;
std::unordered_map<std::string, CRuntimeClass*>& Classes() {
    // Registrations run during static initialization, in no fixed order between source files, so
    // the table is made on first use. It is never deleted, so it outlasts static destruction.
    static auto* classes = new std::unordered_map<std::string, CRuntimeClass*>;
    return *classes;
}
}  // namespace

kdx::mfc::ClassRegistration::ClassRegistration(CRuntimeClass* cls) {
    std::lock_guard lk(g_classLock);
    // A name already in the table keeps its first class; emplace does not overwrite.
    Classes().emplace(cls->m_lpszClassName, cls);
}

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    // The walk starts at the class itself, so a class counts as derived from itself. A null base
    // matches nothing and gives FALSE.
    for (const CRuntimeClass* c = this; c; c = c->m_pfnGetBaseClass ? c->m_pfnGetBaseClass() : nullptr)
        if (c == base) return TRUE;
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(const char* className) {
    if (!className) return nullptr;
    if (std::strcmp(className, "CObject") == 0) return &CObject::classCObject;
    std::lock_guard lk(g_classLock);
    auto it = Classes().find(className);
    return it == Classes().end() ? nullptr : it->second;
}

CObject* CRuntimeClass::CreateObject(const char* className) {
    CRuntimeClass* cls = FromName(className);
    return cls ? cls->CreateObject() : nullptr;
}

// ---- exceptions ------------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CSimpleException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CSimpleException)
IMPLEMENT_DYNAMIC(CMemoryException, CSimpleException)

namespace {
BOOL CopyMessage(const wchar_t* message, LPWSTR text, UINT maxChars) {
    if (!text || maxChars == 0) return FALSE;
    // wcsncpy writes no terminator when the message is too long, so the last slot is set by hand:
    // with maxChars 4, "Out of memory." becomes "Out".
    std::wcsncpy(text, message, maxChars - 1);
    text[maxChars - 1] = L'\0';
    return TRUE;
}
}  // namespace

BOOL CException::GetErrorMessage(LPWSTR text, UINT maxChars, UINT* helpContext) const {
    if (helpContext) *helpContext = 0;
    // The buffer is left as an empty string, and FALSE tells ReportError to use its general
    // sentence.
    if (text && maxChars) text[0] = L'\0';
    return FALSE;
}

int CException::ReportError(UINT type, UINT) const {
    wchar_t text[256];
    if (!GetErrorMessage(text, 256)) CopyMessage(L"An unsupported operation was attempted.", text, 256);
    return AfxMessageBox(text, type);
}

BOOL CInvalidArgException::GetErrorMessage(LPWSTR text, UINT maxChars, UINT* helpContext) const {
    if (helpContext) *helpContext = 0;
    return CopyMessage(L"Encountered an improper argument.", text, maxChars);
}

BOOL CMemoryException::GetErrorMessage(LPWSTR text, UINT maxChars, UINT* helpContext) const {
    if (helpContext) *helpContext = 0;
    return CopyMessage(L"Out of memory.", text, maxChars);
}
