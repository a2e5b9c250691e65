#pragma once

#include "CDownloader.h"
#include "CInstaller.h"
#include "DownloadDiagnosis.h"
#include "DownloadEventCallback.h"
#include "EarlyDownload.h"
#include "PackageCache.h"
#include "UnInstaller.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// Drives one installation: an optional silent uninstall of the old version,
// the package download, then the package's silent run. Every event of every
// stage goes unchanged to the owner's callback; the controller's own actions
// are starting the next stage, deleting packages and the download retry.
//
// Start runs on the owner's thread; the handlers run on the workers' threads.
// One run at a time: from Start until the run's last event (an install's
// result, a failed download or uninstall), Init and Start are refused.
class CDownloadInstaller {
public:
    CDownloadInstaller(DownloadEventCallback callback, std::wstring url, std::wstring oldUninstaller,
                       std::wstring installDirectory, bool desktopShortcut, bool quickLaunchShortcut,
                       bool adminAccount);
    ~CDownloadInstaller();

    CDownloadInstaller(const CDownloadInstaller&) = delete;
    CDownloadInstaller& operator=(const CDownloadInstaller&) = delete;

    // Both false, with a trace line, while a run is on.
    bool Init(std::wstring url, std::wstring oldUninstaller, std::wstring installDirectory, bool desktopShortcut,
              bool quickLaunchShortcut, bool adminAccount, bool elevated, std::wstring language);
    bool Start();
    bool Running() const { return running_; }

    // Starts fetching the package from url before the install folder is
    // known; a later Start with the same address takes that download over
    // instead of starting its own (unless it has failed by then). false
    // when there is one already or it could not start.
    bool StartEarlyDownload(std::wstring url);
    // System tick count of the first START of the early download the run
    // took over; 0 when the run has its own download.
    uint32_t EarlyDownloadStartTick() const;

    const std::wstring& PackagePath() const { return packagePath_; }
    // The folder of the old version the next Start removes first; "" when
    // it removes none. Its product must have ended before that Start.
    std::wstring UninstallFolder() const;
    // Why the last failed download failed: found on the downloader's thread
    // before its failure event goes to the owner, so it is ready there.
    DownloadDiagnosis::Finding LastFailure() const;
    // The package's file name in the install directory.
    static std::wstring PackageFileName();
    // Where Start puts the package for an install directory.
    static std::wstring PackagePathFor(const std::wstring& installDirectory);
    // The package deleted last by any controller of this process.
    static std::wstring LastDeletedPackage();

    static constexpr const wchar_t* kUninstallerCopyName = L"Melvane_un_asa.exe";

private:
    // early: the event comes from the early download the run took over.
    void OnDownloadEvent(int code, double value, const wchar_t* text, bool early = false);
    // The downloader the configuration selects, behind a look for the
    // package beside the installer.
    std::unique_ptr<CDownloader> MakeDownloader(DownloadEventCallback callback, const std::wstring& url,
                                                const std::wstring& path) const;
    // The download of a run: the early one when it can be taken over.
    void BeginDownload();
    // Where downloads of this run put the finished package: the package
    // cache, or the package path itself when no cache could be had.
    std::wstring DownloadPath();
    // Puts the finished package from to the package path and holds it there
    // checked against what the downloader found it to be; none, with the
    // download failed (REPORT and FAIL), when it is not the package to run.
    std::unique_ptr<PackageGate> TakePackage(const std::wstring& from, const CDownloader& downloader);
    void OnUninstallEvent(int code, double value, const wchar_t* text);
    void OnInstallEvent(int code, double value, const wchar_t* text);
    // Replaces any earlier copy at to with a new copy of from; false when no
    // new copy could be made.
    static bool CopyUninstaller(const std::wstring& from, const std::wstring& to);
    void DeletePackages();
    void Diagnose(double failCode);

    DownloadEventCallback callback_;
    std::wstring url_;
    std::wstring oldUninstaller_;
    std::wstring installDirectory_;
    std::wstring packagePath_;
    std::wstring language_;
    bool desktopShortcut_;
    bool quickLaunchShortcut_;
    bool adminAccount_;
    bool elevated_ = false;

    // The package path and address the current workers were made for.
    std::wstring workersPackagePath_;
    std::wstring workersUrl_;
    std::unique_ptr<UnInstaller> uninstaller_;
    std::unique_ptr<CDownloader> downloader_;
    std::unique_ptr<CInstaller> installer_;
    std::unique_ptr<EarlyDownload> early_;
    // Downloads go there; kept for the next run until an install succeeds.
    PackageCache cache_;
    // The early download has been handed to a run (it serves one at most).
    bool earlyTaken_ = false;
    std::atomic<bool> earlyInUse_{false};
    // An install run has reported its result; set on the install worker.
    std::atomic<bool> installEnded_{false};
    // A run is on; cleared before its last event reaches the owner, so that
    // the owner may start the next one from that event.
    std::atomic<bool> running_{false};

    // The download run's last problem report, and what its failure was found to be.
    std::wstring lastReport_;
    mutable std::mutex failureMutex_;
    DownloadDiagnosis::Finding lastFailure_;
};
