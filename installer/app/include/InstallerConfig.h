#pragma once

#include "Utils/CommandLine.h"

#include <atomic>
#include <string>
#include <vector>

// The installer's process-wide configuration: built-in defaults, then
// TavikInstallerConfig.ini beside the executable, then the command line.
// Read-only once start-up has applied the command line, except CurlReady.
class InstallerConfig {
public:
    static constexpr const wchar_t* kDefaultDownloadUrl = L"https://dl.melvane.example/software/385";
    static constexpr const wchar_t* kFileName = L"TavikInstallerConfig.ini";
    static constexpr const wchar_t* kSection = L"Install";
    // The signer the package must carry unless the file names another; set
    // when the installer is built.
    static constexpr const wchar_t* kDefaultPackagePublisher = MELVANE_PACKAGE_PUBLISHER;

    // The process-wide record; its defaults and file layer are applied during
    // static initialisation.
    static InstallerConfig& Get();

    InstallerConfig();

    void ApplyDefaults();
    // File layer for an executable at exePath: records its file name and reads
    // the configuration file beside it when that file exists.
    void ApplyFile(const std::wstring& exePath);
    // Switch layer from the process command line.
    void ApplyCommandLine();
    void ApplyCommandLine(const Utils::CommandLine& switches);

    // The name of the package cache's folder in the common application data
    // folder.
    static std::wstring PackageCacheName();

    // Whether name ("-downloadurl") is one of the switches of the switch layer.
    static bool IsSwitch(const std::wstring& name);
    // Every switch of the switch layer, as "-downloadurl".
    static std::vector<std::wstring> SwitchNames();

    // Fills "${ROUTE}" for the running system.
    static std::wstring CompleteDownloadUrl(const std::wstring& url);
    static std::wstring CompleteDownloadUrl(const std::wstring& url, const std::wstring& osVersionName,
                                            bool is64BitSystem);

    std::wstring ProductName;
    std::wstring ProductVersion;
    std::wstring ExeName;
    std::wstring DlAppNameSuffix;
    std::wstring DlAppVersion;
    std::wstring InstCmd;
    std::wstring DownloadUrl;
    // Address of the licence document the wizard's licence link opens (file
    // key LicenseUrl); "" opens nothing.
    std::wstring LicenseUrl;
    // Address of a plain-HTTP probe that answers a known text on an open
    // network (file key ProbeUrl, switch -probeurl); "" for the probe file
    // on the download address's host.
    std::wstring ProbeUrl;
    // Page where the full package can be downloaded by hand (file key
    // ManualDownloadUrl, switch -manualdownloadurl); "" offers none.
    std::wstring ManualDownloadUrl;
    // The folder the installer runs from: a package lying there under the
    // download's file name is used without downloading.
    std::wstring ExeFolder;
    // What identifies that package when the download address cannot be
    // resolved (file keys PackageFileName and PackageMd5); "" for none.
    std::wstring PackageFileName;
    std::wstring PackageMd5;
    int DownloadType = 1;
    // The window fetches the package while the user reads its first page
    // (file key EarlyDownload, switch -earlydownload).
    bool EarlyDownload = true;
    bool IsCheckNet = false;
    bool IsEnableAnalytics = true;
    // Share of the progress bar given to the download; always within 0..1.
    double DownloadScale = 0.7;
    std::wstring AbGroup;
    std::atomic<bool> CurlReady{true};
    int LanguageIndex = 0;
    bool InsNew = false;
    // Subject common name of the certificate the package must be signed with
    // (file key PackagePublisher); "" runs any package. The file can name one
    // only where none is built in; it never replaces or removes the built-in
    // one, and no switch changes it.
    std::wstring PackagePublisher;

private:
    void SetDownloadScale(double value);
};
