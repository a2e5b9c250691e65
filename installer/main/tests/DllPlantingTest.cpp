#include "ChildProcess.h"
#include "DlServer.h"
#include "TempFolder.h"
#include "TopWindows.h"
#include "Utils/FileSystem.h"
#include "Utils/SystemInfo.h"
#include "Utils/Text.h"
#include "Utils/UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <cwctype>
#include <initializer_list>
#include <map>
#include <string>

namespace {

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Lower-case module name -> lower-case full path, for every module process
// has loaded.
std::map<std::wstring, std::wstring> LoadedModules(DWORD process)
{
    std::map<std::wstring, std::wstring> modules;
    Utils::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process));
    if (!snapshot || snapshot.Get() == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "no module snapshot: " << ::GetLastError();
        return modules;
    }
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Module32FirstW(snapshot.Get(), &entry); more; more = ::Module32NextW(snapshot.Get(), &entry)) {
        modules[Lower(entry.szModule)] = Lower(entry.szExePath);
    }
    return modules;
}

// Wine's load order for program: the libraries named are taken from files
// found by the search before its own copies, for as long as this lives.
class PreferFiles {
public:
    PreferFiles(const std::wstring& program, std::initializer_list<const wchar_t*> libraries)
        : key_(L"Software\\Wine\\AppDefaults\\" + program + L"\\DllOverrides")
    {
        HKEY overrides = nullptr;
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &overrides,
                              nullptr) != ERROR_SUCCESS) {
            ADD_FAILURE() << "cannot write Wine's load order";
            return;
        }
        const wchar_t order[] = L"native,builtin";
        for (const wchar_t* library : libraries) {
            ::RegSetValueExW(overrides, library, 0, REG_SZ, reinterpret_cast<const BYTE*>(order), sizeof(order));
        }
        ::RegCloseKey(overrides);
    }
    ~PreferFiles() { ::RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str()); }

    PreferFiles(const PreferFiles&) = delete;
    PreferFiles& operator=(const PreferFiles&) = delete;

private:
    std::wstring key_;
};

// Starts program with folder as its current folder, as a person who opened
// it from there would; this test's own current folder is given back.
bool StartIn(const std::wstring& folder, ChildProcess& child, const std::wstring& program, const std::wstring& args)
{
    wchar_t current[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, current);
    ::SetCurrentDirectoryW(folder.c_str());
    const bool started = child.Start(program, args);
    ::SetCurrentDirectoryW(current);
    return started;
}

