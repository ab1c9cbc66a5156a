// The process's registry of compiled resources and the lookups over it.
//
// Sections: registry / names / binary resources / strings / tables
#include "platform/res/winres.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <string>
#include <vector>

namespace kdx::res {
namespace {

// ---- registry -------------------------------------------------------------------------------
struct Registered {
    // One set of tables as the registry holds it. The struct keeps a pointer and copies nothing,
    // so the generated tables have to stay in memory until UnregisterModule drops the entry.
    const ModuleResources* res;
    HMODULE handle;    // the module's load address
    std::string file;  // its file name without folder
};

// The mutex guards the list of entries, not the tables they point to; the lookups read those after
// SetsOf has released the lock.
struct Registry {
    std::mutex mu;
    std::vector<Registered> modules;
};

// The object is created by the first caller, whichever static initialiser that is, and is
// deliberately not deleted, so an unregistration during process exit still finds a live mutex and
// list.
Registry& registry() {
    static Registry* r = new Registry;  // registrations run from static initialisers
    return *r;
}

// Every resource set of a module (one per resource script), in registration order.
std::vector<const ModuleResources*> SetsOf(HMODULE module) {
    std::vector<const ModuleResources*> out;
    Registry& r = registry();
    std::lock_guard lk(r.mu);
    HMODULE want = module;
    // A null handle becomes that of the first set marked as a program. The second loop then
    // collects every set with that handle, so an executable built from several scripts is searched
    // whole.
    if (!want)
        for (const auto& m : r.modules)
            if (m.res->program) {
                want = m.handle;
                break;
            }
    // The test of want keeps out entries whose address could not be resolved: they carry a null
    // handle, which would otherwise equal a null want.
    for (const auto& m : r.modules)
        if (want && m.handle == want) out.push_back(m.res);
    return out;
}

// ---- names ----------------------------------------------------------------------------------
bool SameText(const wchar_t* a, const wchar_t* b) {
    for (; *a && *b; ++a, ++b)
        if (std::towupper(*a) != std::towupper(*b)) return false;
    // The loop also ends when one text is a prefix of the other. Comparing the last characters
    // then tells "OK" from "OKAY", since a terminator is not an A.
    return *a == *b;
}

// `want` is a MAKEINTRESOURCE number, "#number", or a name.
bool Matches(LPCWSTR want, int id, const wchar_t* name) {
    if (!want) return false;
    // The number test comes before any read through want, because a numeric name is a small
    // integer in a pointer's clothes and reading it would crash.
    if (IS_INTRESOURCE(want)) return id >= 0 && id == static_cast<int>(reinterpret_cast<uintptr_t>(want));
    if (want[0] == L'#') {
        wchar_t* end = nullptr;
        long v = std::wcstol(want + 1, &end, 10);
        // Named entries carry id -1, so the check for id >= 0 stops a text such as "#-1" from
        // matching all of them. Text left over after the digits also fails the match.
        return end && *end == 0 && id >= 0 && v == id;
    }
    return name && SameText(want, name);
}

// Folder and extension go, so "bin\ZBFC.dll" becomes "ZBFC". Both kinds of slash count, and a name
// that is nothing but an extension is left whole.
std::wstring Stem(const wchar_t* name) {
    std::wstring s(name);
    size_t slash = s.find_last_of(L"/\\");
    if (slash != std::wstring::npos) s = s.substr(slash + 1);
    for (const wchar_t* ext : {L".dll", L".exe", L".so"}) {
        size_t n = std::wcslen(ext);
        if (s.size() > n && SameText(s.c_str() + s.size() - n, ext)) s.resize(s.size() - n);
    }
    return s;
}

// Each byte becomes one wide character, which is exact for ASCII module and file names.
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

void RegisterModule(const ModuleResources* module) {
    if (!module) return;
    Registered reg{module, nullptr, {}};
    Dl_info info{};
    // The anchor lies inside the module, so the loader can tell which binary holds it. Sets from
    // several scripts of one binary thereby get the same handle. On failure the entry is still
    // added, with a null handle that SetsOf passes over.
    if (dladdr(module->anchor, &info) && info.dli_fbase) {
        reg.handle = static_cast<HMODULE>(info.dli_fbase);
        if (info.dli_fname) {
            std::string f = info.dli_fname;
            size_t slash = f.rfind('/');
            reg.file = slash == std::string::npos ? f : f.substr(slash + 1);
        }
    }
    Registry& r = registry();
    std::lock_guard lk(r.mu);
    r.modules.push_back(std::move(reg));
}

void UnregisterModule(const ModuleResources* module) {
    Registry& r = registry();
    std::lock_guard lk(r.mu);
    // Entries go by their table pointer, not by handle, so other sets of the same module stay
    // registered.
    std::erase_if(r.modules, [&](const Registered& m) { return m.res == module; });
}

// A null name answers null, which the lookups in turn read as the program itself.
HMODULE ModuleHandle(const wchar_t* name) {
    if (!name) return nullptr;
    std::wstring want = Stem(name);
    Registry& r = registry();
    std::lock_guard lk(r.mu);
    for (const auto& m : r.modules) {
        // libZBFC.so answers to "libZBFC.so", "ZBFC.dll" and "ZBFC".
        std::wstring file = Stem(Widen(m.file).c_str());
        // For "libres_testlib.so" file is "libres_testlib" and bare is "res_testlib", which is
        // what "res_testlib.dll" is reduced to.
        std::wstring bare = file.rfind(L"lib", 0) == 0 ? file.substr(3) : file;
        for (const std::wstring& n : {Widen(m.res->module), file, bare})
            if (SameText(want.c_str(), n.c_str())) return m.handle;
    }
    return nullptr;
}

// The first match in registration order wins. The pointer leads into the module's own table and is
// valid while that module stays loaded.
const DialogTemplate* FindDialog(HMODULE module, LPCWSTR name) {
    for (const ModuleResources* set : SetsOf(module))
        for (int i = 0; i < set->dialogCount; ++i)
            if (Matches(name, set->dialogs[i].id, set->dialogs[i].name)) return &set->dialogs[i];
    return nullptr;
}

const MenuTemplate* FindMenu(HMODULE module, LPCWSTR name) {
    for (const ModuleResources* set : SetsOf(module))
        for (int i = 0; i < set->menuCount; ++i)
            if (Matches(name, set->menus[i].id, set->menus[i].name)) return &set->menus[i];
    return nullptr;
}

}  // namespace kdx::res

using namespace kdx::res;

// ---- binary resources -----------------------------------------------------------------------------
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
    // The first match in another language is remembered while the search goes on, so an exact
    // language in a later set still beats it.
    const BinaryResource* any = nullptr;
    for (const ModuleResources* set : SetsOf(module)) {
        for (int i = 0; i < set->binaryCount; ++i) {
            const BinaryResource& b = set->binaries[i];
            if (!Matches(type, b.typeId, b.typeName) || !Matches(name, b.nameId, b.name)) continue;
            // Language 0 accepts the first match whatever its language. A request for 1033 when
            // the table has just 2052 runs through all sets and then gets the 2052 entry.
            if (language == 0 || b.language == language)
                return reinterpret_cast<HRSRC>(const_cast<BinaryResource*>(&b));
            if (!any) any = &b;  // another language stands in, as the loader falls back
        }
    }
    return reinterpret_cast<HRSRC>(const_cast<BinaryResource*>(any));
}

