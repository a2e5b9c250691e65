#include "CMainWnd.h"

#include "CMessageBoxWnd.h"
#include "DownloadDiagnosis.h"
#include "EventReporting.h"
#include "InstallerConfig.h"
#include "InstallFolderCheck.h"
#include "InstallerResourceIds.h"
#include "WorkflowEventCodes.h"

#include "SkinUI/OptionUI.h"
#include "SkinUI/ProgressUI.h"
#include "SkinUI/ResourceSettings.h"
#include "SkinUI/ResourceTables.h"
#include "SkinUI/SequenceLabelUI.h"
#include "SkinUI/TabLayoutUI.h"
#include "Utils/DesktopShell.h"
#include "Utils/FileSystem.h"
#include "Utils/LanguageTable.h"
#include "Utils/Messages.h"
#include "Utils/Network.h"
#include "Utils/Process.h"
#include "Utils/SystemInfo.h"
#include "Utils/Text.h"
#include "Utils/Trace.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr const wchar_t* kTipCaption = L"温馨提示";
constexpr const wchar_t* kProductMissingText = L"未找到已安装的Melvane程序，\r\n将为您安装最新版本";
// The skin carries no language table with text 104; the window keeps its own.
constexpr const wchar_t* kLowDiskText = L"磁盘空间不足，请选择其他安装位置";
constexpr const wchar_t* kPageBackgrounds[] = {L"res\\mainWnd\\bg1.png", L"res\\mainWnd\\bg2.png",
                                               L"res\\mainWnd\\bg3.png", L"res\\mainWnd\\bg4.png"};
constexpr const wchar_t* kFullBarImage = L"res\\mainWnd\\installPrg3.png";

ReportExtra Extra()
{
    return {{L"AB", InstallerConfig::Get().AbGroup}};
}

constexpr long long kBillion = 1000000000;

long long Billionths(double fraction)
{
    return std::llround(std::clamp(fraction, 0.0, 1.0) * kBillion);
}

// The whole percent of the bar at fraction of the stretch from start to end
// (shares of the whole bar), worked out in whole billionths: a product of
// doubles such as 0.5 x 0.7 comes out a hair below 0.35, and its truncation
// would show 34% for 35%.
int BarPercent(double start, double end, double fraction)
{
    const long long from = Billionths(start);
    const long long to = std::max(from, Billionths(end));
    // Billionths of billionths: at most 10^18, within 64 bits.
    const long long at = from * kBillion + (to - from) * Billionths(fraction);
    return static_cast<int>(at / (kBillion * kBillion / 100));
}

std::wstring ProductExeName()
{
    return InstallerConfig::Get().ProductName + L".exe";
}

} // namespace

