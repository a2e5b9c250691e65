#include "DownloadDiagnosis.h"

#include "CurlEasy.h"
#include "Utils/Text.h"
#include "Utils/Trace.h"
#include "Utils/UniqueHandle.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// Enough of a body to tell a web page from a package.
constexpr size_t kHeadBytes = 1024;
constexpr long kConnectSeconds = 3;
constexpr long kRequestSeconds = 5;
// libcurl's "failed writing received data to disk".
constexpr long kWriteError = 23;
// Below this the drive counts as full whatever the package's size.
constexpr unsigned long long kNearlyFullBytes = 16ull << 20;

struct Answer {
    bool connected = false;  // some server answered
    long status = 0;
    std::string contentType;
    std::string head;  // the body's first bytes
    std::string location;  // where a redirect not followed points
    unsigned long long total = 0;  // the whole file's size, when the server said
};

size_t KeepHead(char* data, size_t size, size_t count, void* target)
{
    auto* answer = static_cast<Answer*>(target);
    const size_t bytes = size * count;
    if (answer->head.size() < kHeadBytes) answer->head.append(data, std::min(bytes, kHeadBytes - answer->head.size()));
    return bytes;
}

// "Content-Range: bytes 0-1023/123456" gives the whole size.
size_t ReadHeader(char* data, size_t size, size_t count, void* target)
{
    auto* answer = static_cast<Answer*>(target);
    const size_t bytes = size * count;
    const std::string line(data, bytes);
    if (line.size() > 14 && _strnicmp(line.c_str(), "content-range:", 14) == 0) {
        const size_t slash = line.find('/');
        if (slash != std::string::npos) answer->total = std::strtoull(line.c_str() + slash + 1, nullptr, 10);
    }
    return bytes;
}

// The first kilobyte of url, redirects followed or not.
Answer Fetch(const std::wstring& url, bool followRedirects)
{
    Answer answer;
    EasyHandle handle(curl_easy_init());
    if (!handle || url.empty()) return answer;
    const std::string address = CurlEasy::TransferUrl(url);
    CURL* curl = handle.get();
    CurlEasy::SetCommonOptions(curl, address, kRequestSeconds);
    curl_easy_setopt(curl, CURLOPT_RANGE, "0-1023");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kRequestSeconds);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &KeepHead);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &ReadHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer);
    const CURLcode result = curl_easy_perform(curl);
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status) != CURLE_OK) answer.status = 0;
    // A request cut short after the headers (the time bound on a large
    // page) still tells what answered.
    answer.connected = answer.status != 0;
    char* type = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) answer.contentType = type;
    char* location = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) answer.location = location;
    curl_off_t length = -1;
    if (answer.total == 0 && answer.status == 200 &&
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
        answer.total = static_cast<unsigned long long>(length);
    }
    TRACE(L"diagnosis request %ls: curl %d, status %ld, type %hs, %zu bytes\r\n", url.c_str(), static_cast<int>(result),
          answer.status, answer.contentType.c_str(), answer.head.size());
    return answer;
}

// A web page: HTML by its type or by its first characters.
bool IsWebPage(const Answer& answer)
{
    if (_strnicmp(answer.contentType.c_str(), "text/html", 9) == 0) return true;
    size_t at = 0;
    while (at < answer.head.size() && std::isspace(static_cast<unsigned char>(answer.head[at]))) ++at;
    return _strnicmp(answer.head.c_str() + at, "<!doctype", 9) == 0 || _strnicmp(answer.head.c_str() + at, "<html", 5) == 0;
}

// The host an address names, in lower case, without user and port.
std::string HostOf(const std::string& url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return std::string();
    const size_t start = scheme + 3;
    std::string host = url.substr(start, url.find_first_of("/?#", start) - start);
    host.erase(0, host.find('@') + 1);
    // An IPv6 address in brackets holds colons of its own.
    const size_t bracket = host.find(']');
    host.erase(std::min(host.find(':', bracket == std::string::npos ? 0 : bracket), host.size()));
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return host;
}

std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Whether a file can be made in folder; the probe file goes again at once.
bool CanWriteIn(const std::wstring& folder)
{
    const std::wstring probe = folder + L"\\~melvane-write-probe.tmp";
    Utils::UniqueHandle file(::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return static_cast<bool>(file);
}

std::wstring Megabytes(unsigned long long bytes)
{
    wchar_t text[32];
    Utils::FormatWide(text, 32, L"%.1f MB", static_cast<double>(bytes) / 1048576.0);
    return text;
}

} // namespace

