// The main window in this process, with the program's own skin, fed
// workflow events as the workers post them: progress texts and bar, pages,
// the refused close while installing and the finish timers.
#include "CMainWnd.h"
#include "InstallerResourceIds.h"
#include "TempFolder.h"
#include "TestWindow.h"

#include "SkinUI/ProgressUI.h"
#include "SkinUI/ResourceSettings.h"
#include "SkinUI/TabLayoutUI.h"
#include "SkinUI/WndShadow.h"
#include "WorkflowEventCodes.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

constexpr const wchar_t* kRegistryKey = L"Software\\TavikSoft\\Melvane";

// Dispatches this thread's messages for about ms milliseconds.
void Pump(DWORD ms)
{
    const DWORD begin = ::GetTickCount();
    MSG msg{};
    while (::GetTickCount() - begin < ms) {
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// Modal dialogs of this thread are closed from a timer of this thread, once
// one of that class shows; its picture is kept first.
const wchar_t* g_dialogClass = nullptr;
const wchar_t* g_dialogShot = nullptr;
int g_dialogsClosed = 0;

void CALLBACK CloseDialog(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dialog = ::FindWindowW(g_dialogClass, nullptr);
    if (dialog == nullptr) return;
    ::KillTimer(nullptr, id);
    SkinUITest::SaveScreenshot(dialog, g_dialogShot);
    ++g_dialogsClosed;
    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
}

class MainWndEventsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        SkinUI::CResourceSettings::SetInstance(instance);
        SkinUI::CResourceSettings::SetUse7z(true);
        ASSERT_TRUE(SkinUI::CResourceSettings::SetArchiveResource(MAKEINTRESOURCEW(IDR_MELVANE_SKIN_ARCHIVE)));
        SkinUI::CWndShadow::Initialize(instance);
    }

    void SetUp() override
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kRegistryKey);
        ASSERT_TRUE(window_.Create(nullptr, L"Melvane", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0));
        Pump(200);
    }

    void TearDown() override
    {
        if (::IsWindow(window_.GetHWND())) ::DestroyWindow(window_.GetHWND());
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kRegistryKey);
    }

    // As a worker would: through the window's callback, then delivered.
    void Event(int code, double value = 0.0, const wchar_t* text = L"")
    {
        window_.UiCallback(code, value, text);
        Pump(50);
    }

    // Runs action, closing the dialog of that class it shows; the dialog's
    // picture is kept under shot.
    template <class Action>
    void ClosingDialog(const wchar_t* dialogClass, const wchar_t* shot, Action action)
    {
        g_dialogClass = dialogClass;
        g_dialogShot = shot;
        g_dialogsClosed = 0;
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 300, &CloseDialog);
        action();
        ::KillTimer(nullptr, timer);
        EXPECT_EQ(g_dialogsClosed, 1) << "no dialog " << g_dialogClass;
    }

    SkinUI::CControlUI* Control(const wchar_t* name) { return window_.GetManager().FindControl(name); }
    int Page()
    {
        return static_cast<SkinUI::CTabLayoutUI*>(Control(L"mainTabLt")->CastTo(L"TabLayout"))->GetCurSel();
    }
    std::wstring ProgressText() { return Control(L"progressLb")->GetText(); }
    int ProgressValue()
    {
        return static_cast<SkinUI::CProgressUI*>(Control(L"installPrg")->CastTo(L"Progress"))->GetValue();
    }

    CMainWnd window_;
};

TEST_F(MainWndEventsTest, ProgressMapsDownloadAndInstallOntoOneBar)
{
    EXPECT_EQ(Page(), CMainWnd::kQuickPage);
    // The installing animation is a frame-sequence label of the skin.
    ASSERT_TRUE(Control(L"progressAnLb"));
    EXPECT_TRUE(Control(L"progressAnLb")->CastTo(L"SequenceLabel"));
    static_cast<SkinUI::CTabLayoutUI*>(Control(L"mainTabLt")->CastTo(L"TabLayout"))->SelectItem(CMainWnd::kInstallingPage);
    Pump(50);
    // No close button while installing, and no closing either.
    EXPECT_FALSE(Control(L"titleGrpCtn")->IsVisible());
    window_.SendMessage(WM_CLOSE);
    window_.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    Pump(100);
    ASSERT_TRUE(::IsWindow(window_.GetHWND()));

    struct Step {
        int code;
        double value;
        int percent;
    };
    // DownloadScale 0.7: half the download is 35%; each install line adds at
    // least 15 points of the install share, a larger reported value wins,
    // and the install share never shows less than 70%. Whole percents come
    // out whole (0.1, 0.4 and 0.7 of the download are a hair below 7%, 28%
    // and 49% as products of doubles), and a hair below one stays below.
    const Step steps[] = {
        {DL_CODE_PROGRESS, 0.1, 7},        {DL_CODE_PROGRESS, 0.4, 28}, {DL_CODE_PROGRESS, 0.7, 49},
        {DL_CODE_PROGRESS, 0.4999999, 34}, {DL_CODE_PROGRESS, 0.5, 35}, {DL_CODE_PROGRESS, -0.5, 0},
        {DL_CODE_PROGRESS, 1.0, 70},       {IST_CODE_PROGRESS, 0.0, 74},
        {IST_CODE_PROGRESS, 0.0, 79},  {IST_CODE_PROGRESS, 0.8, 94}, {IST_CODE_PROGRESS, 0.8, 98},
        {IST_CODE_PROGRESS, 0.99, 99}, {IST_CODE_PROGRESS, 0.99, 99},
    };
    Event(DL_CODE_START, 1.0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.percent);
        Event(step.code, step.value);
        EXPECT_EQ(ProgressText(), L"正在安装中:" + std::to_wstring(step.percent) + L"%，请稍候...");
        EXPECT_EQ(ProgressValue(), step.percent);
    }
    SkinUITest::SaveScreenshot(window_.GetHWND(), L"mainwnd-installing");

    // A progress format in the label's user data wins.
    Control(L"progressLb")->SetUserData(L"%d / 100");
    Event(DL_CODE_PROGRESS, 0.5);
    EXPECT_EQ(ProgressText(), L"35 / 100");
}

