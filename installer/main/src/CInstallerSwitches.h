#pragma once

#include <string>
#include <vector>

// The installer's own switches, beside those of its configuration: the
// silent mode (-silent or /S) with -instdir=<folder>, -events and
// -startproduct, and the log file (-log=<path> or /log=<path>) of both modes.
class CInstallerSwitches {
public:
    explicit CInstallerSwitches(const std::wstring& commandLine);

    bool Silent() const { return silent_; }
    bool Events() const { return events_; }
    bool StartProduct() const { return startProduct_; }
    bool HasInstallFolder() const { return hasInstallFolder_; }
    const std::wstring& InstallFolder() const { return installFolder_; }
    const std::wstring& LogPath() const { return logPath_; }

    // One message per argument that is neither a switch of the installer nor
    // one of its configuration written "-name=value"; empty when all are.
    const std::vector<std::wstring>& Problems() const { return problems_; }

    static constexpr const wchar_t* kUsage =
        L"usage: Melvane_Setup.exe -silent [-instdir=<folder>] [-log=<path>] [-events] [-startproduct] "
        L"[-<setting>=<value>...]";

private:
    void Read(const std::wstring& argument);

    bool silent_ = false;
    bool events_ = false;
    bool startProduct_ = false;
    bool hasInstallFolder_ = false;
    std::wstring installFolder_;
    std::wstring logPath_;
    std::vector<std::wstring> problems_;
};
