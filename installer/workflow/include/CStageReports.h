#pragma once

#include "EventReporting.h"
#include "Utils/Stopwatch.h"

#include <cstdint>
#include <string>
#include <utility>

// The usage reports the installer makes for workflow events, the same
// whether a window or the silent mode follows the run. Used on the one
// thread that handles the events, in their order.
class CStageReports {
public:
    // "下载器启动", at most once per run.
    void ReportDownloaderStarted();
    // packagePath: the package of the run (the failure diagnosis probes its
    // folder and drive).
    void OnEvent(int code, double value, const std::wstring& text, const std::wstring& packagePath);

    // The diagnosed cause the next download failure report carries.
    void SetDownloadFailureCause(std::wstring cause) { failureCause_ = std::move(cause); }

    // The download started earlier than its START event came (the early
    // download taken over): the time it reports counts from tick.
    void DownloadStartedAt(uint32_t tick) { downloadWatch_.StartAt(tick); }

    // Seconds since the last download start; 0 before one.
    float DownloadSeconds() const { return downloadWatch_.Elapsed(); }

private:
    ReportExtra Extra() const { return {{L"AB", abGroup_}}; }
    void ReportDownloadFailure(double value, const std::wstring& text, const std::wstring& packagePath);
    void ReportProblem(const wchar_t* name, double value, const std::wstring& text);

    std::wstring abGroup_ = L"IN";
    std::wstring failureCause_ = L"network";
    bool downloaderReported_ = false;
    Utils::Stopwatch downloadWatch_;
};
