// Starts like the shipped programs, then calls into two delay-loaded system
// libraries and prints, one line each, where they were loaded from.
#include "PreloadSystemDlls.h"
#include "Utils/Accounts.h"
#include "Utils/Text.h"

#include <windows.h>

#include <cstdio>
#include <string>

int wmain()
{
    PreloadSystemDlls();
    std::wstring user;
    Utils::ConsoleUserName(user);
    Utils::IsAdminAccount(user);
    for (const wchar_t* name : {L"wtsapi32.dll", L"netapi32.dll"}) {
        wchar_t path[MAX_PATH] = {};
        const HMODULE module = ::GetModuleHandleW(name);
        if (module) ::GetModuleFileNameW(module, path, MAX_PATH);
        std::printf("%s\n", Utils::ToNarrow(path, CP_UTF8).c_str());
    }
    return 0;
}