// The first frame decodes the first page's pictures and none of another
// page's: each page's come when it shows, the installing page's animation
// with its first frame.
TEST_F(MainWndEventsTest, PicturesAreDecodedWhenTheirPageShows)
{
    const SkinUI::CResourceTables& images = window_.GetManager().Resources();
    const wchar_t* const firstPage[] = {L"res\\mainWnd\\bg1.png", L"res\\mainWnd\\logo.png",
                                        L"res\\mainWnd\\installBtn1.png", L"res\\common\\closebtn1.png"};
    const wchar_t* const installingPage[] = {L"res\\mainWnd\\installBtnAnimate\\000.png",
                                             L"res\\mainWnd\\installPrg1.png"};
    const wchar_t* const finishPage[] = {L"res\\mainWnd\\finished.png", L"res\\mainWnd\\experienceBtn1.png"};
    for (const wchar_t* name : firstPage) EXPECT_TRUE(images.GetImage(name)) << name;
    for (const wchar_t* name : installingPage) EXPECT_FALSE(images.GetImage(name)) << name;
    for (const wchar_t* name : finishPage) EXPECT_FALSE(images.GetImage(name)) << name;

    static_cast<SkinUI::CTabLayoutUI*>(Control(L"mainTabLt")->CastTo(L"TabLayout"))->SelectItem(CMainWnd::kInstallingPage);
    const DWORD begin = ::GetTickCount();
    while (!images.GetImage(installingPage[0]) && ::GetTickCount() - begin < 5000) Pump(20);
    for (const wchar_t* name : installingPage) EXPECT_TRUE(images.GetImage(name)) << name;
    for (const wchar_t* name : finishPage) EXPECT_FALSE(images.GetImage(name)) << name;
}

TEST_F(MainWndEventsTest, SuccessShowsTheFinishPageAndCloseDetentionClosesIt)
{
    static_cast<SkinUI::CTabLayoutUI*>(Control(L"mainTabLt")->CastTo(L"TabLayout"))->SelectItem(CMainWnd::kInstallingPage);
    // The records of the run go into a folder of the test's.
    TempFolder product;
    Event(IST_CODE_INSTALL_PATH, 0.0, product.Path().c_str());
    Event(IST_CODE_STARTUP_STYLE, 0.0);
    Event(IST_CODE_TOP_SHOW, 0.0);
    Event(IST_CODE_FINISH_CLOSE, 1500.0);
    Event(IST_CODE_SUCCESS);
    EXPECT_EQ(Page(), CMainWnd::kFinishedPage);
    EXPECT_EQ(ProgressValue(), 100);
    EXPECT_TRUE(Control(L"titleGrpCtn")->IsVisible());
    SkinUITest::SaveScreenshot(window_.GetHWND(), L"mainwnd-finished");
    // Closed by the timer, a bounded wait later.
    const DWORD begin = ::GetTickCount();
    while (::IsWindow(window_.GetHWND()) && ::GetTickCount() - begin < 10000) Pump(50);
    EXPECT_FALSE(::IsWindow(window_.GetHWND()));
    EXPECT_GE(::GetTickCount() - begin, 1000u);
}

TEST_F(MainWndEventsTest, InstallFailureReturnsToTheFirstPage)
{
    static_cast<SkinUI::CTabLayoutUI*>(Control(L"mainTabLt")->CastTo(L"TabLayout"))->SelectItem(CMainWnd::kInstallingPage);
    Event(DL_CODE_PROGRESS, 1.0);
    ClosingDialog(L"MessageBox2Wnd", L"mainwnd-install-failed", [this] { Event(IST_CODE_FAIL, 2.0, L"磁盘写入失败"); });
    EXPECT_EQ(Page(), CMainWnd::kQuickPage);
    EXPECT_EQ(ProgressValue(), 0);
    EXPECT_EQ(ProgressText(), L"正在安装中:0%，请稍候...");
}

// The network worker's answer: a poor network (a result of 0x10000 and
// more) is a message and no install; the install button works again.
TEST_F(MainWndEventsTest, APoorNetworkStopsTheInstallBeforeItStarts)
{

    SkinUI::CUIManager& manager = window_.GetManager();
    Control(L"customeInstallBtn")->SetEnabled(false);
    ClosingDialog(L"MessageBox2Wnd", L"mainwnd-poor-network", [&] {
        manager.SendNotify(manager.GetRoot(), L"checknet", 0x10000 | 1, 0, true);
        Pump(50);
    });
    EXPECT_EQ(Page(), CMainWnd::kQuickPage);
    EXPECT_TRUE(Control(L"customeInstallBtn")->IsEnabled());
}

} // namespace