CMainWnd::CMainWnd()
    : CSkinFrame(InstallerRecord(L"MainWnd.xml")),
      run_(records_, InstallerConfig::Get().LanguageIndex)
{
    BeginNotifyMap();
    OnNotify(L"selectchanged", L"treatyCb", [this](SkinUI::NotifyEvent&) { OnTreatyChanged(); });
    OnNotify(L"selectchanged", L"treatyBtn", [this](SkinUI::NotifyEvent&) {
        // The licence link only mirrors the agreement box.
        if (treatyBtn_ && treatyCb_) treatyBtn_->Selected(treatyCb_->IsSelected(), false);
    });
    OnNotify(L"selectchanged", L"serviceCb", [this](SkinUI::NotifyEvent&) {
        const bool service = serviceCb_->IsSelected();
        if (defaultInstallBtn_) defaultInstallBtn_->SetEnabled(service);
        if (customeBtn_) customeBtn_->SetEnabled(service && Selected(treatyCb_));
    });
    OnNotify(L"tabselect", L"mainTabLt", [this](SkinUI::NotifyEvent& event) {
        OnPageChanged(static_cast<int>(event.wParam));
    });
    OnNotify(L"install", L"", [this](SkinUI::NotifyEvent& event) { BeginInstall(event.wParam != 0); });
    OnNotify(L"checknet", L"", [this](SkinUI::NotifyEvent& event) {
        OnNetworkChecked(static_cast<int>(event.wParam));
    });
    OnNotify(L"timer", L"", [this](SkinUI::NotifyEvent& event) {
        if (event.sender == manager_.GetRoot()) OnTimer(static_cast<UINT>(event.wParam));
    });

    // A start path pressed again (buttons also fire on a double click), or
    // another one, while an install is on its way starts nothing.
    const auto startPath = [this](std::function<void()> handler) {
        return [this, handler](SkinUI::NotifyEvent&) {
            if (!InstallUnderWay()) handler();
        };
    };
    OnNotify(L"click", L"defaultInstallBtn", startPath([this] { OnQuickInstall(); }));
    OnNotify(L"click", L"customeBtn", startPath([this] {
        ReportClick(L"自定义安装", Extra());
        ShowPage(kCustomPage);
        if (customeInstallBtn_) customeInstallBtn_->Focus();
    }));
    OnNotify(L"click", L"backBtn", startPath([this] { ShowPage(kQuickPage); }));
    OnNotify(L"click", L"customeInstallBtn", startPath([this] {
        ReportClick(L"自定义安装_立即安装", Extra());
        StartInstall(CustomFolder(), Selected(createDSCb_), Selected(createQSCb_));
    }));
    OnNotify(L"click", L"treatyBtn", [this](SkinUI::NotifyEvent&) {
        const std::wstring& url = InstallerConfig::Get().LicenseUrl;
        if (!url.empty()) Utils::DesktopShell::Open(url, L"", SW_SHOWMAXIMIZED);
    });
    OnNotify(L"click", L"chDirBtn", [this](SkinUI::NotifyEvent&) { ChooseFolder(); });
    OnNotify(L"click", L"openProduceBtn", [this](SkinUI::NotifyEvent&) {
        ReportClick(L"立即体验", Extra());
        if (run_.Startup() == CInstallRun::StartupStyle::UserStartup) RunProduct();
        Close();
    });
    OnNotify(L"click", L"closebtn", [this](SkinUI::NotifyEvent&) {
        if (mainTab_ && mainTab_->GetCurSel() == kFinishedPage) {
            Close();
        } else {
            AskToExit();
        }
    });
}

CMainWnd::~CMainWnd()
{
    // The workers' callbacks post to this window: stop them before it goes.
    networkWorker_.reset();
    controller_.reset();
}

void CMainWnd::UiCallback(int code, double value, const wchar_t* text)
{
    auto* event = new StageEvent{code, value, text ? text : L""};
    if (!::PostMessageW(GetHWND(), WM_STAGE_EVENT, 0, reinterpret_cast<LPARAM>(event))) delete event;
}

template <class T>
T* CMainWnd::Find(const wchar_t* name, const wchar_t* kind) const
{
    SkinUI::CControlUI* control = manager_.FindControl(name);
    return control ? static_cast<T*>(control->CastTo(kind)) : nullptr;
}

void CMainWnd::FindControls()
{
    winCtn_ = manager_.FindControl(L"winCtn");
    titleTab_ = Find<SkinUI::CTabLayoutUI>(L"titleTabLt", L"TabLayout");
    mainTab_ = Find<SkinUI::CTabLayoutUI>(L"mainTabLt", L"TabLayout");
    defaultInstallBtn_ = manager_.FindControl(L"defaultInstallBtn");
    customeBtn_ = manager_.FindControl(L"customeBtn");
    tipLbl_ = manager_.FindControl(L"tipLbl");
    treatyCb_ = Find<SkinUI::COptionUI>(L"treatyCb", L"Option");
    treatyBtn_ = Find<SkinUI::COptionUI>(L"treatyBtn", L"Option");
    serviceCb_ = Find<SkinUI::COptionUI>(L"serviceCb", L"Option");
    customeInstallBtn_ = manager_.FindControl(L"customeInstallBtn");
    installDirEdit_ = manager_.FindControl(L"installDirEdit");
    createDSCb_ = Find<SkinUI::COptionUI>(L"createDSCb", L"Option");
    createQSCb_ = Find<SkinUI::COptionUI>(L"createQSCb", L"Option");
    backBtn_ = manager_.FindControl(L"backBtn");
    titleGrpCtn_ = manager_.FindControl(L"titleGrpCtn");
    progressAnLb_ = manager_.FindControl(L"progressAnLb");
    progressLb_ = manager_.FindControl(L"progressLb");
    installPrg_ = Find<SkinUI::CProgressUI>(L"installPrg", L"Progress");
    finishedLbl_ = manager_.FindControl(L"finishedLbl");
    softNameLbl_ = manager_.FindControl(L"softNameLbl");
    installLogo_ = manager_.FindControl(L"installLogo");
}

