#pragma once

#include "CConsole.h"
#include "CInstallerSwitches.h"
#include "DownloadDiagnosis.h"
#include "StageEvent.h"

#include <windows.h>

#include <string>

// The installer without a window: the quick install's pipeline (an
// installation found is updated in its folder, otherwise the default folder
// is used; -instdir chooses another), the same records and usage reports as
// the window makes, progress on the console, and an exit code for scripts.
class CSilentInstall {
public:
    enum ExitCode {
        kInstalled = 0,
        kDownloadFailed = 1,
        kInstallFailed = 2,     // the package failed, or the folder cannot take it
        kUninstallFailed = 3,   // the old version's uninstall failed
        kProductRunning = 4,    // the product or an uninstaller copy runs
        kBadCommandLine = 5,
    };

    CSilentInstall(const CInstallerSwitches& switches, CConsole& console) : switches_(switches), console_(console) {}

    int Run();

private:
    // Before an update removes the old version from oldFolder: true once
    // that installation's product has ended (at once when it does not run),
    // false when it still runs after the limit.
    bool ProductEnded(const std::wstring& oldFolder);
    // The exit code once event ends the run; -1 while it goes on.
    int Handle(const StageEvent& event, const std::wstring& folder);
    void ShowProgress(const StageEvent& event, const std::wstring& folder);
    int Finish(int exitCode, const std::wstring& message);

    const CInstallerSwitches& switches_;
    CConsole& console_;
    std::wstring failure_;
    DownloadDiagnosis::Finding downloadFailure_;
    unsigned long long lastBytes_ = 0;
    DWORD lastTick_ = 0;
    double bytesPerSecond_ = 0.0;
};
