// The installer's process entry: hardening, crash reports, libcurl, the
// single-instance rule, analytics, the configuration's command line, then
// the silent mode or the window, and the shutdown in the reverse order.
#include "CConsole.h"
#include "CDeferredStartup.h"
#include "CInstallerSwitches.h"
#include "CSilentInstall.h"
#include "CrashFilter.h"
#include "EventReporting.h"
#include "InstallerConfig.h"
#include "InstallerResourceIds.h"
#include "PreloadSystemDlls.h"
#include "WindowMode.h"

#include "SkinUI/ResourceSettings.h"
#include "SkinUI/WndShadow.h"
#include "Utils/SingleInstance.h"
#include "Utils/Text.h"
#include "Utils/TraceFile.h"
#include "Utils/Trace.h"

#include <curl/curl.h>

#include <windows.h>

#include <memory>

namespace {

constexpr const wchar_t* kInstanceName = L"Installer_Melvane";

// %TEMP%\Melvane_Setup_<date>_<time>.log
std::wstring DefaultLogPath()
{
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) return {};
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    wchar_t name[64];
    Utils::FormatWide(name, 64, L"Melvane_Setup_%04u%02u%02u_%02u%02u%02u.log", now.wYear, now.wMonth, now.wDay,
                      now.wHour, now.wMinute, now.wSecond);
    return std::wstring(temp) + name;
}

// -log in both modes; without it the silent mode logs into the temporary
// folder. A path that cannot be written is reported once and the run goes on
// (in silent mode with the default log instead).
void OpenLog(const CInstallerSwitches& switches, CConsole* console, Utils::TraceFile& log)
{
    const std::wstring& requested = switches.LogPath();
    if (!requested.empty() && log.Open(requested)) return;
    if (!requested.empty()) {
        wchar_t message[1024];
        Utils::FormatWide(message, 1024, L"Melvane_Setup: the log file %ls cannot be written (system error %lu)",
                          requested.c_str(), static_cast<unsigned long>(log.Error()));
        if (console) {
            console->Error(message);
        } else {
            TRACE(L"%ls\r\n", message);
        }
    }
    if (console) {
        const std::wstring fallback = DefaultLogPath();
        if (!fallback.empty() && log.Open(fallback) && !requested.empty()) {
            console->Error(L"Melvane_Setup: logging to " + fallback + L" instead");
        }
    }
}

void TraceConfiguration(const InstallerConfig& config)
{
    TRACE(L"DownloadUrl=%ls DownloadType=%d DownloadScale=%g IsCheckNet=%d IsEnableAnalytics=%d InsNew=%d "
          L"InstCmd=%ls language=%d PackagePublisher=%ls\r\n",
          config.DownloadUrl.c_str(), config.DownloadType, config.DownloadScale, config.IsCheckNet ? 1 : 0,
          config.IsEnableAnalytics ? 1 : 0, config.InsNew ? 1 : 0, config.InstCmd.c_str(), config.LanguageIndex,
          config.PackagePublisher.c_str());
}

void PrepareToolkit(HINSTANCE instance)
{
    SkinUI::CResourceSettings::SetInstance(instance);
    SkinUI::CResourceSettings::SetUse7z(true);
    if (!SkinUI::CResourceSettings::SetArchiveResource(MAKEINTRESOURCEW(IDR_MELVANE_SKIN_ARCHIVE))) {
        TRACE(L"no skin archive in the program's resources\r\n");
    }
    SkinUI::CWndShadow::Initialize(instance);
}

// The installer that runs already comes to the front, with its dialog if
// one is open. Without a window it installs silently (or is ending): the
// person who started this one is told to wait for it.
void ShowRunningInstaller()
{
    const HWND running = ::FindWindowW(L"MainWnd", L"Melvane");
    if (!running) {
        ::MessageBoxW(nullptr, L"另一个安装程序正在运行，请等待它完成后再试", L"温馨提示", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (::IsIconic(running)) ::ShowWindow(running, SW_RESTORE);
    ::SetForegroundWindow(::GetLastActivePopup(running));
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    const bool searchRestricted = RestrictDllSearch();
    if (!searchRestricted) LoadSystemDlls();
    // An empty card reader or disc drive named as the install folder fails
    // its check instead of the system asking for a disk.
    ::SetErrorMode(::SetErrorMode(0) | SEM_FAILCRITICALERRORS);
    InstallCrashFilter();
    InstallerConfig& config = InstallerConfig::Get();
    const CInstallerSwitches switches(::GetCommandLineW());
    // Without a window there is no first frame to wait for: silent mode
    // sets libcurl up here, in start-up's order, before analytics starts.
    CDeferredStartup deferred(searchRestricted);
    if (switches.Silent()) deferred.Run();
    // A second instance ends at once; started by a person, it shows the
    // running one first.
    Utils::SingleInstance single(kInstanceName);
    if (!single.Acquire()) {
        if (!switches.Silent()) ShowRunningInstaller();
        return -1;
    }

    std::unique_ptr<CConsole> console;
    if (switches.Silent()) console = std::make_unique<CConsole>();
    Utils::TraceFile log;
    OpenLog(switches, console.get(), log);
    TRACE(L"Melvane_Setup %ls\r\n", config.ProductVersion.c_str());
    TRACE(L"command line: %ls\r\n", ::GetCommandLineW());

    int exitCode = CSilentInstall::kBadCommandLine;
    if (switches.Silent() && !switches.Problems().empty()) {
        // In silent mode nothing a script asked for may be ignored.
        for (const std::wstring& problem : switches.Problems()) {
            TRACE(L"%ls\r\n", problem.c_str());
            console->Error(L"Melvane_Setup: " + problem);
        }
        console->Error(CInstallerSwitches::kUsage);
    } else {
        if (config.IsEnableAnalytics) StartAnalytics();
        config.ApplyCommandLine();
        TraceConfiguration(config);
        if (switches.Silent()) {
            exitCode = CSilentInstall(switches, *console).Run();
        } else {
            for (const std::wstring& problem : switches.Problems()) TRACE(L"ignored: %ls\r\n", problem.c_str());
            PrepareToolkit(instance);
            exitCode = RunWindowMode(instance, [&deferred] { deferred.Start(); });
        }
        if (config.IsEnableAnalytics) StopAnalytics();
    }
    deferred.Finish();
    curl_global_cleanup();
    TRACE(L"exit code %d\r\n", exitCode);
    log.Close();
    single.Release();
    return exitCode;
}