void CMainWnd::InitWindow()
{
    CSkinFrame::InitWindow();

    FindControls();
    // The quick install is what the window is for: Enter starts it.
    if (defaultInstallBtn_) defaultInstallBtn_->Focus();
    const InstallerConfig& config = InstallerConfig::Get();
    if (softNameLbl_) softNameLbl_->SetText(config.ProductName);

    controller_ = std::make_unique<CDownloadInstaller>(
        [this](int code, double value, const wchar_t* text) { UiCallback(code, value, text); }, L"", L"", L"", true,
        true, true);

    records_.ReadInstallRecords();
    installed_ = records_.Installed();
    CenterWindow();
    if (installed_) ApplyEarlierLanguage();
    ::PostMessageW(GetHWND(), WM_WINDOW_SHOWN, 0, 0);
}

void CMainWnd::OnFirstFrame()
{
    CSkinFrame::OnFirstFrame();
    SetIcon(IDI_MELVANE_PROGRAM);
}

void CMainWnd::OnWindowShown()
{
    // The window shows first: starting the download would hold up its first
    // frame, and the questions an earlier installation raises come over the
    // shown and painted window, which owns them and has the taskbar button.
    ::UpdateWindow(GetHWND());
    // The custom page's folder, not shown yet, depends on the user's
    // account, which takes the system a while to tell.
    if (installDirEdit_) installDirEdit_->SetText(records_.DefaultInstallFolder());
    if (installed_) {
        OnStartupChecks();
        return;
    }
    // The network works while the user reads the first pages.
    const InstallerConfig& config = InstallerConfig::Get();
    if (config.EarlyDownload) controller_->StartEarlyDownload(config.DownloadUrl);
}

void CMainWnd::OnStartupChecks()
{
    const InstallerConfig& config = InstallerConfig::Get();
    if (!config.InsNew) {
        if (CInstallRun::RunningProgram(false) != CInstallRun::Running::None) {
            ShowProductRunning();
            Close();
            return;
        }
        switch (Dialog(L"InstalledPathTipWnd.xml")) {
        case 0:  // "安装最新版本"
            break;
        case 1: {  // "打开软件"
            const std::wstring& folder = records_.ExistingFolder();
            const std::wstring exe = folder + L"\\" + ProductExeName();
            if (!Utils::FileExists(exe)) {
                // A damaged installation: the latest version goes in its place.
                Dialog(L"MessageBox1Wnd.xml", kProductMissingText, kTipCaption);
                break;
            }
            Utils::DesktopShell::Open(exe, folder, SW_SHOWNORMAL);
            Close();
            return;
        }
        default:
            Close();
            return;
        }
    }
    StartInstall(records_.ExistingFolder(), true, true);
}

void CMainWnd::ApplyEarlierLanguage()
{
    const std::wstring& folder = records_.ExistingFolder();
    Utils::LanguageTable languages(
        [](const std::wstring& name, std::size_t maxSize, std::vector<std::uint8_t>& bytes) {
            return SkinUI::CResourceSettings::ReadSkinFile(name, maxSize, bytes) == SkinUI::SkinReadStatus::Ok;
        },
        [](int id, const std::wstring& text) { SkinUI::CResourceTables::AddLanguageString(id, text); },
        // Controls expand their language references when they draw.
        [this] { ::InvalidateRect(GetHWND(), nullptr, FALSE); });
    languages.ReadLocalConfig(folder);
    // A skin without a language table loads no language, yet the update
    // keeps the one the installation was using in its records.
    const int named = records_.ExistingLanguageIndex();
    if (named >= 0) run_.SetLanguageIndex(named);
}

int CMainWnd::Dialog(const wchar_t* skinFile, const wchar_t* text, const wchar_t* caption, const wchar_t* okText,
                     const wchar_t* cancelText)
{
    return CMessageBoxWnd::ShowDialog(GetHWND(), InstallerRecord(skinFile), text, caption, okText, cancelText);
}

void CMainWnd::ShowProductRunning()
{
    Dialog(L"MessageBox1Wnd.xml", CInstallRun::kProductRunningText, kTipCaption);
}

bool CMainWnd::Selected(SkinUI::COptionUI* option) const
{
    return option && option->IsSelected();
}

