#include "PreloadSystemDlls.h"

#include <windows.h>
#include <delayimp.h>

#include <string>

namespace {

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

// Looked up at run time: systems without the update that added it still run.
SetDefaultDllDirectoriesFunction g_setDefaultDllDirectories = nullptr;

const wchar_t* const kPreloaded[] = {L"\\version.dll", L"\\ws2_32.dll",  L"\\sxs.dll",
                                     L"\\dwmapi.dll",  L"\\msimg32.dll", L"\\d3d8.dll",
                                     L"\\ieframe.dll", L"\\ws2help.dll", L"\\WindowsCodecs.dll"};

std::wstring SystemFolder()
{
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

// Delay-loaded libraries come from the system folder, and their own
// dependencies are searched from there, whether or not the system could
// restrict the search order. They are asked for by name within the system
// folder, not by full path: only a load by name goes through the program's
// activation context, which redirects comctl32 to the version 6 that the
// manifest asks for. Systems without the search flags (Windows 7 before its
// loader update refuses them as an invalid parameter) get the full path.
FARPROC WINAPI LoadFromSystemFolder(unsigned notification, PDelayLoadInfo info)
{
    if (notification != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
    std::wstring name;
    for (const char* c = info->szDll; *c; ++c) name += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    HMODULE module = ::LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module && ::GetLastError() == ERROR_INVALID_PARAMETER) {
        const std::wstring folder = SystemFolder();
        if (folder.empty()) return nullptr;
        module = ::LoadLibraryExW((folder + L"\\" + name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    return reinterpret_cast<FARPROC>(module);
}

} // namespace

bool RestrictDllSearch()
{
    if (HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll")) {
        g_setDefaultDllDirectories = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
            reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")));
    }
    const bool restricted =
        g_setDefaultDllDirectories && g_setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
    ::SetDllDirectoryW(L"");
    __pfnDliNotifyHook2 = LoadFromSystemFolder;
    return restricted;
}

void LoadSystemDlls()
{
    const std::wstring folder = SystemFolder();
    if (folder.empty()) return;
    for (const wchar_t* name : kPreloaded) ::LoadLibraryW((folder + name).c_str());
}