// Type and name change places here: the two Windows functions take them in opposite order.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) { return FindResourceExW(module, type, name, 0); }

// The handle is the address of the compiled-in bytes, with no copy made, which is why LockResource
// can return its argument unchanged.
HGLOBAL LoadResource(HMODULE, HRSRC res) {
    if (!res) return nullptr;
    return reinterpret_cast<HGLOBAL>(const_cast<unsigned char*>(reinterpret_cast<const BinaryResource*>(res)->data));
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE, HRSRC res) {
    return res ? static_cast<DWORD>(reinterpret_cast<const BinaryResource*>(res)->size) : 0;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }  // compiled-in data are never freed

// ---- strings ------------------------------------------------------------------------------------------
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size) {
    if (!buffer || size < 0) return 0;
    const StringEntry* found = nullptr;
    for (const ModuleResources* set : SetsOf(module)) {
        const StringEntry* end = set->strings + set->stringCount;
        // The binary search relies on each set's strings being sorted by id. An id that is absent
        // yields the next larger entry or the end, hence the check that follows.
        const StringEntry* it =
            std::lower_bound(set->strings, end, id, [](const StringEntry& e, UINT v) { return e.id < v; });
        if (it != end && it->id == id) {
            found = it;
            break;
        }
    }
    // In this mode buffer is really the address of a pointer variable. It is left untouched when
    // the string is not found.
    if (size == 0) {
        if (!found) return 0;
        *reinterpret_cast<const wchar_t**>(buffer) = found->text;
        return found->length;
    }
    if (!found) {
        buffer[0] = L'\0';
        return 0;
    }
    // Here size is at least 1, so there is room for the terminator. With size 6, "Hello, world" of
    // length 12 gives min(12, 5) = 5 characters, and the terminator goes to index 5.
    int n = std::min(found->length, size - 1);
    std::wmemcpy(buffer, found->text, n);
    buffer[n] = L'\0';
    return n;
}
