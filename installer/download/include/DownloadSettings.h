#pragma once

#include <atomic>
#include <functional>
#include <string>

// What the downloaders take from the program around them, given at
// construction.
struct DownloadSettings {
    // Fewer than 1 byte per second for this many seconds ends a transfer or
    // a lookup as a timeout (libcurl code 28), which the retry budget then
    // handles like any other failure.
    static constexpr long kStallSeconds = 30;

    // Whether the process-wide libcurl initialisation succeeded; none means
    // it did.
    const std::atomic<bool>* curlReady = nullptr;
    // Told the HTTP status (0 when none came) of a size lookup that failed.
    std::function<void(long status)> lookupFailed;
    long stallSeconds = kStallSeconds;
    // The protected folder that keeps the package's download data between
    // attempts and runs, under the package's digest (ResumeData); "" keeps
    // it per downloader object only.
    std::wstring cacheFolder;

    bool CurlReady() const { return !curlReady || *curlReady; }
};
