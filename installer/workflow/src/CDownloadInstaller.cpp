#include "CDownloadInstaller.h"

#include "DownloaderSelection.h"
#include "EventReporting.h"
#include "InstallerConfig.h"
#include "LocalPackageDownloader.h"
#include "Utils/FileSystem.h"
#include "Utils/Text.h"
#include "Utils/Process.h"
#include "Utils/SystemInfo.h"
#include "Utils/Trace.h"
#include "WorkflowEventCodes.h"

#include <windows.h>

#include <mutex>

namespace {
std::mutex g_lastDeletedMutex;
std::wstring g_lastDeletedPackage;

DownloadSettings MakeDownloadSettings(const InstallerConfig& config, const std::wstring& cacheFolder)
{
    DownloadSettings settings;
    settings.curlReady = &config.CurlReady;
    settings.cacheFolder = cacheFolder;
    settings.lookupFailed = [](long status) {
        wchar_t detail[64];
        Utils::FormatWide(detail, 64, L"1.获取文件大小的状态码为=%ld；", status);
        ReportTask(L"下载失败原因", 0.0f, detail, {{L"AB", L"IN"}});
    };
    return settings;
}
} // namespace

CDownloadInstaller::CDownloadInstaller(DownloadEventCallback callback, std::wstring url, std::wstring oldUninstaller,
                                       std::wstring installDirectory, bool desktopShortcut,
                                       bool quickLaunchShortcut, bool adminAccount)
    : callback_(std::move(callback)),
      url_(std::move(url)),
      oldUninstaller_(std::move(oldUninstaller)),
      installDirectory_(std::move(installDirectory)),
      desktopShortcut_(desktopShortcut),
      quickLaunchShortcut_(quickLaunchShortcut),
      adminAccount_(adminAccount),
      cache_(InstallerConfig::PackageCacheName())
{
}

CDownloadInstaller::~CDownloadInstaller()
{
    // Each stage may start the next one from its own thread (5003 starts the
    // download, 1003 the install), so the workers go in that order: no
    // handler can then reach a worker that is already gone.
    uninstaller_.reset();
    early_.reset();
    downloader_.reset();
    installer_.reset();
    // The package reports its result before it exits, and a running program
    // cannot be deleted on Windows: once its runner has waited for it, the
    // package goes for certain.
    if (installEnded_) ::DeleteFileW(packagePath_.c_str());
}

bool CDownloadInstaller::Init(std::wstring url, std::wstring oldUninstaller, std::wstring installDirectory,
                              bool desktopShortcut, bool quickLaunchShortcut, bool adminAccount, bool elevated,
                              std::wstring language)
{
    if (running_) {
        TRACE(L"Init refused: an installation run is on\r\n");
        return false;
    }
    url_ = std::move(url);
    oldUninstaller_ = std::move(oldUninstaller);
    installDirectory_ = std::move(installDirectory);
    desktopShortcut_ = desktopShortcut;
    quickLaunchShortcut_ = quickLaunchShortcut;
    adminAccount_ = adminAccount;
    elevated_ = elevated;
    language_ = std::move(language);
    return true;
}

std::wstring CDownloadInstaller::LastDeletedPackage()
{
    std::lock_guard<std::mutex> lock(g_lastDeletedMutex);
    return g_lastDeletedPackage;
}

std::wstring CDownloadInstaller::PackageFileName()
{
    return L"__Package_" + InstallerConfig::Get().ProductName + L".exe";
}

std::wstring CDownloadInstaller::PackagePathFor(const std::wstring& installDirectory)
{
    return installDirectory + L"\\" + PackageFileName();
}

