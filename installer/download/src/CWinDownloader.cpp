/*
 * Downloads a package through the Windows URLDownloadToFileW API on a worker thread and reports
 * start, progress, success, retry or failure through the event callback. The constructor only
 * prepares the worker; Start runs Run on it. Run tries up to kAttempts downloads with a pause
 * after each failed one, then Finish checks the package signature. Every event goes through Send,
 * and so through stop_, which the destructor sets first. The nested bind callback turns progress
 * into fractions and answers E_ABORT once abort_ is set.
 */
#include "CWinDownloader.h"

#include "PackageSignature.h"
#include "Utils/ComApartment.h"
#include "Utils/Text.h"
#include "Utils/Trace.h"

CWinDownloader::CBindCallback::~CBindCallback()
{
    abort_ = true;
}

HRESULT CWinDownloader::CBindCallback::QueryInterface(REFIID, void** object)
{
    if (object) *object = nullptr;
    return E_NOTIMPL;
}

ULONG CWinDownloader::CBindCallback::AddRef()
{
    // No reference counting: the bind callback is a member of the downloader and lives exactly as
    // long as it.
    return 0;
}

ULONG CWinDownloader::CBindCallback::Release()
{
    return 0;
}

HRESULT CWinDownloader::CBindCallback::OnStartBinding(DWORD, IBinding*)
{
    return E_NOTIMPL;
}

HRESULT CWinDownloader::CBindCallback::GetPriority(LONG*)
{
    return E_NOTIMPL;
}

HRESULT CWinDownloader::CBindCallback::OnLowResource(DWORD)
{
    return E_NOTIMPL;
}

HRESULT CWinDownloader::CBindCallback::OnProgress(ULONG progress, ULONG progressMax, ULONG, LPCWSTR)
{
    // E_ABORT from a progress call makes URLDownloadToFileW give up the transfer, which is how the
    // destructor's Abort cuts a running download short.
    if (abort_) return E_ABORT;
    // No total known, no fraction to report.
    if (progressMax == 0) return S_OK;
    // The download service cannot carry an exception; a lost progress
    // report is harmless.
    try {
        // For example, 512 of 2048 bytes gives 0.25.
        const double fraction = static_cast<double>(progress) / static_cast<double>(progressMax);
        if (callback_) callback_(DL_CODE_PROGRESS, fraction, L"");
    } catch (...) {
    }
    return S_OK;
}

HRESULT CWinDownloader::CBindCallback::OnStopBinding(HRESULT, LPCWSTR)
{
    return E_NOTIMPL;
}

HRESULT CWinDownloader::CBindCallback::GetBindInfo(DWORD*, BINDINFO* info)
{
    if (info) info->dwCodePage = CP_UTF8;
    return E_NOTIMPL;
}

HRESULT CWinDownloader::CBindCallback::OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*)
{
    return E_NOTIMPL;
}

HRESULT CWinDownloader::CBindCallback::OnObjectAvailable(REFIID, IUnknown*)
{
    return E_NOTIMPL;
}

CWinDownloader::CWinDownloader(DownloadEventCallback callback, std::wstring url, std::wstring path)
    : callback_(std::move(callback)), path_(std::move(path)), url_(std::move(url)), worker_(L"ABDEF", [this] { Run(); })
{
}

CWinDownloader::~CWinDownloader()
{
    // stop_ is set first so that Send reports nothing more and the pause in Run can end early. The
    // binding is aborted before the worker is closed, so Close does not wait out a whole download.
    stop_.Set();
    bindCallback_.Abort();
    worker_.Close();
}

void CWinDownloader::Start()
{
    worker_.Start();
}

void CWinDownloader::Send(int code, double value, const wchar_t* text)
{
    stop_.Send(callback_, code, value, text);
}

void CWinDownloader::Run()
{
    // Given here, on the only thread that reads it. Progress goes through
    // Send too: none once the downloader is being destroyed.
    bindCallback_.SetCallback([this](int code, double value, const wchar_t* text) { Send(code, value, text); });
    Utils::ComApartment apartment;
    Send(DL_CODE_START, 1.0, L"");
    if (path_.empty()) {
        // Nothing could be written anywhere: the run ends here.
        Send(DL_CODE_FAIL, 1.0, L"");
        return;
    }

    const std::wstring source = url_.compare(0, 8, L"file:///") == 0 ? url_ : Utils::UrlEncode(url_);
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        const HRESULT result = ::URLDownloadToFileW(nullptr, source.c_str(), path_.c_str(), 0, &bindCallback_);
        if (result == S_OK) {
            Finish();
            return;
        }
        TRACE(L"attempt %d: 0x%08lx\r\n", attempt, static_cast<unsigned long>(result));
        // The pause also follows the last attempt, so FAIL is sent only after it. A false result
        // ends the run with no failure event.
        if (!stop_.Pause(kPauseMs)) return;
        // The failure value carries the last HRESULT, converted to a double.
        if (attempt == kAttempts) Send(DL_CODE_FAIL, static_cast<double>(result), kName);
    }
}

void CWinDownloader::Finish()
{
    if (PackageSignature::Accepts(path_, RequiredPublisher())) {
        Send(DL_CODE_SUCCESS, 0.0, kName);
        return;
    }
    // Like the libcurl downloaders' digest mismatch: one retry in the
    // object's life, then failure.
    Send(DL_CODE_REPORT, 0.0, L"URLDownloadToFile文件签名校验失败");
    // retried_ is never reset, so a second signature failure in the object's life always ends in
    // failure.
    if (retried_) {
        Send(DL_CODE_FAIL, 0.0, kName);
    } else {
        retried_ = true;
        Send(DL_CODE_RETRY, 0.0, kName);
    }
}
