#include "CrashFilter.h"

#include "EventReporting.h"
#include "Utils/Trace.h"

#include <windows.h>

namespace {

// Room for the flush tries of the crash report and of the final post (six
// of at most 3 s each against a collector that does not answer), then the
// staging of the records.
constexpr unsigned long kReportWaitMs = 20000;

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* exception)
{
    const DWORD code = exception && exception->ExceptionRecord ? exception->ExceptionRecord->ExceptionCode : 0;
    TRACE(L"unhandled exception 0x%08lx\r\n", static_cast<unsigned long>(code));
    ReportTask(L"崩溃退出", 0.0f, L"", {});
    ReportCrash();
    // The crash report's flush may run on a thread of its own, which the
    // process's end would cut short: the reports leave before the system
    // ends the process.
    StopAnalyticsWithin(kReportWaitMs);
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

void InstallCrashFilter()
{
    ::SetUnhandledExceptionFilter(&CrashFilter);
}
