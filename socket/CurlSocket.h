#pragma once
// CurlSocket: one libcurl easy handle with the library's defaults, for HTTP(S)
// requests whose reply header and body are read back from the object.
//
// HTTPS peers are verified (VERIFYPEER and VERIFYHOST on) unless the caller
// names a CA file, pins the certificate's SHA-256 fingerprint, or switches the
// check off explicitly. A request that starts on https follows redirects to
// https only.
#include "socket/SockwireExport.h"

#include <curl/curl.h>
#include <cstdint>
#include <string>

class SOCKWIRE_API CurlSocket {
public:
    explicit CurlSocket(bool flag = false);
    ~CurlSocket();
    CurlSocket(const CurlSocket&) = delete;
    CurlSocket& operator=(const CurlSocket&) = delete;

    bool easyInit();
    void easyClean();
    void easySetopt(CURLoption option, int value);
    void easySetopt(CURLoption option, void* value);
    curl_slist* slistAppend(const char* line);
    void formadd(const char* name, const char* fileName, const char* data, long length, const char* contentType);
    bool easyPerform(const char* url);
    bool easyPerform(const char* url, const char* filePath);
    void setProgressFunction(void (*fn)(int percent));
    CURLcode getLastError() const { return m_lastError; }
    std::string& getResponseHeader() { return m_responseHeader; }
    std::string& getResponseBody() { return m_responseBody; }

    // ---- peer verification (after easyInit, before easyPerform) ----
    // Roots from a PEM file instead of the system store.
    void setCAFile(const char* path);
    // Accepts exactly the certificate with this SHA-256 fingerprint (64 hex
    // digits, ':' allowed); false when the text is not one.
    bool setPinnedSha256(const char* hex);
    // Turns the check off for this object; never the default.
    void disableVerify();

    static void globalInit();
    static void globalClean();
    static size_t header_callback(char* data, size_t size, size_t count, void* userdata);
    static size_t call_wirte_func(char* data, size_t size, size_t count, void* userdata);
    static size_t call_wirte_file_func(char* data, size_t size, size_t count, void* userdata);
    static int ProgressCallback(void* fn, double dlTotal, double dlNow, double ulTotal, double ulNow);
    // Posts "user_data.csv" of the current folder as a form; 0 when the server
    // answered with a 2xx status, -1 otherwise.
    static int upload(const char* url, const char* cookie, const char* third);

private:
    void applyVerification();
    void limitRedirects(const char* url);

    CURL* m_curl;
    bool m_flag;
    CURLcode m_lastError;
    uint32_t m_connectTimeout;
    uint32_t m_sendTimeout;
    uint32_t m_recvTimeout;
    int m_maxRedirs;
    std::string m_responseHeader;
    std::string m_responseBody;
    curl_slist* m_headerList;
    curl_httppost* m_form;
    curl_httppost* m_formLast;
    // Added to the original layout: peer verification.
    int m_verifyMode;
    std::string m_caFile;
    std::string m_pinHex;
};
