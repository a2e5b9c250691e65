#include "CCurlDownloader.h"

#include "PackageDigest.h"
#include "PackageSignature.h"
#include "Utils/Digest.h"
#include "Utils/Trace.h"

CCurlDownloader::CCurlDownloader(DownloadEventCallback callback, std::wstring url, std::wstring path,
                                 DownloadSettings settings)
    : callback_(std::move(callback)),
      path_(std::move(path)),
      url_(std::move(url)),
      client_(url_, path_, this, &CCurlDownloader::OnProgress, std::move(settings)),
      worker_(L"ABDEF", [this] { dlThreadFun(); })
{
    // A working file of an earlier process is not trusted for resuming;
    // the cache's is, as its digest and validator vouch for it.
    if (!path_.empty()) ::DeleteFileW(client_.GetPath(true).c_str());
}

CCurlDownloader::~CCurlDownloader()
{
    stop_.Set();
    client_.Abort();
    worker_.Close();
}

void CCurlDownloader::Start()
{
    worker_.Start();
}

void CCurlDownloader::Send(int code, double value, const wchar_t* text)
{
    stop_.Send(callback_, code, value, text);
}

void CCurlDownloader::OnProgress(void* owner, double bytesPerSecond, double, double percent)
{
    auto* self = static_cast<CCurlDownloader*>(owner);
    if (bytesPerSecond > 0 && percent <= 100.0) self->Send(DL_CODE_PROGRESS, percent / 100.0, L"");
}

void CCurlDownloader::dlThreadFun()
{
    Send(DL_CODE_START, 1.0, L"");
    if (path_.empty()) {
        // Nothing could be written anywhere: the run ends here.
        Send(DL_CODE_FAIL, 1.0, L"");
        return;
    }

    int result = client_.Start();
    int budget = kRetry.budget;
    while (result != 0) {
        if (stop_.IsSet()) return;
        budget -= RetryPolicy::Cost(result);
        if (budget <= 0) {
            Send(DL_CODE_FAIL, result, client_.ProxyRefused() ? DL_TEXT_PROXY_AUTH : DL_TEXT_LIBCURL);
            return;
        }
        TRACE(L"CurlDownLoader Code=%d\r\n", result);
        if (!stop_.Pause(kRetry.pauseMs)) return;
        result = client_.Start();
    }

    // The digest computed while downloading spares reading the file again;
    // when it could not follow every byte, the file is read.
    const std::string& streamed = client_.StreamedMd5();
    const DigestCheck digest = streamed.empty() ? CheckPackageDigest(client_.RealUrl(), path_)
                                                : CheckPackageDigestOf(client_.RealUrl(), streamed);
    if (digest == DigestCheck::Mismatch) {
        Reject(L"curl文件md5校验失败");
        return;
    }
    if (!PackageSignature::Accepts(path_, RequiredPublisher())) {
        Reject(L"curl文件签名校验失败");
        return;
    }
    if (digest == DigestCheck::NoUrlDigest) Send(DL_CODE_REPORT, 0.0, L"curl获取url-md5失败");
    SetCheckedMd5(digest == DigestCheck::Verified ? Utils::ExtractUrlMd5(client_.RealUrl()) : std::string());
    Send(DL_CODE_SUCCESS, 0.0, DL_TEXT_LIBCURL);
}

void CCurlDownloader::Reject(const wchar_t* report)
{
    // The rejected file stays; the owner deletes it on FAIL, and the retry's
    // transfer replaces it.
    Send(DL_CODE_REPORT, 0.0, report);
    if (retried_) {
        Send(DL_CODE_FAIL, 0.0, DL_TEXT_LIBCURL);
    } else {
        retried_ = true;
        Send(DL_CODE_RETRY, 0.0, DL_TEXT_LIBCURL);
    }
}
