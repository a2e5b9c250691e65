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

// Delay-loaded libraries come from the system folder by full path, and their
// own dependencies are searched from there, whether or not the system could
// restrict the search order.
FARPROC WINAPI LoadFromSystemFolder(unsigned notification, PDelayLoadInfo info)
{
    if (notification != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
    const std::wstring folder = SystemFolder();
    if (folder.empty()) return nullptr;
    std::wstring path = folder + L"\\";
    for (const char* c = info->szDll; *c; ++c) path += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    return reinterpret_cast<FARPROC>(::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

} // namespace

void PreloadSystemDlls()
{
    const std::wstring folder = SystemFolder();
    if (HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll")) {
        g_setDefaultDllDirectories = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
            reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")));
    }
    if (g_setDefaultDllDirectories) g_setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    ::SetDllDirectoryW(L"");
    __pfnDliNotifyHook2 = LoadFromSystemFolder;
    if (folder.empty()) return;
    for (const wchar_t* name : kPreloaded) ::LoadLibraryW((folder + name).c_str());
}