DownloadDiagnosis::Finding DownloadDiagnosis::Diagnose(const Facts& facts)
{
    Finding finding;
    const std::wstring folder = FolderOf(facts.packagePath);
    ULARGE_INTEGER free{};
    if (!folder.empty() && ::GetDiskFreeSpaceExW((folder + L"\\").c_str(), &free, nullptr, nullptr)) {
        finding.freeBytes = free.QuadPart;
    }
    // What the run left behind first.
    if (facts.packagePath.size() >= MAX_PATH) {
        finding.cause = Cause::PathTooLong;
        return finding;
    }
    if (facts.lastReport.find(L"签名校验失败") != std::wstring::npos) {
        finding.cause = Cause::SignatureRejected;
        return finding;
    }
    if (facts.lastReport.find(L"md5校验失败") != std::wstring::npos) {
        finding.cause = Cause::DigestMismatch;
        return finding;
    }
    if (!folder.empty() && !CanWriteIn(folder)) {
        finding.cause = Cause::FolderNotWritable;
        return finding;
    }

    // Then the network: the package's address tells its size, and whether
    // the package or something else answers it.
    const Answer package = Fetch(facts.packageUrl, true);
    finding.neededBytes = package.total;
    // libcurl's write error, or the system download's "disk full".
    const long failCode = static_cast<long>(facts.failCode);
    const bool writeFailed = failCode == kWriteError || failCode == static_cast<long>(HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    if ((finding.neededBytes != 0 && finding.freeBytes < finding.neededBytes) ||
        (writeFailed && finding.freeBytes < kNearlyFullBytes)) {
        finding.cause = Cause::DiskFull;
        return finding;
    }
    // A portal answers the probe with a page of its own or sends it to its
    // sign-in host; a redirect to the probe's own host (its https address,
    // another port) and an error status are the server's doing.
    const Answer probe = Fetch(facts.probeUrl, false);
    const bool probeIntercepted =
        (probe.status >= 300 && probe.status < 400 &&
         HostOf(probe.location) != HostOf(CurlEasy::TransferUrl(facts.probeUrl))) ||
        (probe.status >= 200 && probe.status < 300 && probe.head != kProbeBody);
    // A page where the package should be is a portal's only when it came as
    // a success: an error status with the server's error page is not.
    if (package.status >= 200 && package.status < 300 && IsWebPage(package)) {
        finding.cause = Cause::CaptivePortal;
        finding.signInUrl = facts.probeUrl.empty() ? facts.packageUrl : facts.probeUrl;
        return finding;
    }
    if (probeIntercepted) {
        finding.cause = Cause::CaptivePortal;
        finding.signInUrl = facts.probeUrl;
        return finding;
    }
    if (!package.connected && !probe.connected) {
        finding.cause = Cause::Offline;
        return finding;
    }
    if (package.connected && package.status >= 400) {
        finding.cause = Cause::ServerError;
        finding.httpStatus = package.status;
        return finding;
    }
    return finding;
}

std::wstring DownloadDiagnosis::DefaultProbeUrl(const std::wstring& downloadUrl)
{
    const size_t scheme = downloadUrl.find(L"://");
    if (scheme == std::wstring::npos) return std::wstring();
    const size_t hostStart = scheme + 3;
    const size_t hostEnd = downloadUrl.find_first_of(L"/?#", hostStart);
    const std::wstring host = downloadUrl.substr(hostStart, hostEnd == std::wstring::npos ? std::wstring::npos
                                                                                          : hostEnd - hostStart);
    if (host.empty()) return std::wstring();
    return L"http://" + host + kProbePath;
}

std::wstring DownloadDiagnosis::Message(const Finding& finding)
{
    switch (finding.cause) {
    case Cause::DiskFull:
        if (finding.neededBytes != 0) {
            return L"磁盘空间不足：安装包需要" + Megabytes(finding.neededBytes) + L"，安装位置所在磁盘仅剩" +
                   Megabytes(finding.freeBytes) + L"。请清理磁盘或选择其他安装位置后重试";
        }
        return L"磁盘空间不足，安装位置所在磁盘仅剩" + Megabytes(finding.freeBytes) + L"。请清理磁盘或选择其他安装位置后重试";
    case Cause::FolderNotWritable:
        return L"安装位置无法写入文件，请选择其他安装位置后重试";
    case Cause::PathTooLong:
        return L"安装位置的路径过长，请选择较短的安装位置后重试";
    case Cause::SignatureRejected:
        return L"下载的安装包未通过签名校验，已停止安装。请从官方网站重新下载安装程序";
    case Cause::DigestMismatch:
        return L"下载的安装包未通过完整性校验，已停止安装。请重试，或从官方网站重新下载安装程序";
    case Cause::CaptivePortal:
        return L"当前网络需要登录，请在浏览器中完成登录后重试";
    case Cause::Offline:
        return L"网络未连接，请检查网络连接后重试";
    case Cause::ServerError: {
        wchar_t text[96];
        Utils::FormatWide(text, 96, L"下载服务器出错（HTTP %ld），并非您的网络问题，请稍后再试", finding.httpStatus);
        return text;
    }
    case Cause::Network:
        break;
    }
    return L"当前网络环境较差，请在网络通畅时进行重试";
}

const wchar_t* DownloadDiagnosis::Name(Cause cause)
{
    switch (cause) {
    case Cause::DiskFull:
        return L"disk-full";
    case Cause::FolderNotWritable:
        return L"folder-not-writable";
    case Cause::PathTooLong:
        return L"path-too-long";
    case Cause::SignatureRejected:
        return L"signature-rejected";
    case Cause::DigestMismatch:
        return L"digest-mismatch";
    case Cause::CaptivePortal:
        return L"captive-portal";
    case Cause::Offline:
        return L"offline";
    case Cause::ServerError:
        return L"server-error";
    case Cause::Network:
        break;
    }
    return L"network";
}
