/*
 * Before any download, looks for the package in the source folder, where the installer lies. If
 * that file's MD5 matches the digest from the resolved URL (or, when the URL does not resolve,
 * from the configuration), it is copied to path_ and success is reported. Otherwise the work goes
 * to behind_, the downloader made by the factory. Run executes on worker_, and every event passes
 * through stop_, so none is sent once stopping starts. started_ marks a START already sent, and
 * decided_ sends later Start calls straight to behind_.
 */
#include "LocalPackageDownloader.h"

#include "CurlEasy.h"
#include "PackageDigest.h"
#include "PackageSignature.h"
#include "Utils/Digest.h"
#include "Utils/FileSystem.h"
#include "Utils/Text.h"
#include "Utils/Trace.h"

#include <windows.h>

// worker_ only runs Run once Start starts it; until then the object just holds its settings and
// behind_.
LocalPackageDownloader::LocalPackageDownloader(DownloadEventCallback callback, std::wstring url, std::wstring path,
                                               Source source, DownloadSettings settings, const Factory& makeDownloader)
    : callback_(std::move(callback)),
      url_(std::move(url)),
      path_(std::move(path)),
      source_(std::move(source)),
      settings_(std::move(settings)),
      worker_(L"ABDEF", [this] { Run(); })
{
    // exchange(false) swallows exactly one START from behind_, and only when a failed local copy
    // already sent one; every later event passes through.
    behind_ = makeDownloader([this](int code, double value, const wchar_t* text) {
        // After a local copy that failed its check the run goes on behind,
        // under the START already sent.
        if (code == DL_CODE_START && started_.exchange(false)) return;
        // The digest behind_ checked becomes this object's own, so callers read the same value
        // whichever path delivered the package.
        if (code == DL_CODE_SUCCESS) SetCheckedMd5(behind_->CheckedMd5(), behind_->CheckedMd5Configured());
        callback_(code, value, text);
    });
}

// Stop comes first so a running Run and any pending Send drop out; behind_ is released only after
// the worker, because Run uses it.
LocalPackageDownloader::~LocalPackageDownloader()
{
    stop_.Set();
    worker_.Close();
    behind_.reset();
}

void LocalPackageDownloader::Start()
{
    // Once the hand-off happened, a new Start restarts behind_ instead of running the local search
    // again.
    if (decided_) {
        behind_->Start();
        return;
    }
    worker_.Start();
}

void LocalPackageDownloader::Send(int code, double value, const wchar_t* text)
{
    // Routed through stop_, which drops the event once stopping began.
    stop_.Send(callback_, code, value, text);
}

void LocalPackageDownloader::StartBehind()
{
    // decided_ is set even when stopping, so a later Start still goes to behind_ and not to the
    // worker.
    decided_ = true;
    if (stop_.IsSet()) return;
    behind_->RequirePublisher(RequiredPublisher());
    behind_->Start();
}

std::wstring LocalPackageDownloader::FileNameOf(const std::string& url)
{
    std::string piece = url.substr(0, url.find_first_of("?#"));
    const size_t slash = piece.find_last_of('/');
    if (slash == std::string::npos) return std::wstring();
    piece.erase(0, slash + 1);
    if (piece.empty() || piece == "." || piece == ".." ||
        piece.find_first_of("\\:*?\"<>|%") != std::string::npos) {
        return std::wstring();
    }
    return Utils::ToWide(piece, CP_UTF8);
}

// Follows redirects and returns the final URL, but only for a status from 200 to 399; curl not
// being ready, a failed transfer or any other status gives an empty string.
std::string LocalPackageDownloader::Resolve()
{
    if (!settings_.CurlReady()) return std::string();
    EasyHandle handle(curl_easy_init());
    if (!handle) return std::string();
    int code = CurlEasy::SetLookupOptions(handle.get(), CurlEasy::TransferUrl(url_), stop_.Flag(),
                                          settings_.stallSeconds);
    code |= curl_easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 1L);
    if (code == 0) code = curl_easy_perform(handle.get());
    long status = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    if (code != 0 || status < 200 || status > 399) return std::string();
    return CurlEasy::EffectiveUrl(handle.get());
}

bool LocalPackageDownloader::TakeCopy(const std::wstring& file, const std::string& md5)
{
    // The copy is what runs: it is the one checked, so that the user's file
    // changing meanwhile cannot slip through.
    if (!::CopyFileW(file.c_str(), path_.c_str(), FALSE)) {
        TRACE(L"copying the package beside the installer failed: %lu\r\n", ::GetLastError());
        return false;
    }
    // A read-only original must not make the copy undeletable.
    ::SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
    // The copy must pass both the digest and, when a publisher is required, the signature; either
    // failing deletes it.
    if (!SameDigest(Utils::FileMd5Hex(path_), md5)) {
        TRACE(L"the copy of the package beside the installer does not match\r\n");
    } else if (PackageSignature::Accepts(path_, RequiredPublisher())) {
        return true;
    }
    ::DeleteFileW(path_.c_str());
    return false;
}

// Each test that fails hands over to behind_; only a file that exists, has a 32-character digest
// and matches it is used.
void LocalPackageDownloader::Run()
{
    if (source_.folder.empty() || path_.empty()) {
        StartBehind();
        return;
    }
    const std::string realUrl = Resolve();
    std::wstring name = FileNameOf(realUrl);
    std::string md5 = Utils::ExtractUrlMd5(realUrl);
    // Without a resolved URL, the configured file name and digest stand in for those the URL would
    // carry.
    if (realUrl.empty()) {
        name = source_.fileName;
        md5 = source_.md5;
    }
    const std::wstring file = source_.folder + L"\\" + name;
    if (realUrl.empty() && RequiredPublisher().empty() && !md5.empty()) {
        // The configuration file lies beside the installer, where anybody
        // may have put it: its digest alone vouches for nothing.
        TRACE(L"the configured package digest is not used: no publisher is required\r\n");
        StartBehind();
        return;
    }
    // A digest of any length other than 32 is no digest at all here.
    if (name.empty() || md5.size() != 32 || stop_.IsSet() || !Utils::FileExists(file)) {
        StartBehind();
        return;
    }
    if (!SameDigest(Utils::FileMd5Hex(file), md5)) {
        TRACE(L"the package beside the installer is not the one to install, downloading: %ls\r\n", file.c_str());
        StartBehind();
        return;
    }
    TRACE(L"the package beside the installer is used: %ls\r\n", file.c_str());
    // Set before START goes out, so that if the copy then fails, the START behind_ sends is
    // swallowed.
    started_ = true;
    Send(DL_CODE_START, 1.0, L"");
    if (stop_.IsSet()) return;
    if (TakeCopy(file, md5)) {
        // Cleared on success, as behind_ will not run and its START never comes.
        started_ = false;
        // The second argument marks a digest that came from the configuration, not from the URL.
        SetCheckedMd5(md5, realUrl.empty());
        Send(DL_CODE_SUCCESS, 0.0, kName);
        return;
    }
    StartBehind();
}
