#pragma once

#include "CDownloadInstaller.h"
#include "CFolderCheck.h"
#include "CInstallRecords.h"
#include "CInstallRun.h"
#include "CProductExitWait.h"
#include "CSkinFrame.h"
#include "CStageReports.h"
#include "StageEvent.h"
#include "Utils/Thread.h"

#include <memory>
#include <string>

namespace SkinUI {
class CControlUI;
class COptionUI;
class CProgressUI;
class CTabLayoutUI;
} // namespace SkinUI

// The installer's wizard: quick install, custom install, installing and
// finished pages. Turns the user's choices into an installation run of the
// workflow controller it owns, and every workflow event into page changes,
// progress, dialogs and usage reports. Everything runs on the window thread;
// workers only post their events.
class CMainWnd : public CSkinFrame {
public:
    static constexpr UINT WM_STAGE_EVENT = WM_USER + 1000;
    // The first one makes the "下载器启动" report unless a download start made it.
    static constexpr UINT WM_DOWNLOADER_READY = WM_USER + 200;

    enum Page { kQuickPage = 0, kCustomPage = 1, kInstallingPage = 2, kFinishedPage = 3 };

    CMainWnd();
    ~CMainWnd() override;

    // Runs on worker threads: copies the event into a heap StageEvent and
    // posts it as WM_STAGE_EVENT; the window deletes it after handling.
    void UiCallback(int code, double value, const wchar_t* text);

    // Starts the install's checks; true when they started. The folder is
    // checked off the window thread, and the install goes on with its answer.
    bool StartInstall(const std::wstring& folder, bool desktopShortcut, bool quickLaunch);
    void BeginInstall(bool goOn);
    void FinishInstall();
    void RunProduct();

protected:
    void InitWindow() override;
    // The program's icon, set once the window is seen: converting it for
    // the display held up the first frame by several milliseconds.
    void OnFirstFrame() override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT HandleCustomMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
    virtual void OnStageEvent(const StageEvent& event);

private:
    // The network worker's answer, posted to the window thread.
    static constexpr UINT WM_NETWORK_CHECKED = WM_USER + 1001;
    // The folder check's answer (CFolderCheck).
    static constexpr UINT WM_FOLDER_CHECKED = WM_USER + 1003;
    // The end of the wait for the product an update replaces (CProductExitWait).
    static constexpr UINT WM_PRODUCT_WAITED = WM_USER + 1004;
    // Posted by InitWindow: what follows the window's first frame.
    static constexpr UINT WM_WINDOW_SHOWN = WM_USER + 1002;
    static constexpr UINT kTopShowTimer = 10;
    static constexpr UINT kFinishCloseTimer = 11;

    template <class T>
    T* Find(const wchar_t* name, const wchar_t* kind) const;
    void FindControls();
    // Loads the texts of the earlier installation's language, when the skin
    // has them, and keeps that language for this run's records.
    void ApplyEarlierLanguage();
    // Paints the window, then starts the early download or, after an
    // earlier installation, the start-up checks.
    void OnWindowShown();
    // The running product, the earlier installation's dialog, the update.
    void OnStartupChecks();
    // The dialog of that skin over this window; its result (0 ok, 1 cancel, 2 closed).
    int Dialog(const wchar_t* skinFile, const wchar_t* text = nullptr, const wchar_t* caption = nullptr,
               const wchar_t* okText = nullptr, const wchar_t* cancelText = nullptr);
    void ShowProductRunning();
    bool Selected(SkinUI::COptionUI* option) const;
    void ShowPage(int page);
    void OnPageChanged(int page);
    void OnQuickInstall();
    void ChooseFolder();
    void OnTreatyChanged();
    // The rest of StartInstall once the folder has answered.
    void OnFolderChecked(InstallFolderCheck::Problem problem);
    void OnNetworkChecked(int result);
    void OnTimer(UINT id);
    void ShowProgress(int percent);
    void OnDownloadFailed();
    void OnInstallFailed(const std::wstring& text);
    void OnInstallSucceeded();
    void RestartFromStartPage();
    // An install was asked for and is on its way (the network check runs or
    // its answer is being shown) or runs: the start paths do nothing.
    bool InstallUnderWay() const;
    // The exit dialog; "是" ends the installer with nothing started.
    void AskToExit();
    std::wstring LowDiskText() const;
    // The product folder for the custom page's field, cleaned of pasted
    // quotes and blanks; "" when the field is empty.
    std::wstring CustomFolder();

    SkinUI::CControlUI* winCtn_ = nullptr;
    SkinUI::CTabLayoutUI* titleTab_ = nullptr;
    SkinUI::CTabLayoutUI* mainTab_ = nullptr;
    SkinUI::CControlUI* customeBtn_ = nullptr;
    SkinUI::CControlUI* defaultInstallBtn_ = nullptr;
    SkinUI::CControlUI* tipLbl_ = nullptr;
    SkinUI::COptionUI* treatyCb_ = nullptr;
    SkinUI::COptionUI* treatyBtn_ = nullptr;
    SkinUI::COptionUI* serviceCb_ = nullptr;
    SkinUI::CControlUI* customeInstallBtn_ = nullptr;
    SkinUI::CControlUI* installDirEdit_ = nullptr;
    SkinUI::COptionUI* createDSCb_ = nullptr;
    SkinUI::COptionUI* createQSCb_ = nullptr;
    SkinUI::CControlUI* backBtn_ = nullptr;
    SkinUI::CControlUI* titleGrpCtn_ = nullptr;
    SkinUI::CControlUI* progressAnLb_ = nullptr;
    SkinUI::CControlUI* progressLb_ = nullptr;
    SkinUI::CProgressUI* installPrg_ = nullptr;
    SkinUI::CControlUI* finishedLbl_ = nullptr;
    SkinUI::CControlUI* softNameLbl_ = nullptr;
    SkinUI::CControlUI* installLogo_ = nullptr;

    CInstallRecords records_;
    CInstallRun run_;
    CStageReports reports_;
    std::unique_ptr<CDownloadInstaller> controller_;
    std::unique_ptr<Utils::Thread> networkWorker_;
    // An update starts once the product it replaces has ended.
    CProductExitWait productWait_{WM_PRODUCT_WAITED};
    CFolderCheck folderCheck_{WM_FOLDER_CHECKED};
    // The install whose folder is being checked.
    struct PendingInstall {
        std::wstring folder;
        bool desktopShortcut;
        bool quickLaunch;
    } pending_{L"", true, true};
    int startPage_ = kQuickPage;
    // From an install button's press until the folder and network checks have answered.
    bool starting_ = false;
    // The exit dialog is open: a check's answer waits for its outcome.
    bool askingToExit_ = false;
    struct HeldMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } held_{0, 0, 0};
    // "是" was chosen: nothing starts any more.
    bool exiting_ = false;
    bool installed_ = false;
    // Failed downloads since the window opened: from the second on, the
    // failure dialog offers the package's manual download.
    int downloadFailures_ = 0;
    // Install progress shown on the bar, as a share of the install stage.
    double shownFraction_ = 0.0;
};