void CMainWnd::OnQuickInstall()
{
    ReportClick(L"立即安装", Extra());
    if (Selected(treatyCb_)) {
        StartInstall(records_.DefaultInstallFolder(), true, true);
    } else if (tipLbl_) {
        tipLbl_->SetVisible(true);
    }
}

void CMainWnd::ChooseFolder()
{
    BROWSEINFOW browse{};
    browse.hwndOwner = GetHWND();
    browse.lpszTitle = L"选择一个文件夹";
    // Folders of the file system only: a library or "This PC" has no path.
    browse.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
    if (PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&browse)) {
        wchar_t path[MAX_PATH] = {};
        if (::SHGetPathFromIDListW(chosen, path) && installDirEdit_) installDirEdit_->SetText(path);
        ::CoTaskMemFree(chosen);
    }
}

void CMainWnd::OnTreatyChanged()
{
    if (!treatyCb_) return;
    const bool agreed = treatyCb_->IsSelected();
    if (treatyBtn_) treatyBtn_->Selected(agreed, false);
    const bool enable = agreed && (!serviceCb_ || serviceCb_->IsSelected());
    if (customeBtn_) customeBtn_->SetEnabled(enable);
    if (enable && tipLbl_) tipLbl_->SetVisible(false);
}

void CMainWnd::AskToExit()
{
    // One question at a time, and none once the answer was to leave.
    if (askingToExit_ || exiting_) return;
    askingToExit_ = true;
    const bool yes = Dialog(L"ExitTipWnd.xml") == 0;
    askingToExit_ = false;
    if (yes) {
        exiting_ = true;
        Close();
        return;
    }
    // A check's answer held meanwhile comes again.
    if (held_.message != 0) ::PostMessageW(GetHWND(), held_.message, held_.wParam, held_.lParam);
    held_.message = 0;
}

bool CMainWnd::InstallUnderWay() const
{
    return starting_ || exiting_ || (mainTab_ && mainTab_->GetCurSel() == kInstallingPage) ||
           (controller_ && controller_->Running());
}

bool CMainWnd::StartInstall(const std::wstring& folder, bool desktopShortcut, bool quickLaunch)
{
    if (InstallUnderWay()) return false;
    const CInstallRun::Running running = CInstallRun::RunningProgram(InstallerConfig::Get().InsNew);
    if (running != CInstallRun::Running::None) {
        ShowProductRunning();
        // The old uninstaller at work on a machine without the product
        // leaves the window for another try.
        if (running == CInstallRun::Running::Product || installed_) Close();
        return false;
    }
    // The install goes on once the folder has answered, the pointer busy meanwhile.
    starting_ = true;
    pending_ = {folder, desktopShortcut, quickLaunch};
    folderCheck_.Start(GetHWND(), folder);
    return true;
}

void CMainWnd::OnFolderChecked(InstallFolderCheck::Problem problem)
{
    starting_ = false;
    const InstallerConfig& config = InstallerConfig::Get();
    const std::wstring folder = pending_.folder;
    if (problem != InstallFolderCheck::Problem::None) {
        const std::wstring message = InstallFolderCheck::Message(problem);
        TRACE(L"install folder refused: %ls: %ls\r\n", message.c_str(), folder.c_str());
        Dialog(L"MessageBox2Wnd.xml", message.c_str(), kTipCaption);
        // The custom page stays, its field ready for another folder.
        if (installDirEdit_ && mainTab_ && mainTab_->GetCurSel() == kCustomPage) installDirEdit_->Focus();
        return;
    }
    if (customeInstallBtn_) customeInstallBtn_->SetEnabled(false);
    switch (CInstallRun::PrepareFolder(folder)) {
    case CInstallRun::Obstacle::InvalidFolder:
        Dialog(L"MessageBox2Wnd.xml", L"无效路径", kTipCaption);
        BeginInstall(false);
        return;
    case CInstallRun::Obstacle::LowDiskSpace:
        Dialog(L"MessageBox2Wnd.xml", LowDiskText().c_str(), kTipCaption);
        BeginInstall(false);
        return;
    default:
        break;
    }
    const std::wstring old = records_.KeepsOldVersion(folder) ? std::wstring() : records_.OldUninstaller();
    // The skin has no language choice, so the package decides its language.
    if (!controller_->Init(config.DownloadUrl, old, folder, pending_.desktopShortcut, pending_.quickLaunch,
                           records_.AdminAccount(), records_.Elevated(), L"")) {
        BeginInstall(false);
        return;
    }
    run_.Begin(folder);
    shownFraction_ = 0.0;
    starting_ = true;
    if (config.IsCheckNet) {
        networkWorker_.reset();
        const HWND window = GetHWND();
        // The tests' way to make the check take its time, as on a slow network.
        const DWORD delay = Utils::EnvironmentMilliseconds(L"MELVANE_NETWORK_CHECK_DELAY_MS");
        networkWorker_ = std::make_unique<Utils::Thread>(nullptr, L"ABDEF", [window, delay](void*) {
            if (delay != 0) ::Sleep(delay);
            const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            const int result = Utils::CheckNetwork();
            if (SUCCEEDED(com)) ::CoUninitialize();
            // The toolkit is the window thread's: the answer travels as a message.
            ::PostMessageW(window, WM_NETWORK_CHECKED, static_cast<WPARAM>(result), 0);
        });
        if (!networkWorker_->Resume()) OnNetworkChecked(0);
    } else {
        manager_.SendNotify(manager_.GetRoot(), L"install", 1, 0, true);
    }
}

