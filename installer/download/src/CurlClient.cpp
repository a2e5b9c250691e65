#include "CurlClient.h"

#include "HashingWriter.h"
#include "Utils/CurlErrorText.h"
#include "Utils/SystemProxy.h"
#include "Utils/Text.h"
#include "Utils/Trace.h"
#include "Utils/UniqueHandle.h"

#include <windows.h>

#include <algorithm>
#include <ctime>

namespace {

std::wstring SystemMessage(DWORD error)
{
    wchar_t text[201] = {};
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                          0, text, 200, nullptr);
    return Utils::TrimRight(std::wstring(text, length));
}

} // namespace

CurlClient::CurlClient(std::wstring url, std::wstring path, void* owner, ProgressSink sink, DownloadSettings settings)
    : url_(std::move(url)),
      path_(std::move(path)),
      owner_(owner),
      progressSink_(sink),
      settings_(std::move(settings)),
      resume_(settings_.cacheFolder),
      workPath_(GetPath(true))
{
}

void CurlClient::NoteAnswer(CURL* handle, int result)
{
    if (Utils::ProxyRefusedAuthentication(handle, result)) proxyRefused_ = true;
}

CurlEasy::Response CurlClient::ReadLength(CURL* handle)
{
    const CurlEasy::Response response = CurlEasy::ReadResponse(handle);
    if (!response.Good()) {
        TRACE(L"%hs answered with HTTP status %ld\r\n", CurlEasy::EffectiveUrl(handle).c_str(), response.status);
        if (settings_.lookupFailed) settings_.lookupFailed(response.status);
    }
    return response;
}

CurlClient::~CurlClient()
{
    abort_ = true;
    if (!path_.empty()) ::DeleteFileW(GetPath(true).c_str());
}

std::wstring CurlClient::GetPath(bool part) const
{
    return part ? path_ + L".part" : path_;
}

int CurlClient::Start()
{
    TRACE(L"start download\r\n");
    proxyRefused_ = false;
    streamedMd5_.clear();
    int result = Fetch();
    TRACE(L"error:%d:%hs\r\n", result, Utils::CurlErrorText(result));
    if (result == 0) result = Finish();
    TRACE(L"end download\r\n");
    return result;
}

int CurlClient::Fetch()
{
    const std::string transferUrl = CurlEasy::TransferUrl(url_);
    for (bool again = true;; again = false) {
        int result = Lookup(transferUrl);
        if (result == 0) result = Transfer();
        if (result != kChanged || !again) return result;
        // Not a failure of the network: the kept bytes are of no use, and
        // the next lookup takes the new copy's validator.
        TRACE(L"copy changed\r\n");
        ::DeleteFileW(workPath_.c_str());
        realUrl_.clear();
    }
}

int CurlClient::Lookup(const std::string& transferUrl)
{
    if (!realUrl_.empty() && fileLength_ >= kMinimumLength) return 0;
    {
        EasyHandle head = Head(transferUrl);
        realUrl_ = GetRealUrl(head.get());
        fileLength_ = GetDownloadFileLength(head.get());
    }
    if (realUrl_.empty() || fileLength_ < kMinimumLength) {
        realUrl_ = GetRealUrl_Str(transferUrl);
        if (!realUrl_.empty()) fileLength_ = GetDownloadFileLength_Str(realUrl_);
        if (fileLength_ < kMinimumLength) return kTooSmall;
    }
    workPath_ = resume_.Adopt(realUrl_, validator_.text) ? resume_.Path(L".part0") : GetPath(true);
    return 0;
}

int CurlClient::Transfer()
{
    EasyHandle easy(curl_easy_init());
    if (!easy) return kNoHandle;
    CURL* handle = easy.get();

    // The system API keeps offsets 64-bit for packages of 2 GiB and more.
    // Write access, not append-only: a working file longer than the package
    // is cut back, which needs it.
    Utils::UniqueHandle file(::CreateFileW(workPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !::SetFilePointerEx(file.Get(), LARGE_INTEGER{}, &size, FILE_END)) {
        errorText_ = SystemMessage(::GetLastError());
        return kOpenFailed;
    }
    // New bytes go at the end, where the file pointer now stands.
    resumeOffset_ = size.QuadPart;
    if (static_cast<double>(resumeOffset_) > fileLength_) {
        // Longer than the package: not a part of it, so start over.
        LARGE_INTEGER start{};
        if (!::SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN) || !::SetEndOfFile(file.Get())) {
            errorText_ = SystemMessage(::GetLastError());
            return kOpenFailed;
        }
        resumeOffset_ = 0;
    }
    // The digest covers the working file from its first byte: the hashing
    // thread reads back what earlier attempts kept, whatever happened to it
    // in between, while the transfer goes on.
    HashingWriter writer(file.Get(), workPath_, resumeOffset_);
    if (static_cast<double>(resumeOffset_) == fileLength_) {
        // Complete already (an earlier attempt could not rename it); servers
        // answer a range past the end with 416, which libcurl fails.
        streamedMd5_ = writer.Finish();
        return 0;
    }

    curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, 10L);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, 10L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 0L);

    // TLS certificate and host checks stay at libcurl's defaults: on.
    int code = CurlEasy::SetCommonOptions(handle, realUrl_, settings_.stallSeconds);
    code |= curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    code |= curl_easy_setopt(handle, CURLOPT_MAXREDIRS, CurlEasy::kMaxRedirects);
    code |= curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CurlClient::WriteToFile);
    code |= curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    code |= curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    code |= curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CurlClient::ProgressCallback);
    code |= curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    code |= curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    code |= curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, CurlEasy::kReceiveBufferBytes);
    code |= curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, CurlEasy::kConnectTimeoutSeconds);
    // Kept bytes are continued only from the copy they came from.
    const bool ifRange = resumeOffset_ > 0 && !validator_.Empty();
    CurlEasy::IfRange header;
    if (ifRange) code |= CurlEasy::SetIfRange(handle, header, validator_);
    if (resumeOffset_ > 0) {
        code |= curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(resumeOffset_));
    }
    if (code != 0) return code;

    handle_ = handle;
    writer_ = &writer;
    int result = curl_easy_perform(handle);
    writer_ = nullptr;
    handle_ = nullptr;
    NoteAnswer(handle, result);
    long status = 0;
    if (ifRange && curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200) {
        return kChanged;
    }
    // Bytes received before a failure are kept too, for the next attempt.
    if (!writer.Flush() && result == CURLE_OK) result = CURLE_WRITE_ERROR;
    if (result == CURLE_OK) streamedMd5_ = writer.Finish();
    return result;
}

