/*
 * PreloadSystemDlls narrows the DLL search and loads a fixed list of system DLLs by full path.
 * InstallCrashFilter registers a filter that reports a crash to analytics and then lets the
 * system's own handling continue.
 */
#include "ProcessSetup.h"

#include "EventReporting.h"
#include "Utils/Trace.h"

#include <windows.h>

#include <string>

namespace {

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

constexpr const wchar_t* kPreloadedDlls[] = {
    L"\\version.dll", L"\\ws2_32.dll",  L"\\sxs.dll",      L"\\dwmapi.dll",         L"\\msimg32.dll",
    L"\\d3d8.dll",    L"\\ieframe.dll", L"\\ws2help.dll", L"\\WindowsCodecs.dll",
};

// Looked up once; kept for the case that kernel32's handle cannot be had later.
SetDefaultDllDirectoriesFunction g_setDefaultDllDirectories = nullptr;

// Code 0 stands in when there is no exception record. Returning EXCEPTION_CONTINUE_SEARCH lets the
// system still end the process.
LONG WINAPI CrashFilter(EXCEPTION_POINTERS* exception)
{
    const DWORD code = exception && exception->ExceptionRecord ? exception->ExceptionRecord->ExceptionCode : 0;
    TRACE(L"unhandled exception 0x%08lx\r\n", static_cast<unsigned long>(code));
    ReportTask(L"崩溃退出", 0.0f, L"", {});
    ReportCrash();
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

void PreloadSystemDlls()
{
    wchar_t systemFolder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(systemFolder, MAX_PATH);
    // SetDefaultDllDirectories is looked up at run time. When kernel32 does not export it, only
    // SetDllDirectoryW("") applies, which drops the current folder from the search.
    if (HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll")) {
        g_setDefaultDllDirectories = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
            reinterpret_cast<void*>(::GetProcAddress(kernel32, "SetDefaultDllDirectories")));
    }
    if (g_setDefaultDllDirectories) g_setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    ::SetDllDirectoryW(L"");
    // This check comes after the search is narrowed, so a failed lookup still gets the
    // restriction. 0 means failure, and MAX_PATH or more means the folder did not fit.
    if (length == 0 || length >= MAX_PATH) return;
    for (const wchar_t* name : kPreloadedDlls) {
        // Stays loaded for the life of the process.
        ::LoadLibraryW((std::wstring(systemFolder) + name).c_str());
    }
}

void InstallCrashFilter()
{
    ::SetUnhandledExceptionFilter(&CrashFilter);
}
