/*
 * Finds visible top-level windows by class, using EnumWindows with a search struct passed through
 * LPARAM. A callback records the first match and stops the enumeration. FindTopWindow can filter
 * on the owning process and on that process's parent, looked up through the process list.
 * FindProgramWindow matches the folder of the owning program's image path instead.
 */
#include "TopWindows.h"

#include "Utils/Process.h"

#include <string>

namespace {

// found stays nullptr until the callback sees a match. A zero process or parent means any.
struct WindowSearch {
    DWORD process;
    const wchar_t* className;
    DWORD parent;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    // Class names longer than 63 characters are cut, so they cannot match. The parent lookup runs
    // last because it walks the process list.
    if ((search->process == 0 || process == search->process) && ::IsWindowVisible(window) &&
        std::wstring(name) == search->className && (search->parent == 0 || ParentProcess(process) == search->parent)) {
        search->found = window;
        // Returning FALSE ends EnumWindows at the first match.
        return FALSE;
    }
    return TRUE;
}

struct ProgramSearch {
    const wchar_t* className;
    std::wstring folder;
    HWND found;
};

std::wstring ProgramPath(DWORD process)
{
    const HANDLE handle = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (!handle) return {};
    wchar_t path[MAX_PATH * 2] = {};
    DWORD size = MAX_PATH * 2;
    const bool read = ::QueryFullProcessImageNameW(handle, 0, path, &size) != FALSE;
    ::CloseHandle(handle);
    // QueryFullProcessImageNameW sets size to the characters written. A process that cannot be
    // opened gives "", which never matches.
    return read ? std::wstring(path, size) : std::wstring();
}

BOOL CALLBACK MatchProgramWindow(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<ProgramSearch*>(data);
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    if (!::IsWindowVisible(window) || std::wstring(name) != search->className) return TRUE;
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    const std::wstring path = ProgramPath(process);
    const std::wstring& folder = search->folder;
    // The path must continue with a separator right after folder, and the prefix is compared
    // ignoring case. For example, folder C:\App matches C:\app\x.exe but not C:\Apps\x.exe.
    if (path.size() > folder.size() && (path[folder.size()] == L'\\' || path[folder.size()] == L'/') &&
        ::CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                               static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

HWND FindProgramWindow(const wchar_t* className, const std::wstring& folder)
{
    ProgramSearch search{className, folder, nullptr};
    ::EnumWindows(&MatchProgramWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

DWORD ParentProcess(DWORD process)
{
    DWORD parent = 0;
    // The callback returns true only on the entry with that id, which ends the search. parent
    // stays 0 when none is found.
    Utils::FindProcess([&](const Utils::ProcessEntry& entry) {
        if (entry.id != process) return false;
        parent = entry.parentId;
        return true;
    });
    return parent;
}

HWND FindTopWindow(DWORD process, const wchar_t* className, DWORD parent)
{
    WindowSearch search{process, className, parent, nullptr};
    ::EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}