std::wstring CMainWnd::CustomFolder()
{
    const std::wstring typed = InstallFolderCheck::Clean(installDirEdit_ ? installDirEdit_->GetText() : std::wstring());
    // Nothing typed is no folder at all, not the product's folder in the current one.
    return typed.empty() ? std::wstring() : records_.CustomInstallFolder(typed);
}

std::wstring CMainWnd::LowDiskText() const
{
    const std::wstring* text = SkinUI::CResourceTables::GetLanguageString(104);
    return text && !text->empty() ? *text : kLowDiskText;
}

void CMainWnd::OnNetworkChecked(int result)
{
    const bool poor = result >= 0x10000;
    if (poor) Dialog(L"MessageBox2Wnd.xml", L"当前网络环境较差，请在网络通畅时进行安装", kTipCaption);
    manager_.SendNotify(manager_.GetRoot(), L"install", poor ? 0 : 1, 0, false);
}

void CMainWnd::BeginInstall(bool goOn)
{
    starting_ = false;
    if (goOn && !exiting_ && mainTab_ && !controller_->Running()) {
        startPage_ = mainTab_->GetCurSel();
        ShowPage(kInstallingPage);
        ReportView(L"安装中", Extra());
        if (!productWait_.Start(GetHWND(), controller_->UninstallFolder())) controller_->Start();
    }
    if (customeInstallBtn_) customeInstallBtn_->SetEnabled(true);
}

void CMainWnd::ShowPage(int page)
{
    if (mainTab_) mainTab_->SelectItem(page);
}

void CMainWnd::OnPageChanged(int page)
{
    if (page < 0 || page > kFinishedPage) return;
    if (winCtn_) winCtn_->SetBkImage(kPageBackgrounds[page]);
    if (titleTab_ && page != kInstallingPage) titleTab_->SelectItem(page == kFinishedPage ? 2 : 1);
    if (titleGrpCtn_) titleGrpCtn_->SetVisible(page != kInstallingPage);
    if (backBtn_) backBtn_->SetVisible(page == kCustomPage);
    if (installLogo_) installLogo_->SetVisible(page == kInstallingPage);
    auto* animation = progressAnLb_ ? static_cast<SkinUI::CSequenceLabelUI*>(progressAnLb_->CastTo(L"SequenceLabel"))
                                    : nullptr;
    if (page == kInstallingPage && animation) animation->Start();
    if (page == kFinishedPage) {
        if (progressAnLb_) manager_.StopTimer(progressAnLb_, SkinUI::FrameSequence::kTimerId);
        auto* finished =
            finishedLbl_ ? static_cast<SkinUI::CSequenceLabelUI*>(finishedLbl_->CastTo(L"SequenceLabel")) : nullptr;
        if (finished) finished->Start();
    }
}

void CMainWnd::OnTimer(UINT id)
{
    if (id == kTopShowTimer) {
        ::SetForegroundWindow(GetHWND());
        manager_.StopTimer(manager_.GetRoot(), kTopShowTimer);
    } else if (id == kFinishCloseTimer) {
        manager_.StopTimer(manager_.GetRoot(), kFinishCloseTimer);
        Close();
    }
}

