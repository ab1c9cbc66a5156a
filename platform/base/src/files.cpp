// Sections: folders and files / attributes / find / whole-file helpers
#include "platform/base/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"

namespace {
// Reads errno, so it has to run straight after the failed call; cleanup code that calls close or
// unlink first saves errno and puts it back before coming here.
BOOL fail() {
    SetLastError(kdxErrnoToWin32(errno));
    return FALSE;
}
}  // namespace

// ---- folders and files ----------------------------------------------------------------
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // mkdir creates the last component only: a missing parent gives ENOENT and an existing name
    // gives EEXIST, which the caller sees as ERROR_ALREADY_EXISTS. The umask may narrow 0755.
    return mkdir(kdx::MapPath(path).c_str(), 0755) == 0 ? TRUE : fail();
}
BOOL RemoveDirectoryW(LPCWSTR path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return rmdir(kdx::MapPath(path).c_str()) == 0 ? TRUE : fail();
}
BOOL DeleteFileW(LPCWSTR path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return unlink(kdx::MapPath(path).c_str()) == 0 ? TRUE : fail();
}

// The temporary file sits beside the target, so link() and rename() stay within one file system
// and cannot fail with EXDEV.
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
    if (!from || !to) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string src = kdx::MapPath(from), dst = kdx::MapPath(to);
    int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail();
    struct stat st {};
    fstat(in, &st);
    // Copy into a temporary file and rename, so the target is never half written.
    std::string tmp = dst + ".kdxtmp" + std::to_string(getpid());
    // Only the nine permission bits carry over from the source; set-id and sticky bits are masked
    // off, and the umask may clear more.
    int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        int e = errno;
        close(in);
        errno = e;
        return fail();
    }
    std::vector<char> buf(1 << 16);
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buf.data(), buf.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        // write() may take less than it was given. If n is 65536 and the first call takes 40000,
        // the next one sends the remaining 25536 from offset 40000.
        for (ssize_t off = 0; off < n;) {
            ssize_t w = write(out, buf.data() + off, static_cast<size_t>(n - off));
            if (w < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            off += w;
        }
        if (!ok) break;
    }
    // Keeps the errno of a failed read or write before close() can overwrite it. After a clean
    // loop the value means nothing until a later step fails and sets it.
    int e = errno;
    // The data is flushed before the target name appears, so a crash cannot leave that name
    // pointing at contents that never reached the disk.
    if (ok && fsync(out) != 0) {
        ok = false;
        e = errno;
    }
    close(out);
    close(in);
    if (ok && failIfExists) {
        // link() fails when the target exists, which is exactly "fail if exists"
        if (link(tmp.c_str(), dst.c_str()) != 0) {
            e = errno;
            ok = false;
        }
        // After a successful link both names refer to the same file, so this drops just the extra
        // name; after a failed one it discards the copy.
        unlink(tmp.c_str());
        if (!ok) {
            errno = e;
            return fail();
        }
        return TRUE;
    }
    if (ok && rename(tmp.c_str(), dst.c_str()) != 0) {
        e = errno;
        ok = false;
    }
    if (!ok) {
        unlink(tmp.c_str());
        errno = e;
        return fail();
    }
    return TRUE;
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (!from || !to) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string src = kdx::MapPath(from), dst = kdx::MapPath(to);
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
        struct stat st {};
        // lstat() does not follow links, so a symbolic link whose target is gone still counts as
        // an existing destination.
        if (lstat(dst.c_str(), &st) == 0) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
    }
    if (rename(src.c_str(), dst.c_str()) == 0) return TRUE;
    // A rename cannot cross file systems, hence copy and delete. Passing FALSE is right here:
    // without the replace flag, the check above has already refused an existing target. The source
    // goes only after the copy succeeded, so a failed copy loses nothing.
    if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED)) {
        if (!CopyFileW(from, to, FALSE)) return FALSE;
        return unlink(src.c_str()) == 0 ? TRUE : fail();
    }
    return fail();
}
BOOL MoveFileW(LPCWSTR from, LPCWSTR to) { return MoveFileExW(from, to, MOVEFILE_COPY_ALLOWED); }

