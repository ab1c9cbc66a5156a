#pragma once
// CObject and run-time classes: every framework class can tell its class
// (GetRuntimeClass, IsKindOf), and a class declared DYNCREATE can be made
// from its CRuntimeClass (CreateObject), which is how documents, frames and
// views are made by the document template and views by name.
//
// Exceptions: the framework reports misuse (an index out of range of a
// collection, a bad argument) by throwing a pointer to a CException, as the
// programs expect. The throw is inline, so it starts in the caller's own
// code; the framework's window procedure catches what a message handler lets
// escape (CWinThread::ProcessWndProcException), so nothing crosses into the
// window layer.
//
// Sections: run-time classes / CObject / declaring classes / exceptions
#include "platform/base/wintypes.h"

class CObject;

// Where an iteration over a framework list stands (null: at the end).
struct KdxPosition {};
using POSITION = KdxPosition*;

// ---- run-time classes -----------------------------------------------------------------------
struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;                   // 0xFFFF: not serialisable
    CObject* (*m_pfnCreateObject)();  // null: not DYNCREATE
    CRuntimeClass* (*m_pfnGetBaseClass)();
    CRuntimeClass* m_pBaseClass;  // unused: the base comes from m_pfnGetBaseClass

    // A new object of the class (operator new), or null when it cannot be made.
    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
    // The class registered under that name (DECLARE_DYNAMIC and up), or null.
    static CRuntimeClass* FromName(const char* className);
    static CObject* CreateObject(const char* className);
};

namespace kdx::mfc {
// Registers a class for FromName; run once per class by IMPLEMENT_DYNAMIC.
struct ClassRegistration {
    explicit ClassRegistration(CRuntimeClass* cls);
};
}  // namespace kdx::mfc

// ---- CObject ----------------------------------------------------------------------------------
class CObject {
public:
    virtual ~CObject() = default;
    virtual CRuntimeClass* GetRuntimeClass() const;
    BOOL IsKindOf(const CRuntimeClass* cls) const;
    virtual void AssertValid() const {}

    static CRuntimeClass* GetThisClass();
    static CRuntimeClass classCObject;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

// ---- declaring classes ----------------------------------------------------------------------------
#define RUNTIME_CLASS(className) (className::GetThisClass())

#define DECLARE_DYNAMIC(className)         \
public:                                    \
    static CRuntimeClass class##className; \
    static CRuntimeClass* GetThisClass();  \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(className) \
    DECLARE_DYNAMIC(className)       \
    static CObject* CreateObject();

#define KDX_IMPLEMENT_RUNTIMECLASS(className, baseClassName, schema, create)                   \
    CRuntimeClass className::class##className = {                                              \
        #className, sizeof(className), schema, create, &baseClassName::GetThisClass, nullptr}; \
    CRuntimeClass* className::GetThisClass() { return &className::class##className; }          \
    CRuntimeClass* className::GetRuntimeClass() const { return &className::class##className; } \
    static const kdx::mfc::ClassRegistration kdxClassRegistration_##className(className::GetThisClass());

#define IMPLEMENT_DYNAMIC(className, baseClassName) \
    KDX_IMPLEMENT_RUNTIMECLASS(className, baseClassName, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(className, baseClassName)            \
    CObject* className::CreateObject() { return new className; } \
    KDX_IMPLEMENT_RUNTIMECLASS(className, baseClassName, 0xFFFF, &className::CreateObject)

// The object as `className` when it is one (run-time check), else null.
#define DYNAMIC_DOWNCAST(className, object) (kdx::mfc::DynamicDowncast<className>(RUNTIME_CLASS(className), (object)))

namespace kdx::mfc {
template <typename T>
T* DynamicDowncast(const CRuntimeClass* cls, CObject* object) {
    return object && object->IsKindOf(cls) ? static_cast<T*>(object) : nullptr;
}
}  // namespace kdx::mfc

// ---- exceptions ------------------------------------------------------------------------------------
// Thrown as pointers (`throw new CInvalidArgException`); the catcher calls
// Delete().
class CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    // The user's text of the error; FALSE when there is none.
    virtual BOOL GetErrorMessage(LPWSTR text, UINT maxChars, UINT* helpContext = nullptr) const;
    // Shows the text in a message box; the answer of the box.
    virtual int ReportError(UINT type = 0x30 /* MB_ICONEXCLAMATION */, UINT messageId = 0) const;
    void Delete() { delete this; }
};

class CSimpleException : public CException {
    DECLARE_DYNAMIC(CSimpleException)
};

class CInvalidArgException : public CSimpleException {
    DECLARE_DYNAMIC(CInvalidArgException)
public:
    // "Encountered an improper argument."
    BOOL GetErrorMessage(LPWSTR text, UINT maxChars, UINT* helpContext = nullptr) const override;
};

class CMemoryException : public CSimpleException {
    DECLARE_DYNAMIC(CMemoryException)
public:
    BOOL GetErrorMessage(LPWSTR text, UINT maxChars, UINT* helpContext = nullptr) const override;
};

[[noreturn]] inline void AfxThrowInvalidArgException() { throw new CInvalidArgException; }
[[noreturn]] inline void AfxThrowMemoryException() { throw new CMemoryException; }
