// The MFC face of the open and save dialogs: the filter string converted,
// the buffers owned here, and the names read back from m_ofn as the dialog
// left them (one path, or a folder followed by names with several files).
#include "platform/mfc/CFileDialog.h"

#include <cstdint>
#include <cwchar>
#include <string_view>

#include "platform/mfc/CWinApp.h"

namespace {
// Room for one path, or for a folder and a screenful of names with several.
constexpr size_t kSingleRoom = 1024;
constexpr size_t kMultiRoom = 32768;

// The first NUL-ended string of the result buffer.
std::wstring_view FirstString(const std::vector<wchar_t>& buffer) {
    return {buffer.data(), wcsnlen(buffer.data(), buffer.size())};
}
}  // namespace

CFileDialog::CFileDialog(BOOL openDialog, LPCWSTR defaultExt, LPCWSTR fileName, DWORD flags, LPCWSTR filter,
                         CWnd* parent, DWORD, BOOL)
    : open_(openDialog != FALSE), defaultExt_(defaultExt) {
    // "A|*.a|B|*.b||": each '|' ends one string, the list ends with an empty one.
    if (filter && *filter) {
        for (const wchar_t* p = filter; *p; ++p) filter_.push_back(*p == L'|' ? L'\0' : *p);
        filter_.push_back(L'\0');
        filter_.push_back(L'\0');
    }
    file_.assign((flags & OFN_ALLOWMULTISELECT) ? kMultiRoom : kSingleRoom, L'\0');
    title_.assign(kSingleRoom, L'\0');
    if (fileName) wcsncpy(file_.data(), fileName, file_.size() - 1);

    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.hwndOwner = parent ? parent->GetSafeHwnd() : nullptr;
    m_ofn.lpstrFilter = filter_.empty() ? nullptr : filter_.data();
    m_ofn.nFilterIndex = filter_.empty() ? 0 : 1;
    m_ofn.lpstrFile = file_.data();
    m_ofn.nMaxFile = static_cast<DWORD>(file_.size());
    m_ofn.lpstrFileTitle = title_.data();
    m_ofn.nMaxFileTitle = static_cast<DWORD>(title_.size());
    m_ofn.lpstrDefExt = defaultExt_.GetLength() > 0 ? defaultExt_.GetString() : nullptr;
    m_ofn.Flags = flags | OFN_EXPLORER;
}

INT_PTR CFileDialog::DoModal() {
    if (!m_ofn.hwndOwner) {
        CWnd* main = AfxGetMainWnd();
        if (main && main->GetSafeHwnd()) m_ofn.hwndOwner = ::GetAncestor(main->m_hWnd, GA_ROOT);
    }
    const BOOL chosen = open_ ? GetOpenFileNameW(&m_ofn) : GetSaveFileNameW(&m_ofn);
    return chosen ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const {
    const std::wstring_view first = FirstString(file_);
    // Several files: the buffer starts with their folder, which is then not a path.
    if ((m_ofn.Flags & OFN_ALLOWMULTISELECT) && m_ofn.nFileOffset > first.size()) {
        void* position = GetStartPosition();
        return position ? GetNextPathName(position) : CString();
    }
    return CString(first);
}

CString CFileDialog::GetFileName() const {
    const std::wstring path(GetPathName().GetString());
    const size_t sep = path.find_last_of(L'\\');
    return CString(sep == std::wstring::npos ? path : path.substr(sep + 1));
}

CString CFileDialog::GetFileTitle() const {
    const std::wstring name(GetFileName().GetString());
    const size_t dot = name.rfind(L'.');
    return CString(dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot));
}

CString CFileDialog::GetFileExt() const {
    const std::wstring name(GetFileName().GetString());
    const size_t dot = name.rfind(L'.');
    return CString(dot == std::wstring::npos || dot == 0 ? std::wstring() : name.substr(dot + 1));
}

CString CFileDialog::GetFolderPath() const {
    const std::wstring path(GetPathName().GetString());
    const size_t sep = path.find_last_of(L'\\');
    if (sep == std::wstring::npos) return CString();
    return CString(path.substr(0, sep == 2 && path.size() > 1 && path[1] == L':' ? 3 : sep));
}

// The position is the index into the buffer of the next name, plus one (so
// that the first one is not null).
void* CFileDialog::GetStartPosition() const {
    const std::wstring_view first = FirstString(file_);
    if (first.empty()) return nullptr;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(1));
}

CString CFileDialog::GetNextPathName(void*& position) const {
    const size_t at = reinterpret_cast<uintptr_t>(position) - 1;
    position = nullptr;
    if (at >= file_.size()) return CString();
    const std::wstring_view first = FirstString(file_);
    const bool several = (m_ofn.Flags & OFN_ALLOWMULTISELECT) && m_ofn.nFileOffset > first.size();
    if (!several) return at == 0 ? CString(first) : CString();
    // Folder\0name\0name\0\0: the first call starts at the first name.
    size_t name = at == 0 ? first.size() + 1 : at;
    const std::wstring_view rest(file_.data() + name, wcsnlen(file_.data() + name, file_.size() - name));
    if (rest.empty()) return CString();
    const size_t next = name + rest.size() + 1;
    if (next < file_.size() && file_[next] != L'\0')
        position = reinterpret_cast<void*>(static_cast<uintptr_t>(next + 1));
    std::wstring path(first);
    if (path.empty() || path.back() != L'\\') path += L'\\';
    path += rest;
    return CString(path);
}
