/*
 * Runs the install without a window. Run reads the install records to pick a folder, then checks
 * for a running product, the folder, its disk space and, if configured, the network; each failure
 * goes straight to Finish with an exit code. It then starts a CDownloadInstaller whose callback
 * pushes events from worker threads into a CStageEventQueue. This thread pops those events in
 * order and feeds each one to the reports, the install run and Handle, until Handle returns an
 * exit code of zero or more. failure_ is filled by ProductEnded and Handle, and Run passes it to
 * Finish.
 */
#include "CSilentInstall.h"

#include "CDownloadInstaller.h"
#include "CDownloader.h"
#include "CInstallRecords.h"
#include "CInstallRun.h"
#include "CStageEventQueue.h"
#include "CStageReports.h"
#include "InstallFolderCheck.h"
#include "InstallerConfig.h"
#include "RunningProduct.h"
#include "Utils/ComApartment.h"
#include "Utils/Network.h"
#include "Utils/Text.h"
#include "Utils/Trace.h"
#include "WorkflowEventCodes.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Bytes the downloaders have written so far: the package and its working
// and part files in the install folder.
unsigned long long PackageBytes(const std::wstring& folder)
{
    // The trailing "*" matches the package's own name and any longer name that begins with it.
    const std::wstring pattern = CDownloadInstaller::PackagePathFor(folder) + L"*";
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    unsigned long long bytes = 0;
    do {
        // The size comes in two 32-bit halves: high 1 with low 0 gives 4294967296 bytes.
        bytes += (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return bytes;
}

// A folder named on the command line is relative to the current folder, as
// the person who typed it means it; the records keep full paths.
std::wstring FullPath(const std::wstring& path)
{
    wchar_t full[MAX_PATH];
    const DWORD length = ::GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    // If the full path would not fit, GetFullPathNameW returns MAX_PATH or more, and the path is
    // kept as typed.
    return length > 0 && length < MAX_PATH ? std::wstring(full, length) : path;
}

std::wstring Format(const wchar_t* format, ...)
{
    wchar_t buffer[2048];
    va_list args;
    va_start(args, format);
    // The count 2047 leaves the last slot free. A truncated result has no terminator, so one is
    // written at index 2047 and longer messages are cut to 2047 characters.
    _vsnwprintf(buffer, 2047, format, args);
    va_end(args);
    buffer[2047] = L'\0';
    return buffer;
}

} // namespace

int CSilentInstall::Run()
{
    const InstallerConfig& config = InstallerConfig::Get();
    // COM for the network check and the shell, for as long as the run lasts.
    const Utils::ComApartment com;

    CInstallRecords records;
    records.ReadInstallRecords();
    // Also finds the account flags the package is given.
    const std::wstring proposed = records.DefaultInstallFolder();
    std::wstring folder = records.Installed() ? records.ExistingFolder() : proposed;
    if (switches_.HasInstallFolder()) {
        // A relative folder is the current folder's, as on any command line;
        // a full one is checked as typed, before the system would drop
        // trailing dots or turn device names into devices.
        const std::wstring typed = InstallFolderCheck::Clean(switches_.InstallFolder());
        // A folder that cleans to nothing does not fall back to the default: folder is left empty
        // for InstallFolderCheck::Check to judge.
        if (!typed.empty()) {
            folder = records.CustomInstallFolder(InstallFolderCheck::IsAbsolute(typed) ? typed : FullPath(typed));
        } else {
            folder.clear();
        }
    }
    TRACE(L"install folder %ls (%ls)\r\n", folder.c_str(),
          records.Installed() ? L"an installation was found" : L"no installation was found");

    // A running product ends the run before the folder is checked or created.
    if (CInstallRun::RunningProgram(config.InsNew) != CInstallRun::Running::None) {
        return Finish(kProductRunning, CInstallRun::kProductRunningText);
    }
    const InstallFolderCheck::Problem problem = InstallFolderCheck::Check(folder);
    if (problem != InstallFolderCheck::Problem::None) {
        return Finish(kInstallFailed, InstallFolderCheck::Message(problem) + L": " + folder);
    }
    switch (CInstallRun::PrepareFolder(folder)) {
    case CInstallRun::Obstacle::InvalidFolder:
        return Finish(kInstallFailed, Format(L"无效路径: the install folder %ls cannot be created (system error %lu)",
                                             folder.c_str(), ::GetLastError()));
    case CInstallRun::Obstacle::LowDiskSpace:
        return Finish(kInstallFailed, L"磁盘空间不足，请至少保留1GB可用空间后再安装: " + folder);
    default:
        break;
    }
    // When the records keep the old version for this folder, the controller gets an empty
    // uninstaller instead.
    const std::wstring oldUninstaller = records.KeepsOldVersion(folder) ? std::wstring() : records.OldUninstaller();
    if (config.IsCheckNet) {
        const int network = Utils::CheckNetwork();
        TRACE(L"network check 0x%x\r\n", network);
        // Any result at or above kNetworkPoor stops the run before anything is downloaded.
        if (network >= Utils::kNetworkPoor) return Finish(kDownloadFailed, L"当前网络环境较差，请在网络通畅时进行安装");
    }

    CInstallRun run(records, config.LanguageIndex);
    // An update keeps the language the installation uses, as the window's does.
    const int earlierLanguage = records.ExistingLanguageIndex();
    // A negative index keeps the configured language.
    if (earlierLanguage >= 0) run.SetLanguageIndex(earlierLanguage);
    CStageReports reports;
    CStageEventQueue queue;
    const std::wstring packagePath = CDownloadInstaller::PackagePathFor(folder);
    // -1 means the run goes on; any value of zero or more ends the loop below.
    int exitCode = -1;
    {
        // The callback runs on the workers' threads; it only queues the event for this thread.
        CDownloadInstaller controller([&queue](int code, double value, const wchar_t* text) {
            queue.Push(code, value, text);
        }, L"", L"", L"", true, true, true);
        controller.Init(config.DownloadUrl, oldUninstaller, folder, true, true, records.AdminAccount(),
                        records.Elevated(), L"");
        run.Begin(folder);
        // Start runs only once the old installation's product has ended. Otherwise exitCode is
        // kProductRunning, so the loop never runs and no worker starts.
        if (ProductEnded(controller.UninstallFolder())) {
            controller.Start();
        } else {
            exitCode = kProductRunning;
        }
        while (exitCode < 0) {
            // Pop blocks until a worker pushes, so the loop ends only when Handle maps an event to
            // an exit code.
            const StageEvent event = queue.Pop();
            // The failure's cause is fetched before the reports and Handle use it for this same
            // event.
            if (event.code == DL_CODE_FAIL) {
                downloadFailure_ = controller.LastFailure();
                reports.SetDownloadFailureCause(DownloadDiagnosis::Name(downloadFailure_.cause));
            }
            reports.OnEvent(event.code, event.value, event.text, packagePath);
            run.OnEvent(event.code, event.value, event.text);
            exitCode = Handle(event, folder);
        }
        // Leaving the scope stops the workers and waits for them.
    }
    if (exitCode != kInstalled) return Finish(exitCode, failure_);
    if (switches_.StartProduct()) run.RunProduct(nullptr);
    return Finish(kInstalled, L"installed into " + run.InstallFolder());
}

bool CSilentInstall::ProductEnded(const std::wstring& oldFolder)
{
    // An empty folder means there is no old installation to wait for.
    if (oldFolder.empty()) return true;
    const RunningProduct product(oldFolder);
    if (!product.Runs()) return true;
    TRACE(L"waiting for %ls to end\r\n", product.Program().c_str());
    if (!switches_.Events()) console_.Progress(L"Waiting for Melvane to end");
    const DWORD limit = RunningProduct::ExitLimit();
    if (product.WaitForExit(limit)) return true;
    // The limit is in milliseconds: a limit of 30000 prints 30 s.
    failure_ = Format(L"%ls: %ls did not end within %lu s", CInstallRun::kProductRunningText,
                      product.Program().c_str(), limit / 1000);
    return false;
}

int CSilentInstall::Handle(const StageEvent& event, const std::wstring& folder)
{
    // With -events the raw line goes to the console, and ShowProgress then stays silent.
    const std::string line = event.Line();
    TRACE(L"event %ls\r\n", Utils::ToWide(line, Utils::kUtf8CodePage).c_str());
    if (switches_.Events()) console_.OutUtf8(line);
    ShowProgress(event, folder);

    switch (event.code) {
    case IST_CODE_SUCCESS:
        return kInstalled;
    case IST_CODE_FAIL:
        // An empty event text gets a fixed message instead.
        failure_ = L"the installation failed: " + (event.text.empty() ? std::wstring(L"安装失败") : event.text);
        return kInstallFailed;
    case DL_CODE_FAIL:
        failure_ = Format(L"%ls: the download from %ls failed with code %.0f (%ls; %ls)",
                          DownloadDiagnosis::Message(downloadFailure_).c_str(), InstallerConfig::Get().DownloadUrl.c_str(),
                          event.value, event.text.c_str(), DownloadDiagnosis::Name(downloadFailure_.cause));
        return kDownloadFailed;
    case UNIST_CODE_FAIL:
    case UNIST_CODE_ERROR:
        failure_ = Format(L"the old version's uninstall failed with code %.0f (%ls)", event.value, event.text.c_str());
        return kUninstallFailed;
    // Every other code returns -1, so the run goes on.
    default:
        return -1;
    }
}

void CSilentInstall::ShowProgress(const StageEvent& event, const std::wstring& folder)
{
    // Progress is shown only when the output is a console and -events is absent.
    if (!console_.OutputIsConsole() || switches_.Events()) return;
    switch (event.code) {
    case DL_CODE_START:
        lastBytes_ = PackageBytes(folder);
        lastTick_ = ::GetTickCount();
        bytesPerSecond_ = 0.0;
        console_.Progress(L"Downloading");
        break;
    case DL_CODE_PROGRESS: {
        const unsigned long long bytes = PackageBytes(folder);
        const DWORD tick = ::GetTickCount();
        // Unsigned subtraction survives the tick counter's wrap: from 4294967000 to 200 it gives
        // 496. The rate changes at most every 500 ms. For example, 5242880 more bytes over 1000 ms
        // gives 5242880 B/s, printed as 5.0 MB/s; no growth gives 0.
        if (tick - lastTick_ >= 500) {
            bytesPerSecond_ = bytes > lastBytes_ ? (bytes - lastBytes_) * 1000.0 / (tick - lastTick_) : 0.0;
            lastBytes_ = bytes;
            lastTick_ = tick;
        }
        // A value of 0.427 prints 42%, because the cast truncates.
        console_.Progress(Format(L"Downloading %3d%%  %.1f MB/s", static_cast<int>(event.value * 100.0),
                                 bytesPerSecond_ / 1048576.0));
        break;
    }
    case IST_CODE_START:
        console_.Progress(L"Installing");
        break;
    case IST_CODE_PROGRESS:
        console_.Progress(Format(L"Installing %3d%%", static_cast<int>(event.value * 100.0)));
        break;
    case UNIST_CODE_PROGRESS:
        console_.Progress(L"Removing the old version");
        break;
    default:
        break;
    }
}

int CSilentInstall::Finish(int exitCode, const std::wstring& message)
{
    // One line, whatever line breaks the message has for a dialog.
    std::wstring oneLine;
    // Every CR and LF is dropped: "a\r\nb" becomes "ab".
    for (wchar_t c : message) {
        if (c != L'\r' && c != L'\n') oneLine += c;
    }
    const std::wstring result = Format(L"Melvane_Setup: %ls (exit code %d)", oneLine.c_str(), exitCode);
    TRACE(L"%ls\r\n", result.c_str());
    console_.Out(result);
    return exitCode;
}