// Installers run from the Downloads folder, where other downloads may leave
// DLLs named like system libraries. The installer started there, with that
// folder also as its current folder, loads the system's copies only: those
// it preloads (version, dwmapi) and those it delay-loads for the account
// queries that precede the download (wtsapi32, netapi32).
TEST(DllPlanting, TheInstallerLoadsSystemLibrariesFromTheSystemFolder)
{
    TempFolder downloads(L"Downloads");
    TempFolder apps(L"Apps");
    const std::wstring here = TestFolder();
    const std::wstring program = downloads.File(L"Melvane_Setup.exe");
    ASSERT_TRUE(::CopyFileW((here + L"\\Melvane_Setup.exe").c_str(), program.c_str(), FALSE));
    const wchar_t* const planted[] = {L"wtsapi32.dll", L"netapi32.dll", L"version.dll", L"dwmapi.dll"};
    for (const wchar_t* name : planted) {
        ASSERT_TRUE(::CopyFileW((here + L"\\planted.dll").c_str(), downloads.File(name).c_str(), FALSE));
    }

    // The server keeps the package back, so that the installer is still
    // running, past its account queries, when its modules are listed.
    const std::string name = "planting-" + Utils::ToNarrow(Utils::NewGuidString(), CP_UTF8);
    const DlServer::Package package = DlServer::Publish(name, 65536);
    DlServer::Script(package.path, "[]", R"({"silent": 120})");
    const std::wstring ini = downloads.File(L"TavikInstallerConfig.ini");
    ::WritePrivateProfileStringW(L"Install", L"DownloadUrl", DlServer::ProductUrl(name).c_str(), ini.c_str());
    ::WritePrivateProfileStringW(L"Install", L"DownloadType", L"1", ini.c_str());
    ::WritePrivateProfileStringW(L"Install", L"IsCheckNet", L"false", ini.c_str());
    ::WritePrivateProfileStringW(L"Install", L"IsEnableAnalytics", L"false", ini.c_str());

    // Wine prefers its own copy of a system library even when a file of that
    // name lies beside the program; asked to prefer files, it searches like
    // Windows, and a program that loaded these libraries through the usual
    // search would get the planted ones. Wine reads that wish for a program
    // from the registry (a WINEDLLOVERRIDES set here would not reach the
    // child); the key means nothing to Windows. version.dll keeps Wine's
    // order: Wine's own user32 imports it, which Windows' user32 does not,
    // and with files preferred Wine would load the planted one before any
    // code of the installer runs. In Wine's order it maps its own version.dll
    // for user32 but names the module after the planted file it found first;
    // the planted code never runs.
    const PreferFiles preferFiles(L"Melvane_Setup.exe", {L"wtsapi32", L"netapi32", L"dwmapi"});
    ChildProcess installer;
    ASSERT_TRUE(StartIn(downloads.Path(), installer, program, L"-silent -events \"-instdir=" + apps.Path() + L"\""));

    // The first download event comes after the account queries.
    std::string line;
    do {
        line = installer.ReadLine();
    } while (!line.empty() && line.rfind("1001 ", 0) != 0);
    const bool downloading = line.rfind("1001 ", 0) == 0;
    const std::map<std::wstring, std::wstring> modules =
        downloading ? LoadedModules(installer.Id()) : std::map<std::wstring, std::wstring>();
    ::TerminateProcess(installer.Process(), 1);
    installer.Wait();

    for (const wchar_t* name : planted) {
        EXPECT_FALSE(Utils::FileExists(downloads.File(std::wstring(name) + L".loaded")))
            << Utils::ToNarrow(name, CP_UTF8) << " was loaded from the program's folder";
    }
    ASSERT_TRUE(downloading) << "the installer ended before its download began";
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    for (const wchar_t* name : planted) {
        const std::string shown = Utils::ToNarrow(name, CP_UTF8);
        const auto module = modules.find(name);
        ASSERT_NE(module, modules.end()) << shown << " was not loaded";
        if (std::wstring(name) != L"version.dll") {
            EXPECT_EQ(module->second, Lower(system) + L"\\" + name) << shown;
        }
    }
}

