// The exports of the Ftp library over the one process-wide service.
#include <exception>
#include <memory>
#include <mutex>

#include "platform/base/codepage.h"
#include "platform/ftp/ftp.h"
#include "platform/ftp/src/server.h"

using kdx::ftp::FtpServer;

namespace {
std::mutex g_mutex;
std::shared_ptr<FtpServer> g_service;

// A reference of its own for each call, so that FTP_Cleanup never frees the
// service under a call still running on another thread.
std::shared_ptr<FtpServer> service() {
    std::lock_guard lock(g_mutex);
    return g_service;
}

// Runs f on the service: FALSE when there is none, when f says so or throws.
template <class F>
BOOL withService(F f) {
    try {
        auto s = service();
        return s && f(*s) ? TRUE : FALSE;
    } catch (const std::exception&) {
        return FALSE;
    }
}

std::string hostText(const wchar_t* host) { return host ? kdx::WideToUtf8(host) : std::string(); }
}  // namespace

extern "C" {

BOOL WINAPI FTP_Startup(FtpUploadCallback callback) {
    try {
        std::lock_guard lock(g_mutex);
        if (g_service)
            g_service->SetCallback(callback);
        else
            g_service = std::make_shared<FtpServer>(callback);
        return TRUE;
    } catch (const std::exception&) {
        return FALSE;
    }
}

BOOL WINAPI FTP_SetAccount(const char* user, const char* password) {
    return withService([&](FtpServer& s) {
        s.SetAccount(user ? user : "", password ? password : "");
        return true;
    });
}

BOOL WINAPI FTP_SetCertificate(const char* certFile, const char* keyFile) {
    return withService([&](FtpServer& s) { return s.SetCertificate(certFile, keyFile); });
}

BOOL WINAPI FTP_SetLimits(long long maxFileBytes, int maxFilesPerConnection) {
    return withService([&](FtpServer& s) {
        s.SetLimits(maxFileBytes, maxFilesPerConnection);
        return true;
    });
}

BOOL WINAPI FTP_StartServer(const char* host, int port) {
    return withService([&](FtpServer& s) { return s.Start(host ? host : "", port); });
}

void WINAPI FTP_StopServer() {
    withService([](FtpServer& s) {
        s.Stop();
        return true;
    });
}

void WINAPI FTP_Cleanup() {
    try {
        if (FtpServer::OnLibraryThread()) {
            if (auto s = service()) s->Stop();  // reports that it cannot be done from here
            return;
        }
        std::shared_ptr<FtpServer> s;
        {
            std::lock_guard lock(g_mutex);
            s.swap(g_service);
        }
        if (s) s->Stop();
    } catch (const std::exception&) {}
}

BOOL WINAPI FTP_AddDeviceConnect(DWORD id, const wchar_t* host, int port, int kind, void* context) {
    return withService([&](FtpServer& s) { return s.admissions().Add(id, hostText(host), port, kind, context); });
}

BOOL WINAPI FTP_DeleteDeviceConnect(DWORD id, const wchar_t*, int, int, void*) {
    return withService([&](FtpServer& s) { return s.admissions().Remove(id); });
}

void WINAPI FTP_DeleteSourceConnect(int source) {
    withService([&](FtpServer& s) {
        s.ReleaseSource(source);
        return true;
    });
}

}  // extern "C"
