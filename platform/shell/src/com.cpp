// COM's apartments (counted per thread), object creation by class id and
// the task allocator.
#include <cstdlib>

#include "platform/shell/objbase.h"
#include "platform/shell/shlobj.h"
#include "platform/shell/src/shell_internal.h"

namespace kdx::shell {
namespace {

// Per-thread counts that the calls below keep in step: each successful CoInitializeEx adds one to
// count, and OleInitialize adds one to oleCount on top of the one it took there.
struct Apartment {
    int count = 0;
    DWORD mode = 0;
    int oleCount = 0;
};
thread_local Apartment apartment;

}  // namespace

bool ComInitialized() { return apartment.count > 0; }
bool OleInitialized() { return apartment.oleCount > 0; }

}  // namespace kdx::shell

using kdx::shell::apartment;

HRESULT CoInitializeEx(LPVOID, DWORD coInit) {
    const DWORD mode = coInit & COINIT_APARTMENTTHREADED;
    if (apartment.count > 0) {
        // The mode is compared only while count is above zero, so a thread that has undone all its
        // initializations may pick another mode.
        if (apartment.mode != mode) return RPC_E_CHANGED_MODE;
        ++apartment.count;
        return S_FALSE;
    }
    apartment.mode = mode;
    apartment.count = 1;
    return S_OK;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
    if (apartment.count > 0) --apartment.count;
}

HRESULT OleInitialize(LPVOID reserved) {
    const HRESULT hr = CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) return hr;
    // S_FALSE from a nested call is no failure, so nested calls are counted here too.
    ++apartment.oleCount;
    return hr;
}

void OleUninitialize() {
    if (apartment.oleCount > 0) --apartment.oleCount;
    CoUninitialize();
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD, REFIID riid, LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!kdx::shell::ComInitialized()) return CO_E_NOTINITIALIZED;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!IsEqualCLSID(clsid, CLSID_ShellLink)) return REGDB_E_CLASSNOTREG;
    IUnknown* link = kdx::shell::NewShellLink();
    if (!link) return E_OUTOFMEMORY;
    const HRESULT hr = link->QueryInterface(riid, object);
    // QueryInterface took a reference for the caller; this drops the one from creation. If the
    // interface was refused, it is the last one and the object goes away.
    link->Release();
    return hr;
}

// Zero bytes become one, so a null result means failure alone.
LPVOID CoTaskMemAlloc(SIZE_T size) { return std::malloc(size ? size : 1); }
LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size) { return std::realloc(block, size ? size : 1); }
void CoTaskMemFree(LPVOID block) { std::free(block); }
