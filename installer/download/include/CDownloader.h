#pragma once

#include "DownloadEventCallback.h"

#include <string>

// Events of a download run: START, zero or more PROGRESS, then exactly one of
// SUCCESS, FAIL or RETRY, possibly preceded by one REPORT.
constexpr int DL_CODE_START = 1001;     // 1.0, ""
constexpr int DL_CODE_PROGRESS = 1002;  // fraction done, ""
constexpr int DL_CODE_SUCCESS = 1003;   // 0.0, downloader name
constexpr int DL_CODE_FAIL = 1004;      // failing code, downloader name or ""
constexpr int DL_CODE_RETRY = 1005;     // failing code or 0.0, downloader name
constexpr int DL_CODE_REPORT = 1006;    // 0.0, what went wrong

// Downloader name sent by the libcurl downloaders with their final events.
constexpr const wchar_t* DL_TEXT_LIBCURL = L"LibCurl";
// Their FAIL text instead when a proxy refused the user's credentials (407),
// so that the failure report does not read as a network failure.
constexpr const wchar_t* DL_TEXT_PROXY_AUTH = L"LibCurl: proxy authentication required (407)";

// Fetches the package to a file and reports through a DownloadEventCallback.
// Start begins one asynchronous run and returns at once; every event arrives
// on a thread of the downloader. The owner calls Start again on RETRY, from
// inside that event.
//
// With a publisher required, a finished package that its publisher did not
// sign (unsigned, a broken signature, another signer, an untrusted chain) is
// treated like a digest mismatch: REPORT, then the one RETRY, then FAIL; it
// never leads to SUCCESS.
class CDownloader {
public:
    virtual ~CDownloader() = default;
    virtual void Start() = 0;

    // The subject common name the package's signer must carry; "" accepts any
    // package. Set before the first Start.
    void RequirePublisher(std::wstring publisher) { publisher_ = std::move(publisher); }

    // What the package of the last SUCCESS was found to be: the MD5 it was
    // checked against ("" when its address named none), and whether that
    // digest came from the configuration instead of the address. Read on
    // the thread of that SUCCESS.
    const std::string& CheckedMd5() const { return checkedMd5_; }
    bool CheckedMd5Configured() const { return checkedMd5Configured_; }

protected:
    const std::wstring& RequiredPublisher() const { return publisher_; }
    void SetCheckedMd5(std::string md5, bool configured = false)
    {
        checkedMd5_ = std::move(md5);
        checkedMd5Configured_ = configured;
    }

private:
    std::wstring publisher_;
    std::string checkedMd5_;
    bool checkedMd5Configured_ = false;
};
