#include "CrashFilter.h"

#include "EventReporting.h"
#include "Utils/Trace.h"

#include <windows.h>

namespace {

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* exception)
{
    const DWORD code = exception && exception->ExceptionRecord ? exception->ExceptionRecord->ExceptionCode : 0;
    TRACE(L"unhandled exception 0x%08lx\r\n", static_cast<unsigned long>(code));
    ReportTask(L"崩溃退出", 0.0f, L"", {});
    ReportCrash();
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

void InstallCrashFilter()
{
    ::SetUnhandledExceptionFilter(&CrashFilter);
}