// ---- attributes ----------------------------------------------------------------------------
static DWORD attributesOf(const struct stat& st, const std::string& name) {
    DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    // Looks at the owner's write bit alone, whoever is calling: mode 0444 on a plain file gives
    // ARCHIVE and READONLY, 0644 gives ARCHIVE.
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == '.') a |= FILE_ATTRIBUTE_HIDDEN;
    return a;
}

DWORD GetFileAttributesW(LPCWSTR path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string p = kdx::MapPath(path);
    struct stat st {};
    if (stat(p.c_str(), &st) != 0) {
        SetLastError(kdxErrnoToWin32(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    // The hidden test needs the last component: "/data/.cfg" is passed on as ".cfg". A path ending
    // in a slash yields an empty name, which is never hidden.
    size_t slash = p.find_last_of('/');
    return attributesOf(st, slash == std::string::npos ? p : p.substr(slash + 1));
}
BOOL PathFileExistsW(LPCWSTR path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// ---- find ------------------------------------------------------------------------------------
namespace {
// State of one search: the matching names are collected once, when the search starts, while their
// attributes are read as each entry is handed out.
class FindHandle : public kdx::KernelObject {
public:
    std::string dir;
    std::vector<std::string> names;
    size_t next = 0;
};

// For 0 s and 250 ns the sum is 116444736000000002: the offset to 1970 in 100 ns units, plus 2.
// Times before 1970 also work, because the unsigned addition wraps back into range.
FILETIME toFileTime(const timespec& ts) {
    // 100 ns units since 1601-01-01
    ULONGLONG v = (static_cast<ULONGLONG>(ts.tv_sec) + 11644473600ULL) * 10000000ULL + ts.tv_nsec / 100;
    return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

bool fill(FindHandle& f, WIN32_FIND_DATAW* data) {
    while (f.next < f.names.size()) {
        const std::string& name = f.names[f.next++];
        struct stat st {};
        // A name can vanish after it was listed, or be a link to nothing; such entries are skipped
        // rather than ending the search.
        if (stat((f.dir + "/" + name).c_str(), &st) != 0) continue;
        std::memset(data, 0, sizeof *data);
        data->dwFileAttributes = attributesOf(st, name);
        data->ftCreationTime = toFileTime(st.st_ctim);
        data->ftLastAccessTime = toFileTime(st.st_atim);
        data->ftLastWriteTime = toFileTime(st.st_mtim);
        // The size is split into 32-bit halves: 5368709120 bytes becomes high 1 and low
        // 1073741824.
        data->nFileSizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(st.st_size) >> 32);
        data->nFileSizeLow = static_cast<DWORD>(st.st_size);
        std::wstring w = kdx::Utf8ToWide(name);
        size_t n = std::min(w.size(), static_cast<size_t>(MAX_PATH - 1));
        std::wmemcpy(data->cFileName, w.data(), n);
        data->cFileName[n] = L'\0';
        return true;
    }
    return false;
}
}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::wstring pat(pattern);
    // "logs\*.txt" splits into folder "logs" and mask "*.txt"; with no separator the folder is
    // "."; a separator at position 0 leaves an empty folder, replaced by "/" below.
    size_t cut = pat.find_last_of(L"\\/");
    std::wstring dirW = cut == std::wstring::npos ? L"." : pat.substr(0, cut);
    std::string mask = kdx::WideToUtf8(cut == std::wstring::npos ? pat : pat.substr(cut + 1));
    // In Windows masks "*.*" also matches names without a dot, whereas fnmatch() would insist on
    // one.
    if (mask == "*.*") mask = "*";
    auto* f = new FindHandle;
    f->dir = kdx::MapPath(dirW.empty() ? L"/" : dirW);
    DIR* d = opendir(f->dir.c_str());
    if (!d) {
        // A missing folder becomes ERROR_PATH_NOT_FOUND, so callers can tell it from an existing
        // folder where nothing matches. errno is read before the delete can disturb it.
        SetLastError(kdxErrnoToWin32(errno) == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : kdxErrnoToWin32(errno));
        delete f;
        return INVALID_HANDLE_VALUE;
    }
    // FNM_PERIOD is not given, so "*" also returns dot files, including "." and "..". A mask
    // without wildcards is compared as plain text, ignoring case.
    bool wild = mask.find_first_of("*?") != std::string::npos;
    while (dirent* e = readdir(d)) {
        bool match =
            wild ? fnmatch(mask.c_str(), e->d_name, FNM_CASEFOLD) == 0 : strcasecmp(mask.c_str(), e->d_name) == 0;
        if (match) f->names.emplace_back(e->d_name);
    }
    closedir(d);
    if (!fill(*f, data)) {
        delete f;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return kdx::RegisterKernelObject(f);
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) {
    // An unknown handle and a handle of another kind both end up as null here, since dynamic_cast
    // passes null through.
    auto* f = dynamic_cast<FindHandle*>(kdx::LookupKernelObject(find));
    if (!f || !data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (fill(*f, data)) return TRUE;
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
}
BOOL FindClose(HANDLE find) { return CloseHandle(find); }

// ---- whole-file helpers ----------------------------------------------------------------------------
namespace kdx {
bool WriteFileAtomic(const std::string& fsPath, std::string_view data, unsigned mode) {
    struct stat st {};
    if (stat(fsPath.c_str(), &st) == 0) mode = st.st_mode & 07777;  // keep the file's own permissions
    std::string tmp = fsPath + ".kdxtmp" + std::to_string(getpid());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    // The umask narrows the mode given to open(); fchmod() is not subject to it, so the
    // replacement gets exactly the wanted bits.
    fchmod(fd, mode);
    size_t off = 0;
    while (off < data.size()) {
        ssize_t w = write(fd, data.data() + off, data.size() - off);
        if (w < 0) {
            if (errno == EINTR) continue;
            close(fd);
            unlink(tmp.c_str());
            return false;
        }
        off += static_cast<size_t>(w);
    }
    bool ok = fsync(fd) == 0;
    // close() stands on the left of && so that it runs even when fsync() failed; the other order
    // would leak the descriptor.
    ok = close(fd) == 0 && ok;
    if (!ok || rename(tmp.c_str(), fsPath.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool ReadFileBounded(const std::string& fsPath, std::string& out, size_t maxBytes) {
    out.clear();
    int fd = open(fsPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        // Checked before appending, so out never grows past maxBytes. With a limit of 100000,
        // chunks of 65536 and 34464 are accepted, and one more byte makes the call fail. After a
        // failure out may hold the part already read.
        if (out.size() + static_cast<size_t>(n) > maxBytes) {
            ok = false;
            break;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return ok;
}

bool MakeDirs(const std::string& fsPath, unsigned mode) {
    if (fsPath.empty()) return false;
    std::string cur;
    size_t i = 0;
    // Tries each prefix in turn: "a/b/c" makes "a", "a/b", "a/b/c". The <= lets an end without a
    // slash count as the last separator, after which i passes the size.
    while (i <= fsPath.size()) {
        size_t slash = fsPath.find('/', i);
        if (slash == std::string::npos) slash = fsPath.size();
        cur = fsPath.substr(0, slash);
        // A leading slash gives an empty prefix, which is skipped. EEXIST is accepted even for a
        // plain file; the final stat() catches that case for the full path.
        if (!cur.empty() && mkdir(cur.c_str(), mode) != 0 && errno != EEXIST) return false;
        i = slash + 1;
    }
    struct stat st {};
    return stat(fsPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace kdx