LRESULT CMainWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // No way out while the package is being fetched or run.
    if (message == WM_CLOSE && mainTab_ && mainTab_->GetCurSel() == kInstallingPage) return 0;
    // The network check runs: the pointer says so.
    if (message == WM_SETCURSOR && starting_ && LOWORD(lParam) == HTCLIENT) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_APPSTARTING));
        return TRUE;
    }
    if (message == WM_DESTROY) {
        // Events still queued die with the window; their records are freed here.
        MSG queued{};
        while (::PeekMessageW(&queued, GetHWND(), WM_STAGE_EVENT, WM_STAGE_EVENT, PM_REMOVE)) {
            delete reinterpret_cast<StageEvent*>(queued.lParam);
        }
    }
    if (message == WM_DOWNLOADER_READY) {
        reports_.ReportDownloaderStarted();
        return 0;
    }
    return CSkinFrame::HandleMessage(message, wParam, lParam);
}

LRESULT CMainWnd::HandleCustomMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    if (message == WM_STAGE_EVENT) {
        std::unique_ptr<StageEvent> event(reinterpret_cast<StageEvent*>(lParam));
        OnStageEvent(*event);
        handled = true;
        return 0;
    }
    if (message == WM_PRODUCT_WAITED) {
        // The product the update replaces has ended, or the update is off.
        if (wParam != 0) {
            controller_->Start();
        } else {
            RestartFromStartPage();
            if (installed_) Close();
        }
        handled = true;
        return 0;
    }
    if (message == WM_WINDOW_SHOWN) {
        OnWindowShown();
        handled = true;
        return 0;
    }
    if (message == WM_NETWORK_CHECKED || message == WM_FOLDER_CHECKED) {
        if (askingToExit_) {
            // Answered once the user has decided whether to leave; the
            // first answer counts.
            if (held_.message == 0) held_ = {message, wParam, lParam};
        } else if (exiting_) {
            // "是" was chosen: nothing goes on.
        } else if (message == WM_FOLDER_CHECKED) {
            InstallFolderCheck::Problem problem = InstallFolderCheck::Problem::None;
            if (folderCheck_.Accept(wParam, lParam, problem)) OnFolderChecked(problem);
        } else {
            manager_.SendNotify(manager_.GetRoot(), L"checknet", wParam, 0, true);
        }
        handled = true;
        return 0;
    }
    return CSkinFrame::HandleCustomMessage(message, wParam, lParam, handled);
}

void CMainWnd::ShowProgress(int percent)
{
    const std::wstring& custom = progressLb_ ? progressLb_->GetUserData() : std::wstring();
    const wchar_t* format = !custom.empty()                  ? custom.c_str()
                            : reports_.DownloadSeconds() > 60 ? L"正在安装中:%d%%，请耐心等待..."
                                                              : L"正在安装中:%d%%，请稍候...";
    wchar_t text[250];
    Utils::FormatWide(text, 250, format, percent);
    if (progressLb_) progressLb_->SetText(text);
    if (installPrg_) installPrg_->SetValue(percent);
}

void CMainWnd::OnStageEvent(const StageEvent& event)
{
    if (event.code == DL_CODE_FAIL) {
        reports_.SetDownloadFailureCause(DownloadDiagnosis::Name(controller_->LastFailure().cause));
    }
    reports_.OnEvent(event.code, event.value, event.text, controller_->PackagePath());
    if (event.code == DL_CODE_START) {
        if (const uint32_t tick = controller_->EarlyDownloadStartTick()) reports_.DownloadStartedAt(tick);
    }
    run_.OnEvent(event.code, event.value, event.text);
    const double scale = InstallerConfig::Get().DownloadScale;
    switch (event.code) {
    case DL_CODE_PROGRESS:
        ShowProgress(BarPercent(0.0, scale, event.value));
        break;
    case DL_CODE_FAIL:
        OnDownloadFailed();
        break;
    case IST_CODE_PROGRESS:
        shownFraction_ = std::min(shownFraction_ + 0.15, 0.95);
        shownFraction_ = std::max(shownFraction_, std::min(event.value, 1.0));
        ShowProgress(BarPercent(scale, 1.0, shownFraction_));
        break;
    case IST_CODE_SUCCESS:
        OnInstallSucceeded();
        break;
    case IST_CODE_FAIL:
        OnInstallFailed(event.text);
        break;
    case IST_CODE_MESSAGE:
        Dialog(L"MessageBox1Wnd.xml", event.text.c_str(), L"消息");
        break;
    case UNIST_CODE_FAIL:
    case UNIST_CODE_ERROR:
        ShowProductRunning();
        RestartFromStartPage();
        if (installed_) Close();
        break;
    default:
        break;
    }
}