bool CDownloadInstaller::Start()
{
    bool idle = false;
    if (!running_.compare_exchange_strong(idle, true)) {
        TRACE(L"Start refused: an installation run is on\r\n");
        return false;
    }
    const InstallerConfig& config = InstallerConfig::Get();
    packagePath_ = PackagePathFor(installDirectory_);
    TRACE(L"DL_TYPE=%d\r\n", config.DownloadType);

    // Workers made for another folder or address would download and run a
    // package the deletions below never see: make new ones.
    if (packagePath_ != workersPackagePath_ || url_ != workersUrl_) {
        downloader_.reset();
        installer_.reset();
        workersPackagePath_ = packagePath_;
        workersUrl_ = url_;
    }
    if (!downloader_) {
        downloader_ = MakeDownloader(
            [this](int code, double value, const wchar_t* text) { OnDownloadEvent(code, value, text); }, url_,
            DownloadPath());
    }
    if (!installer_) {
        installer_ = std::make_unique<CInstaller>(
            [this](int code, double value, const wchar_t* text) { OnInstallEvent(code, value, text); },
            L"\"" + packagePath_ + L"\"", installDirectory_, desktopShortcut_, quickLaunchShortcut_, adminAccount_);
    }
    installer_->SetInstallDirectory(installDirectory_);
    installer_->SetShortcuts(desktopShortcut_, quickLaunchShortcut_);
    installer_->SetAccountFlags(adminAccount_, elevated_);
    installer_->SetLanguage(language_);

    const std::wstring oldDirectory = UninstallFolder();
    if (!oldDirectory.empty()) {
        const std::wstring tempFolder = Utils::GetTempFolder();
        // GetTempFolder ends in a backslash; an empty folder leaves an empty
        // copy path, which the uninstaller runner reports as missing.
        std::wstring copyPath = tempFolder.empty() ? std::wstring() : tempFolder + kUninstallerCopyName;
        uninstaller_.reset();
        // Without a fresh copy the path is emptied, so that the runner reports
        // the uninstaller as missing instead of running what lies there.
        if (!copyPath.empty() && !CopyUninstaller(oldUninstaller_, copyPath)) copyPath.clear();
        uninstaller_ = std::make_unique<UnInstaller>(
            [this](int code, double value, const wchar_t* text) { OnUninstallEvent(code, value, text); }, copyPath,
            oldDirectory);
        uninstaller_->Run();
        return true;
    }
    BeginDownload();
    return true;
}

std::wstring CDownloadInstaller::UninstallFolder() const
{
    if (oldUninstaller_.empty() || !Utils::FileExists(oldUninstaller_)) return {};
    return oldUninstaller_.substr(0, oldUninstaller_.find_last_of(L"\\/"));
}

std::unique_ptr<CDownloader> CDownloadInstaller::MakeDownloader(DownloadEventCallback callback,
                                                                const std::wstring& url,
                                                                const std::wstring& path) const
{
    const InstallerConfig& config = InstallerConfig::Get();
    LocalPackageDownloader::Source beside{config.ExeFolder, config.PackageFileName,
                                          Utils::ToNarrow(config.PackageMd5, CP_UTF8)};
    const std::wstring& cacheFolder = cache_.Folder();
    auto downloader = std::make_unique<LocalPackageDownloader>(
        std::move(callback), url, path, std::move(beside), MakeDownloadSettings(config, cacheFolder),
        [&config, &url, &path, &cacheFolder](DownloadEventCallback behind) {
            return CreateDownloader(config.DownloadType, std::move(behind), url, path,
                                    MakeDownloadSettings(config, cacheFolder));
        });
    downloader->RequirePublisher(config.PackagePublisher);
    return downloader;
}

std::wstring CDownloadInstaller::DownloadPath()
{
    return cache_.Open() ? cache_.Folder() + L"\\" + PackageFileName() : packagePath_;
}

bool CDownloadInstaller::StartEarlyDownload(std::wstring url)
{
    // Without the protected cache there is no place for the package before
    // the install folder is known.
    if (early_ || running_ || !cache_.Open()) return false;
    const std::wstring address = url;
    early_ = std::make_unique<EarlyDownload>(
        std::move(url), PackageFileName(), [this, address](DownloadEventCallback callback, const std::wstring& path) {
            return MakeDownloader(std::move(callback), address, path);
        });
    if (early_->Start(cache_.Folder() + L"\\")) return true;
    early_.reset();
    return false;
}

uint32_t CDownloadInstaller::EarlyDownloadStartTick() const
{
    return earlyInUse_ && early_ ? early_->StartTick() : 0;
}

