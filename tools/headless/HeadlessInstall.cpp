// Runs the whole install pipeline without a window: configuration as the
// installer reads it (defaults, TavikInstallerConfig.ini beside this program,
// switches), then uninstall, download and install, printing every event as
// one line "code value text" in UTF-8. Analytics starts and stops as in the
// installer, with the stage reports and records the installer makes for
// these events.
//
// Switches besides the installer's own: -instdir=<folder> (default: the
// folder the installer would propose), -dsc=false, -ssc=false,
// -inslang=<tag>. Exit code: 0 after 2003; 1 after 2004, 1004, 5004 or 5005.
#include "CDownloadInstaller.h"
#include "CDownloader.h"
#include "CInstallRecords.h"
#include "CInstallRun.h"
#include "CStageReports.h"
#include "EventReporting.h"
#include "InstallerConfig.h"
#include "PreloadSystemDlls.h"
#include "StageEvent.h"
#include "Utils/CommandLine.h"
#include "Utils/Text.h"
#include "Utils/UniqueHandle.h"
#include "WorkflowEventCodes.h"

#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace {

class Outcome {
public:
    Outcome(CInstallRun& run, std::wstring packagePath)
        : done_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), run_(run), packagePath_(std::move(packagePath))
    {
    }

    void OnEvent(int code, double value, const wchar_t* text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const StageEvent event{code, value, text ? text : L""};
        const std::string line = event.Line() + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        reports_.OnEvent(code, value, event.text, packagePath_);
        run_.OnEvent(code, value, event.text);
        if (code == IST_CODE_SUCCESS) Finish(0);
        if (code == IST_CODE_FAIL || code == DL_CODE_FAIL || code == UNIST_CODE_FAIL || code == UNIST_CODE_ERROR) {
            Finish(1);
        }
    }

    int Wait()
    {
        ::WaitForSingleObject(done_.Get(), INFINITE);
        std::lock_guard<std::mutex> lock(mutex_);
        return exitCode_;
    }

private:
    void Finish(int exitCode)
    {
        exitCode_ = exitCode;
        ::SetEvent(done_.Get());
    }

    std::mutex mutex_;
    Utils::UniqueHandle done_;
    int exitCode_ = 1;
    CStageReports reports_;
    CInstallRun& run_;
    const std::wstring packagePath_;
};

bool Flag(const Utils::CommandLine& switches, const wchar_t* key)
{
    return !switches.HasAssignment(key) || switches.GetString(key) != L"false";
}

int RunPipeline(const InstallerConfig& config)
{
    const Utils::CommandLine switches(::GetCommandLineW());

    CInstallRecords records;
    records.ReadInstallRecords();
    const std::wstring proposed = records.DefaultInstallFolder();
    const std::wstring folder =
        switches.HasAssignment(L"-instdir") ? records.CustomInstallFolder(switches.GetString(L"-instdir")) : proposed;
    const std::wstring oldUninstaller = records.KeepsOldVersion(folder) ? std::wstring() : records.OldUninstaller();
    std::printf("folder %s\n", Utils::ToNarrow(folder, Utils::kUtf8CodePage).c_str());
    std::fflush(stdout);

    CInstallRun run(records, config.LanguageIndex);
    run.Begin(folder);
    Outcome outcome(run, CDownloadInstaller::PackagePathFor(folder));
    CDownloadInstaller controller([&outcome](int code, double value, const wchar_t* text) {
        outcome.OnEvent(code, value, text);
    }, L"", L"", L"", true, true, true);
    controller.Init(config.DownloadUrl, oldUninstaller, folder, Flag(switches, L"-dsc"), Flag(switches, L"-ssc"),
                    records.AdminAccount(), records.Elevated(), switches.GetString(L"-inslang"));
    controller.Start();
    return outcome.Wait();
}

} // namespace

int wmain()
{
    PreloadSystemDlls();
    InstallerConfig& config = InstallerConfig::Get();
    if (config.IsEnableAnalytics) StartAnalytics();
    config.ApplyCommandLine();
    const int exitCode = RunPipeline(config);
    if (config.IsEnableAnalytics) StopAnalytics();
    return exitCode;
}
