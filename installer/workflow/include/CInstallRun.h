#pragma once

#include "CInstallRecords.h"

#include <windows.h>

#include <string>

// What one installation run learns from the package and what it leaves
// behind: the folder, program, address and start-up style the package
// reports, the installer's records written when the install stage starts
// and after its success, and the start of the product. Used on the thread
// that handles the workflow events, in their order.
class CInstallRun {
public:
    enum class StartupStyle { NonStartup = 0, AutoStartup = 1, UserStartup = 2 };

    // What stands in the way of installing now.
    enum class Obstacle {
        None,
        InvalidFolder,   // the folder cannot be created
        LowDiskSpace,    // less than 1 GiB free on its volume
    };

    CInstallRun(CInstallRecords& records, int languageIndex) : records_(records), languageIndex_(languageIndex) {}

    // A program whose running keeps an install from starting.
    enum class Running {
        None,
        Product,
        OldUninstaller,  // the old version's uninstaller copy, still at work
    };
    // Which one runs; with insNew neither counts, since the run waits for
    // the product instead.
    static Running RunningProgram(bool insNew);
    // What the user is told when one runs.
    static constexpr const wchar_t* kProductRunningText = L"安装程序检测到Melvane\r\n正在运行，请退出程序后再安装";
    // Creates folder with its parents and checks its volume's free space.
    static Obstacle PrepareFolder(const std::wstring& folder);

    // The language config.ini records: 2 "zh-TW", any other "en-US".
    void SetLanguageIndex(int languageIndex) { languageIndex_ = languageIndex; }
    // A new run into folder.
    void Begin(const std::wstring& folder);
    void OnEvent(int code, double value, const std::wstring& text);
    // Opens the address and starts the program the package named; window
    // (may be null) keeps receiving its messages meanwhile.
    void RunProduct(HWND window) const;

    const std::wstring& InstallFolder() const { return installFolder_; }
    const std::wstring& StartExe() const { return startExe_; }
    const std::wstring& StartUrl() const { return startUrl_; }
    StartupStyle Startup() const { return startupStyle_; }
    DWORD TopShowDetention() const { return topShowDetention_; }
    DWORD FinishCloseDetention() const { return finishCloseDetention_; }

    static constexpr double kMinimumFreeGiB = 1.0;

private:
    CInstallRecords& records_;
    int languageIndex_;
    std::wstring installFolder_;
    std::wstring startExe_;
    std::wstring reportedUninstaller_;
    std::wstring startUrl_;
    StartupStyle startupStyle_ = StartupStyle::NonStartup;
    DWORD topShowDetention_ = 3000;
    DWORD finishCloseDetention_ = 0xFFFFFFFF;
};
