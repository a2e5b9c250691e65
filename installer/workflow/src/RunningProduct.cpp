#include "RunningProduct.h"

#include "InstallerConfig.h"
#include "Utils/Process.h"
#include "Utils/SystemInfo.h"
#include "Utils/UniqueHandle.h"

namespace {

// Posts WM_CLOSE to window when it is a shown top-level window of one of
// the processes in the list at processes.
BOOL CALLBACK CloseIfOf(HWND window, LPARAM processes)
{
    DWORD id = 0;
    ::GetWindowThreadProcessId(window, &id);
    for (DWORD product : *reinterpret_cast<const std::vector<DWORD>*>(processes)) {
        if (product == id && ::IsWindowVisible(window)) ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    return TRUE;
}

} // namespace

RunningProduct::RunningProduct(const std::wstring& folder)
    : program_(folder + L"\\" + InstallerConfig::Get().ProductName + L".exe")
{
    // The system names a running program by its long path.
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetLongPathNameW(program_.c_str(), path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) program_.assign(path, length);
}

std::vector<DWORD> RunningProduct::Processes() const
{
    const wchar_t* name = program_.c_str() + program_.rfind(L'\\') + 1;
    DWORD session = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    std::vector<DWORD> found;
    Utils::FindProcess([&](const Utils::ProcessEntry& process) {
        DWORD itsSession = 0;
        if (::lstrcmpiW(process.exeName, name) != 0 || !::ProcessIdToSessionId(process.id, &itsSession) ||
            itsSession != session) {
            return false;
        }
        // Another user's process in this session cannot be opened: not ours either.
        Utils::UniqueHandle handle(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process.id));
        wchar_t path[MAX_PATH * 2];
        DWORD length = MAX_PATH * 2;
        if (handle && ::QueryFullProcessImageNameW(handle.Get(), 0, path, &length) &&
            ::lstrcmpiW(path, program_.c_str()) == 0) {
            found.push_back(process.id);
        }
        return false;
    });
    return found;
}

void RunningProduct::AskToClose() const
{
    std::vector<DWORD> processes = Processes();
    ::EnumWindows(&CloseIfOf, reinterpret_cast<LPARAM>(&processes));
}

bool RunningProduct::WaitForExit(DWORD ms) const
{
    const DWORD begin = ::GetTickCount();
    while (Runs()) {
        if (::GetTickCount() - begin >= ms) return false;
        ::Sleep(200);
    }
    return true;
}

DWORD RunningProduct::ExitLimit()
{
    return Utils::EnvironmentMilliseconds(L"MELVANE_PRODUCT_EXIT_LIMIT_MS", 30000);
}