void CDownloadInstaller::BeginDownload()
{
    earlyInUse_ = false;
    if (early_ && !earlyTaken_ && early_->Url() == url_) {
        earlyTaken_ = true;
        earlyInUse_ = true;
        if (early_->HandOver([this](int code, double value, const wchar_t* text) {
                OnDownloadEvent(code, value, text, true);
            })) {
            return;
        }
        earlyInUse_ = false;
        TRACE(L"the early download failed: the install downloads the package itself\r\n");
        early_->RemoveFolder();
    }
    downloader_->Start();
}

std::unique_ptr<PackageGate> CDownloadInstaller::TakePackage(const std::wstring& from, const CDownloader& downloader)
{
    if (from != packagePath_ && !::MoveFileExW(from.c_str(), packagePath_.c_str(),
                                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED |
                                                   MOVEFILE_WRITE_THROUGH)) {
        TRACE(L"the package could not be moved to the install folder: %lu\r\n", ::GetLastError());
        ::DeleteFileW(from.c_str());
        OnDownloadEvent(DL_CODE_REPORT, 0.0, L"the downloaded package could not be moved to the install folder");
        OnDownloadEvent(DL_CODE_FAIL, 0.0, L"");
        return nullptr;
    }
    TRACE(L"the package moved to %ls\r\n", packagePath_.c_str());
    // The install folder may be one that others can write: what runs is
    // what is checked here, on the file held from now until the child ends.
    PackageGate::Expectation expectation;
    expectation.md5 = downloader.CheckedMd5();
    expectation.md5Configured = downloader.CheckedMd5Configured();
    expectation.publisher = InstallerConfig::Get().PackagePublisher;
    auto gate = std::make_unique<PackageGate>(packagePath_, expectation);
    if (gate->Accepted()) return gate;
    const PackageGate::Verdict verdict = gate->GetVerdict();
    gate.reset();
    ::DeleteFileW(packagePath_.c_str());
    OnDownloadEvent(DL_CODE_REPORT, 0.0,
                    verdict == PackageGate::Verdict::DigestMismatch      ? L"安装包md5校验失败"
                    : verdict == PackageGate::Verdict::SignatureRejected ? L"安装包签名校验失败"
                                                                         : L"安装包无法读取");
    OnDownloadEvent(DL_CODE_FAIL, 0.0, L"");
    return nullptr;
}

bool CDownloadInstaller::CopyUninstaller(const std::wstring& from, const std::wstring& to)
{
    // The copy runs with administrator rights from a shared folder: a file
    // someone left under its name must never run in its place. The earlier
    // copy goes first and the new one must create the file itself.
    ::SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(to.c_str());
    if (::CopyFileW(from.c_str(), to.c_str(), TRUE)) return true;
    TRACE(L"copying the old uninstaller failed: %lu\r\n", ::GetLastError());
    return false;
}

void CDownloadInstaller::DeletePackages()
{
    std::lock_guard<std::mutex> lock(g_lastDeletedMutex);
    ::DeleteFileW(packagePath_.c_str());
    if (!g_lastDeletedPackage.empty()) ::DeleteFileW(g_lastDeletedPackage.c_str());
    g_lastDeletedPackage = packagePath_;
}

DownloadDiagnosis::Finding CDownloadInstaller::LastFailure() const
{
    std::lock_guard<std::mutex> lock(failureMutex_);
    return lastFailure_;
}

void CDownloadInstaller::Diagnose(double failCode)
{
    DownloadDiagnosis::Facts facts;
    facts.failCode = failCode;
    facts.lastReport = lastReport_;
    facts.packagePath = packagePath_;
    facts.packageUrl = url_;
    const std::wstring& probe = InstallerConfig::Get().ProbeUrl;
    facts.probeUrl = probe.empty() ? DownloadDiagnosis::DefaultProbeUrl(url_) : probe;
    const DownloadDiagnosis::Finding finding = DownloadDiagnosis::Diagnose(facts);
    TRACE(L"the download failed: %ls\r\n", DownloadDiagnosis::Name(finding.cause));
    std::lock_guard<std::mutex> lock(failureMutex_);
    lastFailure_ = finding;
}

