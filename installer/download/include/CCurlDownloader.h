#pragma once

#include "CDownloader.h"
#include "CurlClient.h"
#include "DownloadSettings.h"
#include "RetryPolicy.h"
#include "RunWorker.h"
#include "StopSignal.h"

#include <string>

// Downloads the package in one resumable stream, retrying failed attempts
// within a budget (kRetry), then checks the file against the url-md5 of its
// effective address and its signature against the required publisher. One
// rejected package in the object's life is answered with RETRY, a second
// with FAIL.
class CCurlDownloader : public CDownloader {
public:
    // At most 6 attempts when every failure costs 2, 12 when every one is an
    // interrupted transfer.
    static constexpr RetryPolicy kRetry{12, 500};

    CCurlDownloader(DownloadEventCallback callback, std::wstring url, std::wstring path,
                    DownloadSettings settings = {});
    // Aborts a run under way and waits for its thread; no event follows.
    ~CCurlDownloader() override;

    // Called from the worker itself (the owner's RETRY handling), Start does
    // not wait for its own thread: the worker begins the new run, with
    // DL_CODE_START, as soon as the current one has returned.
    void Start() override;

    CurlClient& Client() { return client_; }

private:
    static void OnProgress(void* owner, double bytesPerSecond, double unused, double percent);
    void dlThreadFun();
    // REPORT with report, then RETRY the first time and FAIL afterwards.
    void Reject(const wchar_t* report);
    void Send(int code, double value, const wchar_t* text);

    DownloadEventCallback callback_;
    std::wstring path_;
    std::wstring url_;
    CurlClient client_;
    bool retried_ = false;
    StopSignal stop_;
    RunWorker worker_;
};
