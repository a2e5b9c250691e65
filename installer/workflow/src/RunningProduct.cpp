/*
 * Builds the product's executable path from a folder, checks whether that program runs in the
 * caller's session, asks its visible windows to close, and waits for it to end. Runs scans
 * processes by file name and lets Is confirm each match by session and image path; AskToClose and
 * WaitForExit both rely on that check.
 */
#include "RunningProduct.h"

#include "InstallerConfig.h"
#include "Utils/Process.h"
#include "Utils/SystemInfo.h"
#include "Utils/UniqueHandle.h"

RunningProduct::RunningProduct(const std::wstring& folder)
    : program_(folder + L"\\" + InstallerConfig::Get().ProductName + L".exe")
{
    // The system names a running program by its long path.
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetLongPathNameW(program_.c_str(), path, MAX_PATH);
    // GetLongPathNameW returns 0 on failure and MAX_PATH or more when the buffer is too small; in
    // either case the path as built is kept.
    if (length > 0 && length < MAX_PATH) program_.assign(path, length);
}

bool RunningProduct::Is(DWORD process) const
{
    DWORD session = 0;
    DWORD ours = 0;
    if (!::ProcessIdToSessionId(process, &session) || !::ProcessIdToSessionId(::GetCurrentProcessId(), &ours) ||
        session != ours) {
        return false;
    }
    // Another user's process in this session cannot be opened: not ours either.
    const Utils::UniqueHandle handle(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process));
    wchar_t path[MAX_PATH * 2];
    DWORD length = MAX_PATH * 2;
    return handle && ::QueryFullProcessImageNameW(handle.Get(), 0, path, &length) &&
           ::lstrcmpiW(path, program_.c_str()) == 0;
}

bool RunningProduct::Runs() const
{
    // name points just past the last backslash of program_, and the cheap name comparison runs
    // before Is opens any process.
    const wchar_t* name = program_.c_str() + program_.rfind(L'\\') + 1;
    return Utils::FindProcess(
        [this, name](const Utils::ProcessEntry& process) { return ::lstrcmpiW(process.exeName, name) == 0 && Is(process.id); });
}

BOOL CALLBACK RunningProduct::CloseIfProduct(HWND window, LPARAM self)
{
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (::IsWindowVisible(window) && reinterpret_cast<const RunningProduct*>(self)->Is(process)) {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    // Returning TRUE lets the enumeration go on, so every visible window of the product gets
    // WM_CLOSE.
    return TRUE;
}

void RunningProduct::AskToClose() const
{
    ::EnumWindows(&CloseIfProduct, reinterpret_cast<LPARAM>(this));
}

bool RunningProduct::WaitForExit(DWORD ms) const
{
    const DWORD begin = ::GetTickCount();
    while (Runs()) {
        // DWORD subtraction keeps the elapsed time right even when GetTickCount wraps.
        if (::GetTickCount() - begin >= ms) return false;
        ::Sleep(200);
    }
    return true;
}

DWORD RunningProduct::ExitLimit()
{
    return Utils::EnvironmentMilliseconds(L"MELVANE_PRODUCT_EXIT_LIMIT_MS", 30000);
}
