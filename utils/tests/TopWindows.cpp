#include "TopWindows.h"

#include "Utils/Process.h"

#include <string>

namespace {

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
    if ((search->process == 0 || process == search->process) && ::IsWindowVisible(window) &&
        std::wstring(name) == search->className && (search->parent == 0 || ParentProcess(process) == search->parent)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

DWORD ParentProcess(DWORD process)
{
    DWORD parent = 0;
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
