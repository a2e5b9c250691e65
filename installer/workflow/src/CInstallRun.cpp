#include "CInstallRun.h"

#include "CDownloadInstaller.h"
#include "InstallFolderCheck.h"
#include "InstallerConfig.h"
#include "Utils/DesktopShell.h"
#include "Utils/FileSystem.h"
#include "Utils/HardDiskManager.h"
#include "Utils/Messages.h"
#include "Utils/Process.h"
#include "Utils/Trace.h"
#include "WorkflowEventCodes.h"

#include <shellapi.h>

namespace {

// Values the package reports in milliseconds; a negative or absurd value
// reads as 0 rather than wrapping around.
DWORD Milliseconds(double value)
{
    if (!(value >= 0.0)) return 0;
    return value >= 4294967295.0 ? 0xFFFFFFFF : static_cast<DWORD>(value);
}

} // namespace

CInstallRun::Running CInstallRun::RunningProgram(bool insNew)
{
    if (insNew) return Running::None;
    if (Utils::IsProcessRunning(CDownloadInstaller::kUninstallerCopyName)) return Running::OldUninstaller;
    if (Utils::IsProcessRunning(InstallerConfig::Get().ProductName + L".exe")) return Running::Product;
    return Running::None;
}

CInstallRun::Obstacle CInstallRun::PrepareFolder(const std::wstring& folder)
{
    if (!Utils::CreateDirectories(folder)) return Obstacle::InvalidFolder;
    // The folder itself, not its drive: a folder may be a volume mounted
    // into the drive, with space of its own.
    Utils::HardDiskManager disk;
    disk.CheckFreeSpace(folder);
    if (static_cast<double>(disk.freeBytesAvailable) / 1073741824.0 < kMinimumFreeGiB) return Obstacle::LowDiskSpace;
    return Obstacle::None;
}

void CInstallRun::Begin(const std::wstring& folder)
{
    installFolder_ = folder;
}

void CInstallRun::OnEvent(int code, double value, const std::wstring& text)
{
    switch (code) {
    case IST_CODE_START:
        records_.WriteProductIni(installFolder_, languageIndex_);
        break;
    case IST_CODE_SUCCESS:
        records_.WriteRegistryRecords(installFolder_, reportedUninstaller_);
        records_.WriteProductIni(installFolder_, languageIndex_);
        break;
    case IST_CODE_INSTALL_PATH: {
        // The records go where the package says only when that folder
        // passes the check the chosen one passed.
        const InstallFolderCheck::Problem problem = InstallFolderCheck::Check(text);
        if (problem == InstallFolderCheck::Problem::None) {
            installFolder_ = text;
        } else {
            TRACE(L"the package's folder is ignored (%ls), the records go to %ls\r\n",
                  InstallFolderCheck::Message(problem).c_str(), installFolder_.c_str());
        }
        break;
    }
    case IST_CODE_START_EXE:
        startExe_ = text;
        break;
    case IST_CODE_UNINSTALL_EP:
        reportedUninstaller_ = text;
        break;
    case IST_CODE_START_URL:
        startUrl_ = text;
        break;
    case IST_CODE_STARTUP_STYLE:
        startupStyle_ = static_cast<StartupStyle>(static_cast<int>(value));
        break;
    case IST_CODE_TOP_SHOW:
        topShowDetention_ = Milliseconds(value);
        break;
    case IST_CODE_FINISH_CLOSE:
        finishCloseDetention_ = Milliseconds(value);
        break;
    default:
        break;
    }
}

void CInstallRun::RunProduct(HWND window) const
{
    // With the signed-in user's rights, not the installer's.
    if (startUrl_.size() > 5) Utils::DesktopShell::Open(startUrl_, L"", SW_SHOWMAXIMIZED);
    if (!Utils::FileExists(startExe_)) return;
    Utils::PumpMessages(window);
    Utils::DesktopShell::Open(startExe_, L"", SW_SHOWNORMAL);
}