// The installer's manifest asks for version 6 of the common controls, which
// the system keeps in its side-by-side store. The window's tooltip loads
// comctl32 on first use: that version, not the system folder's older one and
// not a comctl32.dll planted beside the program. (Under Wine its own shell32
// has loaded comctl32 by then, and a load by full path gets that module
// back; on Windows only a load by name reaches version 6.)
TEST(DllPlanting, TheWindowLoadsTheCommonControlsTheManifestAsksFor)
{
    TempFolder downloads(L"Downloads");
    const std::wstring here = TestFolder();
    const std::wstring program = downloads.File(L"Melvane_Setup.exe");
    ASSERT_TRUE(::CopyFileW((here + L"\\Melvane_Setup.exe").c_str(), program.c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW((here + L"\\planted.dll").c_str(), downloads.File(L"comctl32.dll").c_str(), FALSE));
    const std::wstring ini = downloads.File(L"TavikInstallerConfig.ini");
    ::WritePrivateProfileStringW(L"Install", L"IsEnableAnalytics", L"false", ini.c_str());

    // As above: Wine asked to prefer files searches like Windows.
    const PreferFiles preferFiles(L"Melvane_Setup.exe", {L"comctl32"});
    ChildProcess installer;
    ASSERT_TRUE(StartIn(downloads.Path(), installer, program, L""));

    // The pointer rests on the close button, whose tooltip then shows.
    HWND window = nullptr;
    std::map<std::wstring, std::wstring> modules;
    const DWORD begin = ::GetTickCount();
    while (modules.count(L"comctl32.dll") == 0 && ::GetTickCount() - begin < 60000) {
        ::Sleep(200);
        if (!window) window = FindTopWindow(installer.Id(), L"MainWnd");
        if (!window) continue;
        POINT closeButton{577, 23};
        ::ClientToScreen(window, &closeButton);
        ::SetCursorPos(closeButton.x, closeButton.y);
        ::SetCursorPos(closeButton.x + 1, closeButton.y);
        modules = LoadedModules(installer.Id());
    }
    ::TerminateProcess(installer.Process(), 1);
    installer.Wait();

    ASSERT_TRUE(window) << "no main window";
    const auto comctl32 = modules.find(L"comctl32.dll");
    ASSERT_NE(comctl32, modules.end()) << "comctl32.dll was not loaded";
    // The side-by-side folder is named after the program's architecture.
    const wchar_t* assembly = sizeof(void*) == 8 ? L"\\winsxs\\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6."
                                                 : L"\\winsxs\\x86_microsoft.windows.common-controls_6595b64144ccf1df_6.";
    EXPECT_NE(comctl32->second.find(assembly), std::wstring::npos)
        << Utils::ToNarrow(comctl32->second, CP_UTF8);
    EXPECT_FALSE(Utils::FileExists(downloads.File(L"comctl32.dll.loaded")));
}

// The window does not wait for the preload list: the system DLLs on it are
// loaded after the first frame, when the search is restricted to the system
// folder already, so a planted copy is still never loaded.
TEST(DllPlanting, TheWindowLoadsThePreloadListFromTheSystemFolderAfterItsFirstFrame)
{
    TempFolder downloads(L"Downloads");
    const std::wstring here = TestFolder();
    const std::wstring program = downloads.File(L"Melvane_Setup.exe");
    ASSERT_TRUE(::CopyFileW((here + L"\\Melvane_Setup.exe").c_str(), program.c_str(), FALSE));
    const wchar_t* const planted[] = {L"dwmapi.dll", L"sxs.dll"};
    for (const wchar_t* name : planted) {
        ASSERT_TRUE(::CopyFileW((here + L"\\planted.dll").c_str(), downloads.File(name).c_str(), FALSE));
    }
    const std::wstring ini = downloads.File(L"TavikInstallerConfig.ini");
    ::WritePrivateProfileStringW(L"Install", L"IsEnableAnalytics", L"false", ini.c_str());
    ::WritePrivateProfileStringW(L"Install", L"EarlyDownload", L"false", ini.c_str());

    // As above: Wine asked to prefer files searches like Windows.
    const PreferFiles preferFiles(L"Melvane_Setup.exe", {L"dwmapi", L"sxs"});
    ChildProcess installer;
    ASSERT_TRUE(StartIn(downloads.Path(), installer, program, L""));

    HWND window = nullptr;
    std::map<std::wstring, std::wstring> modules;
    const DWORD begin = ::GetTickCount();
    while ((modules.count(L"dwmapi.dll") == 0 || modules.count(L"sxs.dll") == 0) &&
           ::GetTickCount() - begin < 60000) {
        ::Sleep(200);
        if (!window) window = FindTopWindow(installer.Id(), L"MainWnd");
        if (window) modules = LoadedModules(installer.Id());
    }
    ::TerminateProcess(installer.Process(), 1);
    installer.Wait();

    ASSERT_TRUE(window) << "no main window";
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    for (const wchar_t* name : planted) {
        const std::string shown = Utils::ToNarrow(name, CP_UTF8);
        EXPECT_FALSE(Utils::FileExists(downloads.File(std::wstring(name) + L".loaded")))
            << shown << " was loaded from the program's folder";
        const auto module = modules.find(name);
        ASSERT_NE(module, modules.end()) << shown << " was not loaded";
        EXPECT_EQ(module->second, Lower(system) + L"\\" + name) << shown;
    }
}

} // namespace
