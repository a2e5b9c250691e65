/*
 * Walks a snapshot of running processes and gives each one's id, parent id and executable name to
 * a predicate, stopping at the first one it accepts.
 */
#include "Utils/Process.h"

#include "Utils/UniqueHandle.h"

#include <tlhelp32.h>

namespace Utils {

bool FindProcess(const std::function<bool(const ProcessEntry&)>& match)
{
    UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry)) {
        if (match({entry.th32ProcessID, entry.th32ParentProcessID, entry.szExeFile})) return true;
    }
    return false;
}

bool IsProcessRunning(const std::wstring& exeName)
{
    // The name is compared without regard to case, and a failed snapshot reads as not running.
    return FindProcess([&](const ProcessEntry& process) { return ::lstrcmpiW(process.exeName, exeName.c_str()) == 0; });
}

} // namespace Utils