int CurlClient::Finish()
{
    // Replacing in one step: a target that cannot be replaced leaves the
    // working file for the next attempt instead of losing it.
    if (::MoveFileExW(workPath_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return 0;
    }
    TRACE(L"rename failed:%lu\r\n", ::GetLastError());
    return kRenameFailed;
}

EasyHandle CurlClient::Head(const std::string& url)
{
    EasyHandle handle(curl_easy_init());
    if (!handle) return handle;
    int code = CurlEasy::SetLookupOptions(handle.get(), url, abort_, settings_.stallSeconds);
    code |= curl_easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 1L);
    code |= CurlEasy::CollectValidator(handle.get(), validator_);
    if (code == 0) {
        code = curl_easy_perform(handle.get());
        NoteAnswer(handle.get(), code);
        if (code != 0) TRACE(L"error:%d:%hs\r\n", code, Utils::CurlErrorText(code));
    }
    TRACE(L"error:%d:%hs\r\n", code, Utils::CurlErrorText(code));
    return handle;
}

std::string CurlClient::GetRealUrl(CURL* handle)
{
    return CurlEasy::EffectiveUrl(handle);
}

double CurlClient::GetDownloadFileLength(CURL* handle)
{
    const CurlEasy::Response response = ReadLength(handle);
    const int code = static_cast<int>(response.lengthCode);
    TRACE(L"error:%d:%hs\r\n", code, Utils::CurlErrorText(code));
    return response.Good() ? static_cast<double>(response.length) : -1.0;
}

double CurlClient::GetDownloadFileLength_Str(const std::string& url)
{
    double length = -1.0;
    EasyHandle handle(curl_easy_init());
    if (!handle) return length;
    int code = CurlEasy::SetLookupOptions(handle.get(), url, abort_, settings_.stallSeconds);
    code |= curl_easy_setopt(handle.get(), CURLOPT_HEADER, 1L);
    code |= CurlEasy::CollectValidator(handle.get(), validator_);
    if (code == 0) {
        NoteAnswer(handle.get(), curl_easy_perform(handle.get()));
        // An error status is reported, but the length read still counts: a
        // large error page then fails on the transfer with code 22.
        length = static_cast<double>(ReadLength(handle.get()).length);
    }
    TRACE(L"error:%d:%hs\r\n", code, Utils::CurlErrorText(code));
    return length;
}

std::string CurlClient::GetRealUrl_Str(const std::string& url)
{
    std::string realUrl;
    EasyHandle handle(curl_easy_init());
    if (handle) {
        int code = CurlEasy::SetLookupOptions(handle.get(), url, abort_, settings_.stallSeconds);
        code |= curl_easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 1L);
        if (code == 0) {
            code = curl_easy_perform(handle.get());
            NoteAnswer(handle.get(), code);
        }
        if (code != 0) {
            TRACE(L"error:%d:%hs\r\n", code, Utils::CurlErrorText(code));
        } else {
            realUrl = GetRealUrl(handle.get());
        }
    }
    return realUrl.empty() ? url : realUrl;
}

int CurlClient::ProgressCallback(void* clientPointer, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t)
{
    auto* client = static_cast<CurlClient*>(clientPointer);
    if (client->abort_) return 1;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (now <= client->lastReportSecond_) return 0;
    client->lastReportSecond_ = now;

    curl_off_t speedValue = 0;
    const double speed = client->handle_ && curl_easy_getinfo(client->handle_, CURLINFO_SPEED_DOWNLOAD_T,
                                                              &speedValue) == CURLE_OK
                             ? static_cast<double>(speedValue)
                             : 0.0;
    double percent = 0.0;
    if (client->fileLength_ > kMinimumLength) {
        // Bytes kept from earlier attempts count.
        const int64_t kept = std::max<int64_t>(client->resumeOffset_, 0);
        percent = static_cast<double>(dlNow + kept) / client->fileLength_ * 100.0;
    } else {
        if (dlNow <= 0 || dlTotal <= 0) return 0;
        percent = static_cast<double>(dlNow) * 100.0 / static_cast<double>(dlTotal);
    }
    if (percent == 0.0) return 0;
    // libcurl cannot carry an exception; a lost progress report is harmless.
    try {
        if (client->progressSink_) client->progressSink_(client->owner_, speed, 0.0, percent);
        if (dlTotal != 0) {
            TRACE(L" %dM %dM   progress:%f%%  speed:%f \n", static_cast<int>(dlNow / 1048576),
                  static_cast<int>(dlTotal / 1048576), static_cast<double>(static_cast<float>(percent)),
                  static_cast<double>(static_cast<float>(speed / 1024)));
        }
    } catch (...) {
    }
    return 0;
}

size_t CurlClient::WriteToFile(char* data, size_t size, size_t count, void* clientPointer)
{
    const size_t bytes = size * count;
    return static_cast<CurlClient*>(clientPointer)->writer_->Append(data, bytes) ? bytes : 0;
}