void CMainWnd::RestartFromStartPage()
{
    ShowPage(startPage_);
}

void CMainWnd::OnDownloadFailed()
{
    using Cause = DownloadDiagnosis::Cause;
    ++downloadFailures_;
    const DownloadDiagnosis::Finding failure = controller_->LastFailure();
    const std::wstring text = DownloadDiagnosis::Message(failure);
    const bool folderProblem = failure.cause == Cause::DiskFull || failure.cause == Cause::FolderNotWritable ||
                               failure.cause == Cause::PathTooLong;
    const std::wstring& manualPage = InstallerConfig::Get().ManualDownloadUrl;
    // The dialog's second button opens what helps; the dialog then comes
    // again for the retry.
    std::wstring helper;
    const wchar_t* helperText = nullptr;
    if (failure.cause == Cause::CaptivePortal && !failure.signInUrl.empty()) {
        helper = failure.signInUrl;
        helperText = L"去登录";
    } else if (downloadFailures_ >= 2 && !manualPage.empty() && !folderProblem) {
        helper = manualPage;
        helperText = L"手动下载";
    }
    int answer = 0;
    for (;;) {
        answer = Dialog(L"NetworkTipWnd.xml", text.c_str(), nullptr, folderProblem ? L"更换位置" : nullptr, helperText);
        if (answer != 1 || helper.empty()) break;
        Utils::DesktopShell::Open(helper, L"", SW_SHOWMAXIMIZED);
    }
    if (answer == 0 && folderProblem) {
        // Another folder: the custom page, its field ready.
        ShowPage(kCustomPage);
        if (installDirEdit_) installDirEdit_->Focus();
        return;
    }
    switch (answer) {
    case 0:  // "重新安装"
        // The page switch first: closing is refused on the installing page
        // and a new run goes there again by itself.
        RestartFromStartPage();
        if (startPage_ == kCustomPage) {
            StartInstall(CustomFolder(), Selected(createDSCb_), Selected(createQSCb_));
        } else {
            StartInstall(records_.DefaultInstallFolder(), true, true);
        }
        return;
    case 1:  // "稍后再试"
        RestartFromStartPage();
        if (installed_) Close();
        return;
    default:
        RestartFromStartPage();
        return;
    }
}

void CMainWnd::OnInstallFailed(const std::wstring& text)
{
    Dialog(L"MessageBox2Wnd.xml", text.empty() ? L"安装失败" : text.c_str(), kTipCaption);
    if (installPrg_ && installPrg_->GetValue() >= 70) {
        if (progressLb_) progressLb_->SetText(L"正在安装中:0%，请稍候...");
        installPrg_->SetValue(0);
    }
    ShowPage(kQuickPage);
}

void CMainWnd::OnInstallSucceeded()
{
    if (installPrg_) {
        installPrg_->SetValue(100);
        const std::wstring fullBar = SkinUI::CResourceSettings::GetResourcePath() + kFullBarImage;
        if (Utils::FileExists(fullBar)) installPrg_->SetAttribute(L"foreimage", kFullBarImage);
    }
    if (softNameLbl_) {
        softNameLbl_->SetText(InstallerConfig::Get().ProductName);
        softNameLbl_->SetVisible(true);
    }
    ShowPage(kFinishedPage);
    FinishInstall();
}

void CMainWnd::FinishInstall()
{
    // The registry and INI records were written by the run on the success event.
    if (run_.Startup() == CInstallRun::StartupStyle::AutoStartup) RunProduct();
    if (run_.TopShowDetention() != 0) manager_.StartTimer(manager_.GetRoot(), kTopShowTimer, run_.TopShowDetention());
    if (run_.FinishCloseDetention() != 0) {
        manager_.StartTimer(manager_.GetRoot(), kFinishCloseTimer, run_.FinishCloseDetention());
    }
}

void CMainWnd::RunProduct()
{
    run_.RunProduct(GetHWND());
}
