#pragma once

#include <curl/curl.h>

#include <windows.h>

// How a libcurl downloader retries failed attempts: each failure spends part
// of a budget (an interrupted transfer, which keeps what it received, 1; any
// other failure 2), and attempts are pauseMs apart.
struct RetryPolicy {
    int budget;
    DWORD pauseMs;

    static constexpr int Cost(int result) { return result == CURLE_PARTIAL_FILE ? 1 : 2; }
};