void CDownloadInstaller::OnDownloadEvent(int code, double value, const wchar_t* text, bool early)
{
    std::unique_ptr<PackageGate> package;
    if (code == DL_CODE_SUCCESS) {
        package = early ? TakePackage(early_->PackagePath(), *early_->Downloader())
                        : TakePackage(DownloadPath(), *downloader_);
        // Not the package to run: the run has failed instead.
        if (!package) return;
        if (early) early_->RemoveFolder();
    }
    // Events of one run come one after another from the downloader's threads.
    if (code == DL_CODE_START) lastReport_.clear();
    if (code == DL_CODE_REPORT) lastReport_ = text != nullptr ? text : L"";
    if (code == DL_CODE_FAIL) {
        // The run is over; the owner learns why together with the failure.
        Diagnose(value);
        running_ = false;
    }
    callback_(code, value, text);
    switch (code) {
    case DL_CODE_START:
        TRACE(L"DL_CODE_START\r\n");
        Utils::CreateDirectories(installDirectory_);
        break;
    case DL_CODE_PROGRESS:
        TRACE(L"DL_CODE_PROGRESS\r\n");
        break;
    case DL_CODE_SUCCESS:
        TRACE(L"DOWNLOAD_SUCCESS\r\n");
        installer_->RunInstall(std::move(package));
        TRACE(L"DL_CODE_SUCCESS\r\n");
        break;
    case DL_CODE_FAIL:
        TRACE(L"DL_CODE_FAIL\r\n");
        DeletePackages();
        // The finished file goes; the download's data stays in the cache for
        // the next attempt.
        if (cache_.Open()) ::DeleteFileW(DownloadPath().c_str());
        break;
    case DL_CODE_RETRY:
        TRACE(L"DL_CODE_RETRY\r\n");
        if (early) {
            early_->Restart();
        } else {
            downloader_->Start();
        }
        break;
    default:
        break;
    }
}

void CDownloadInstaller::OnUninstallEvent(int code, double value, const wchar_t* text)
{
    // A success reported after a failure ended the run starts nothing.
    const bool on = running_;
    if (code == UNIST_CODE_FAIL || code == UNIST_CODE_ERROR) running_ = false;
    callback_(code, value, text);
    switch (code) {
    case UNIST_CODE_START:
        TRACE(L"UNIST_CODE_START\r\n");
        break;
    case UNIST_CODE_PROGRESS:
        TRACE(L"UNIST_CODE_PROGRESS\r\n");
        break;
    case UNIST_CODE_SUCCESS:
        TRACE(L"UNIST_CODE_SUCCESS\r\n");
        if (installer_ && on) BeginDownload();
        break;
    case UNIST_CODE_FAIL:
        TRACE(L"UNIST_CODE_FAIL\r\n");
        break;
    case UNIST_CODE_ERROR:
        TRACE(L"UNIST_CODE_ERROR\r\n");
        break;
    default:
        break;
    }
}

void CDownloadInstaller::OnInstallEvent(int code, double value, const wchar_t* text)
{
    if (code == IST_CODE_SUCCESS || code == IST_CODE_FAIL) {
        // The package goes before the owner hears the result, which it
        // records: the package has ended by then (CInstaller).
        installEnded_ = true;
        DeletePackages();
        // Installed: the download's data is of no more use.
        if (code == IST_CODE_SUCCESS) cache_.Empty();
        running_ = false;
    }
    callback_(code, value, text);
    switch (code) {
    case IST_CODE_START:
        TRACE(L"IST_CODE_START\r\n");
        break;
    case IST_CODE_SUCCESS:
        TRACE(L"INSTALL_SUCCESS\r\n");
        break;
    case IST_CODE_MESSAGE:
        TRACE(L"IST_CODE_MESSAGE: %ls\r\n", text != nullptr ? text : L"");
        break;
    case IST_CODE_FAIL:
        TRACE(L"IST_CODE_FAIL: %ls\r\n", text != nullptr ? text : L"");
        break;
    default:
        break;
    }
}
