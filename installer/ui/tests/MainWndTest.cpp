// The real installer with its window, as a process of its own under the
// test display, against the download server and a test collector. The test
// drives it with real mouse and keyboard messages at the places the skin
// lays the controls out, and checks what it leaves behind: files, registry
// values, analytics records, screenshots.
#include "AccessibleView.h"
#include "CInstallRecords.h"
#include "ChildProcess.h"
#include "DlServer.h"
#include "InstallerTestSupport.h"
#include "TestWindow.h"
#include "TopWindows.h"
#include "TrackerTestSupport.h"

#include "Utils/ComApartment.h"
#include "Utils/Digest.h"
#include "Utils/FileSystem.h"
#include "Utils/Network.h"
#include "Utils/SystemInfo.h"
#include "Utils/Text.h"
#include "Utils/UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <oleacc.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kRegistryKey = L"Software\\TavikSoft\\Melvane";

constexpr DWORD kWindowWait = 30000;
constexpr DWORD kInstallWait = 90000;

// Control centres in client pixels, from the skins' layouts.
constexpr POINT kDefaultInstallBtn{300, 291};
constexpr POINT kCustomeBtn{534, 374};
constexpr POINT kInstallDirEdit{292, 248};
constexpr POINT kCreateDSCb{130, 288};
constexpr POINT kCustomeInstallBtn{300, 345};
constexpr POINT kOpenProduceBtn{300, 291};
constexpr POINT kMainCloseBtn{577, 23};
constexpr POINT kBackBtn{42, 23};
// NetworkTipWnd: "稍后再试", "重新安装"; InstalledPathTipWnd: "打开软件", "安装最新版本".
constexpr POINT kNetworkLater{195, 144};
constexpr POINT kNetworkReinstall{295, 144};
constexpr POINT kInstalledOpen{202, 144};
constexpr POINT kInstalledUpdate{324, 144};
constexpr POINT kMessageClose{341, 17};
// ExitTipWnd: "是".
constexpr POINT kExitYes{213, 144};

// Starts a program by its command line: its process, or none when it cannot
// start.
Utils::UniqueHandle StartProgram(std::wstring commandLine, DWORD& id)
{
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        return Utils::UniqueHandle();
    }
    ::CloseHandle(pi.hThread);
    id = pi.dwProcessId;
    return Utils::UniqueHandle(pi.hProcess);
}

// Waits, a bounded time, for condition; true when it came true.
bool WaitFor(const std::function<bool()>& condition, DWORD ms)
{
    const DWORD begin = ::GetTickCount();
    while (!condition()) {
        if (::GetTickCount() - begin > ms) return false;
        ::Sleep(50);
    }
    return true;
}

// The window once it shows, and a moment later, when it has laid out and
// painted its controls and so takes clicks.
HWND WaitForWindow(DWORD process, const wchar_t* className, DWORD ms = kWindowWait)
{
    HWND window = nullptr;
    if (WaitFor([&] { return (window = FindTopWindow(process, className)) != nullptr; }, ms)) ::Sleep(300);
    return window;
}

// The pointer moves there, then the left button goes down and up.
void Click(HWND window, POINT at)
{
    const LPARAM position = MAKELPARAM(at.x, at.y);
    ::PostMessageW(window, WM_MOUSEMOVE, 0, position);
    ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, position);
    ::PostMessageW(window, WM_LBUTTONUP, 0, position);
}

// Clicks a button of a dialog that closes it, until the dialog has gone:
// clicks that arrive before the dialog's first paint has laid out its
// controls find no button and are dropped, so a click the dialog did not
// take is given again. Each wait outlasts the two seconds Wine may spend
// hiding a framed window. false when it never closed.
bool ClickToClose(HWND dialog, POINT at)
{
    for (int attempt = 0; attempt < 6; ++attempt) {
        Click(dialog, at);
        if (WaitFor([&] { return !::IsWindow(dialog); }, 5000)) return true;
    }
    return false;
}

// The window's pixel at a client point, read back from the screen.
COLORREF PixelAt(HWND window, POINT at)
{
    POINT screen = at;
    ::ClientToScreen(window, &screen);
    HDC dc = ::GetDC(nullptr);
    const COLORREF colour = ::GetPixel(dc, screen.x, screen.y);
    ::ReleaseDC(nullptr, dc);
    return colour;
}

// The window's client area as drawn now: 0x00RRGGBB, rows top-down.
std::vector<DWORD> ClientPixels(HWND window, int& width, int& height)
{
    RECT client{};
    ::GetClientRect(window, &client);
    width = client.right;
    height = client.bottom;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = client.right;
    info.bmiHeader.biHeight = -client.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    std::vector<DWORD> pixels(static_cast<size_t>(client.right) * client.bottom);
    HDC screen = ::GetDC(window);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, client.right, client.bottom, screen, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::GetDIBits(memory, bitmap, 0, client.bottom, pixels.data(), &info, DIB_RGB_COLORS);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(window, screen);
    return pixels;
}

// A digest of the window's client area as drawn now.
unsigned long long ClientDigest(HWND window)
{
    int width = 0;
    int height = 0;
    const std::vector<DWORD> pixels = ClientPixels(window, width, height);
    unsigned long long digest = 1469598103934665603ull;
    for (DWORD pixel : pixels) digest = (digest ^ (pixel & 0xFFFFFF)) * 1099511628211ull;
    return digest;
}

// The point of a dialog's button on its bottom row: the dialogs grow
// downwards with their text, their buttons 36 pixels above the bottom edge.
POINT BottomButton(HWND dialog, int x)
{
    RECT client{};
    ::GetClientRect(dialog, &client);
    return {x, client.bottom - 36};
}

// What the token of process grants: how it holds the Administrators group,
// then the names of its privileges.
std::string TokenRights(DWORD process)
{
    const Utils::UniqueHandle handle(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process));
    Utils::UniqueHandle token;
    if (!handle || !::OpenProcessToken(handle.Get(), TOKEN_QUERY, token.Put())) return "no token";
    BYTE admins[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(admins);
    ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size);
    std::vector<BYTE> buffer(16384);
    DWORD length = 0;
    std::string rights = "Administrators absent";
    if (::GetTokenInformation(token.Get(), TokenGroups, buffer.data(), static_cast<DWORD>(buffer.size()), &length)) {
        const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
        for (DWORD i = 0; i < groups->GroupCount; ++i) {
            if (!::EqualSid(groups->Groups[i].Sid, admins)) continue;
            const DWORD attributes = groups->Groups[i].Attributes;
            rights = (attributes & SE_GROUP_USE_FOR_DENY_ONLY) ? "Administrators deny-only"
                     : (attributes & SE_GROUP_ENABLED)         ? "Administrators enabled"
                                                                : "Administrators disabled";
        }
    }
    rights += "; privileges:";
    if (::GetTokenInformation(token.Get(), TokenPrivileges, buffer.data(), static_cast<DWORD>(buffer.size()),
                              &length)) {
        const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
        for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
            LUID luid = privileges->Privileges[i].Luid;
            wchar_t name[64] = {};
            DWORD nameLength = 64;
            if (::LookupPrivilegeNameW(nullptr, &luid, name, &nameLength)) rights += " " + Utils::ToNarrow(name, CP_UTF8);
        }
    }
    return rights;
}

// Each test runs its own copy of the installer, with a configuration file
// beside it that points at the test server and names an analytics
// application of its own.
class MainWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kRegistryKey);
        ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", nullptr);
        ::SetEnvironmentVariableW(L"MELVANE_ANALYTICS_URL", ToWide(collector_.Url()).c_str());
        id_ = UniqueName("window");
        suffix_ = "." + id_;
        bin_ = folder_.WidePath() + L"bin";
        ASSERT_TRUE(Utils::CreateDirectories(bin_));
        ASSERT_TRUE(::CopyFileW((TestFolder() + L"\\Melvane_Setup.exe").c_str(),
                                (bin_ + L"\\Melvane_Setup.exe").c_str(), FALSE));
        package_ = id_ + ".exe";
        ASSERT_TRUE(::CopyFileW((TestFolder() + L"\\sample-package.exe").c_str(),
                                (DlServer::Root() + L"\\" + ToWide(package_)).c_str(), FALSE));
        DlServer::SetProduct(id_, package_);
        // Where the product route redirects to: the digest path of the package.
        packagePath_ = "/" + Utils::FileMd5Hex(TestFolder() + L"\\sample-package.exe") + "/" + package_;
        Configure(L"DownloadUrl", ToWide(DlServer::Base() + "/software/" + id_));
        Configure(L"DownloadType", L"1");
        Configure(L"IsCheckNet", L"false");
        Configure(L"DlAppNameSuffix", ToWide(suffix_));
        // The install downloads for itself here; MainWndEarly tests the
        // download that starts with the window.
        Configure(L"EarlyDownload", L"false");
    }

    void TearDown() override
    {
        if (process_) {
            ::TerminateProcess(process_.Get(), 99);
            ::WaitForSingleObject(process_.Get(), 10000);
        }
        CloseProducts();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kRegistryKey);
        Utils::RemoveDirectoryTree(ToWide(DefaultDataFolder(AppName())));
        for (const std::wstring& folder : installed_) Utils::RemoveDirectoryTree(folder);
    }

    void Configure(const wchar_t* key, const std::wstring& value)
    {
        const std::wstring ini = bin_ + L"\\TavikInstallerConfig.ini";
        ::WritePrivateProfileStringW(L"Install", key, value.c_str(), ini.c_str());
    }

    // Starts the installer; false when it cannot start.
    bool Launch(const std::wstring& args = L"")
    {
        // Every run logs, so a failure can show what the installer did.
        process_ = StartProgram(L"\"" + bin_ + L"\\Melvane_Setup.exe\" \"-log=" + LogPath() + L"\" " + args, processId_);
        if (!process_) return false;
        return true;
    }

    HWND MainWindow() { return WaitForWindow(processId_, L"MainWnd"); }

    std::wstring LogPath() const { return bin_ + L"\\installer.log"; }

    // The last lines the installers of this test logged.
    std::string ReadLog() const
    {
        const std::string log = ReadFile(LogPath());
        return log.size() > 4000 ? log.substr(log.size() - 4000) : log;
    }

    // The installer's exit code; 99 when it did not end in time.
    DWORD WaitExit(DWORD ms = kWindowWait)
    {
        DWORD code = 99;
        if (::WaitForSingleObject(process_.Get(), ms) == WAIT_OBJECT_0) {
            ::GetExitCodeProcess(process_.Get(), &code);
        } else {
            ADD_FAILURE() << "the installer did not end; its log:\n" << ReadLog();
            ::TerminateProcess(process_.Get(), code);
            ::WaitForSingleObject(process_.Get(), 10000);
        }
        process_.Reset();
        return code;
    }

    void Shot(HWND window, const std::string& name)
    {
        SkinUITest::SaveScreenshot(window, ToWide("e2e-" + name));
    }

    // A window of the demo product installed in one of this test's folders,
    // whoever started it: the installer starts it through the desktop shell.
    HWND ProductWindow() const
    {
        for (const std::wstring& folder : installed_) {
            if (HWND product = FindProgramWindow(L"MelvaneDemoWindow", folder)) return product;
        }
        return nullptr;
    }

    // The product's window shows and its process is no child of the
    // installer: the desktop shell started it.
    bool StartedThroughTheShell() const
    {
        HWND product = ProductWindow();
        DWORD id = 0;
        if (product) ::GetWindowThreadProcessId(product, &id);
        return id != 0 && ParentProcess(id) != processId_;
    }

    // The products started from this test's folders are closed again.
    void CloseProducts()
    {
        for (int i = 0; i < 10; ++i) {
            HWND product = ProductWindow();
            if (!product) break;
            ::PostMessageW(product, WM_CLOSE, 0, 0);
            WaitFor([&] { return !::IsWindow(product); }, 5000);
        }
    }

    std::string AppName() const { return "Melvane" + suffix_; }

    std::vector<Json::Value> Records() const
    {
        const std::string settings = DefaultDataFolder(AppName()) + AppName() + "_TKSConfigure.ini";
        return collector_.Records(ReadIni(settings, "Base", "DistinctId"));
    }

    size_t Requests() const
    {
        const std::string settings = DefaultDataFolder(AppName()) + AppName() + "_TKSConfigure.ini";
        return collector_.Requests(ReadIni(settings, "Base", "DistinctId")).size();
    }

    // Names of the reports received: the task's, the click's or the view's.
    std::vector<std::string> ReportNames() const
    {
        std::vector<std::string> names;
        for (const Json::Value& record : Records()) {
            const Json::Value& properties = record["properties"];
            names.push_back(properties.isMember("tk_task_name") ? properties["tk_task_name"].asString()
                                                                 : properties["tk_name"].asString());
        }
        return names;
    }

    // Installs until the finish page shows; the folder is the product's.
    void WaitForSuccess(const std::wstring& folder)
    {
        installed_.push_back(folder);
        EXPECT_TRUE(WaitFor([&] { return RegistryValue(L"InstallPath") == folder; }, kInstallWait))
            << "InstallPath=" << Utils::ToNarrow(RegistryValue(L"InstallPath"), CP_UTF8);
    }

    // An earlier installation in folder, as the package leaves one, whose
    // config.ini names language, recorded by its folder alone; without its
    // install.log, which the next install writes again.
    void InstallEarlierVersion(const std::wstring& folder, const wchar_t* language)
    {
        installed_.push_back(folder);
        DWORD id = 0;
        const Utils::UniqueHandle package = StartProgram(
            L"\"" + TestFolder() + L"\\sample-package.exe\" /S -version=1.0.0 -adminact=true -authorizationact=true "
            L"-dsc=false -ssc=false -instdir=\"" + folder + L"\"", id);
        ASSERT_TRUE(package);
        ASSERT_EQ(::WaitForSingleObject(package.Get(), kWindowWait), WAIT_OBJECT_0);
        ASSERT_TRUE(Utils::FileExists(folder + L"\\uninst.ep"));
        ASSERT_TRUE(::DeleteFileW((folder + L"\\install.log").c_str()));
        ::WritePrivateProfileStringW(L"Install", L"Language", language, (folder + L"\\config.ini").c_str());
        ASSERT_TRUE(SetRegistryValue(L"InstallPath", folder));
    }

    // Starts the product installed in folder; its window once it shows.
    HWND StartProduct(const std::wstring& folder, Utils::UniqueHandle& product)
    {
        DWORD id = 0;
        product = StartProgram(L"\"" + folder + L"\\Melvane.exe\"", id);
        return product ? WaitForWindow(id, L"MelvaneDemoWindow") : nullptr;
    }

    // Types text into the custom page's folder field: a click on the edit
    // box opens its native field, whose text the edit box takes at once.
    // The field closes when it loses the focus (a window of another test
    // may take it): a field gone before it took the text is opened again.
    static bool TypeFolder(HWND window, const std::wstring& text)
    {
        return WaitFor(
            [&] {
                HWND field = ::FindWindowExW(window, nullptr, L"Edit", nullptr);
                if (!field) {
                    Click(window, kInstallDirEdit);
                    WaitFor([&] { return ::FindWindowExW(window, nullptr, L"Edit", nullptr) != nullptr; }, 3000);
                    // A click still queued behind the one that opened the
                    // field starts the editing again: let it pass.
                    ::Sleep(500);
                    field = ::FindWindowExW(window, nullptr, L"Edit", nullptr);
                }
                return field && ::SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) != 0;
            },
            kWindowWait);
    }

    // Tells reports whose reason contains part.
    int ReasonsContaining(const std::string& part) const
    {
        int count = 0;
        for (const Json::Value& record : Records()) {
            if (Contains(record["properties"]["tk_reason"].asString(), part)) ++count;
        }
        return count;
    }

    // Clicks the close button until the installer ends, confirming the exit
    // dialog where one asks.
    bool CloseByButton(HWND window)
    {
        return WaitFor(
            [&] {
                Click(window, kMainCloseBtn);
                if (HWND confirm = WaitForWindow(processId_, L"ExitTipWnd", 500)) Click(confirm, kExitYes);
                return ::WaitForSingleObject(process_.Get(), 500) == WAIT_OBJECT_0;
            },
            kWindowWait);
    }

    // Clicks the finish page's button until the product's window shows.
    bool StartProductFromFinishPage(HWND window)
    {
        for (int i = 0; i < 20; ++i) {
            Click(window, kOpenProduceBtn);
            if (WaitFor([&] { return ProductWindow() != nullptr; }, 1000)) return true;
        }
        return false;
    }

    Collector collector_{"ok"};
    TempFolder folder_;
    std::string id_;
    std::string suffix_;
    std::string package_;
    std::string packagePath_;
    std::wstring bin_;
    std::vector<std::wstring> installed_;
    Utils::UniqueHandle process_;
    DWORD processId_ = 0;
};

// A clean machine, the quick install: pages 0, 2, 3, the records, the
// reports in one post at exit and the product started by the finish button.
TEST_F(MainWndTest, QuickInstallOnACleanMachine)
{
    ASSERT_TRUE(Launch());
    HWND window = MainWindow();
    ASSERT_TRUE(window) << "no main window";
    // The skin's size: 600 by 400 client pixels.
    RECT client{};
    ::GetClientRect(window, &client);
    EXPECT_EQ(client.right, 600);
    EXPECT_EQ(client.bottom, 400);
    ::Sleep(500);
    Shot(window, "quick-page0");
    const COLORREF closeButton = PixelAt(window, kMainCloseBtn);

    Click(window, kDefaultInstallBtn);
    // The installing page hides the close button.
    EXPECT_TRUE(WaitFor([&] { return PixelAt(window, kMainCloseBtn) != closeButton; }, kWindowWait));
    Shot(window, "quick-page2");

    // The folder the user's rights call for, as the installer computes it.
    const std::wstring folder = CInstallRecords().DefaultInstallFolder();
    WaitForSuccess(folder);
    EXPECT_TRUE(Utils::FileExists(folder + L"\\Melvane.exe"));
    EXPECT_EQ(RegistryValue(L"UnInstallEp"), folder + L"\\uninst.ep");
    // The finish page brings the close button back. It shows once every
    // record is written: the INI files are rewritten after the registry.
    EXPECT_TRUE(WaitFor([&] { return PixelAt(window, kMainCloseBtn) == closeButton; }, kWindowWait));
    EXPECT_TRUE(Contains(ReadFile(folder + L"\\set.ini"), "AppName=Melvane"));
    EXPECT_TRUE(Contains(ReadFile(folder + L"\\config.ini"), "Language=en-US"));
    Shot(window, "quick-page3");

    // StartupStyle=UserStartup: the finish button starts the product, with
    // the user's rights, and closes.
    EXPECT_TRUE(StartProductFromFinishPage(window));
    EXPECT_TRUE(StartedThroughTheShell());
    EXPECT_EQ(WaitExit(), 0u);
    // The package is deleted once its process has ended, at the latest as
    // the installer ends: a running program's file cannot be deleted.
    EXPECT_FALSE(Utils::FileExists(folder + L"\\__Package_Melvane.exe"));
    EXPECT_EQ(ReportNames(), (std::vector<std::string>{u8"立即安装", u8"安装中", u8"下载器启动", u8"开始下载大包",
                                                       u8"大包下载完毕", u8"安装成功", u8"立即体验"}));
    for (const Json::Value& record : Records()) EXPECT_EQ(record["properties"]["tkc_ab"], "IN");
    EXPECT_EQ(Requests(), 1u);
}

// The custom page: a folder typed with forward slashes gets the product's
// own folder below it, and the unticked desktop shortcut reaches the package.
TEST_F(MainWndTest, CustomInstallIntoATypedFolder)
{
    ASSERT_TRUE(Launch());
    HWND window = MainWindow();
    ASSERT_TRUE(window);
    Click(window, kCustomeBtn);
    // The text goes in as typed, with forward slashes.
    const std::wstring typed = folder_.WidePath() + L"Custom Apps";
    std::wstring slashed = typed;
    for (wchar_t& c : slashed) {
        if (c == L'\\') c = L'/';
    }
    ASSERT_TRUE(TypeFolder(window, slashed));
    Click(window, kCreateDSCb);
    ::Sleep(300);
    Shot(window, "custom-page1");
    Click(window, kCustomeInstallBtn);

    const std::wstring product = typed + L"\\Melvane";
    WaitForSuccess(product);
    const std::string log = ReadFile(product + L"\\install.log");
    EXPECT_TRUE(Contains(log, "-dsc=false\r\n")) << log;
    EXPECT_TRUE(Contains(log, "-ssc=true\r\n")) << log;
    // The finish page's close button ends the run without starting anything.
    ASSERT_TRUE(WaitFor(
        [&] {
            Click(window, kMainCloseBtn);
            return ::WaitForSingleObject(process_.Get(), 500) == WAIT_OBJECT_0;
        },
        kWindowWait));
    EXPECT_EQ(WaitExit(), 0u);
    EXPECT_FALSE(ProductWindow());
    EXPECT_EQ(ReportNames(), (std::vector<std::string>{u8"自定义安装", u8"自定义安装_立即安装", u8"安装中",
                                                       u8"下载器启动", u8"开始下载大包", u8"大包下载完毕",
                                                       u8"安装成功"}));
}

// While installing neither the close button nor Alt+F4 closes the window,
// and a second installer ends at once with -1 and shows nothing.
TEST_F(MainWndTest, InstallingCannotBeClosedAndASecondInstanceLeaves)
{
    // About five seconds of download.
    DlServer::Script(packagePath_, "[]", R"({"rate": 800000})");
    ASSERT_TRUE(Launch());
    HWND window = MainWindow();
    ASSERT_TRUE(window);
    const COLORREF closeButton = PixelAt(window, kMainCloseBtn);
    Click(window, kDefaultInstallBtn);
    ASSERT_TRUE(WaitFor([&] { return PixelAt(window, kMainCloseBtn) != closeButton; }, kWindowWait));

    Click(window, kMainCloseBtn);
    ::PostMessageW(window, WM_SYSKEYDOWN, VK_MENU, 0x20380001);
    ::PostMessageW(window, WM_SYSKEYDOWN, VK_F4, 0x203E0001);
    ::PostMessageW(window, WM_SYSKEYUP, VK_F4, 0xE03E0001);
    ::PostMessageW(window, WM_SYSKEYUP, VK_MENU, 0xC0380001);
    ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    ::Sleep(1000);
    EXPECT_TRUE(::IsWindow(window));
    EXPECT_FALSE(FindTopWindow(processId_, L"ExitTipWnd"));
    Shot(window, "closing-refused");

    DWORD secondId = 0;
    const Utils::UniqueHandle secondProcess = StartProgram(L"\"" + bin_ + L"\\Melvane_Setup.exe\"", secondId);
    ASSERT_TRUE(secondProcess);
    ASSERT_EQ(::WaitForSingleObject(secondProcess.Get(), kWindowWait), WAIT_OBJECT_0);
    DWORD code = 0;
    ::GetExitCodeProcess(secondProcess.Get(), &code);
    EXPECT_EQ(code, static_cast<DWORD>(-1));

    WaitForSuccess(CInstallRecords().DefaultInstallFolder());
    EXPECT_TRUE(StartProductFromFinishPage(window));
    EXPECT_EQ(WaitExit(), 0u);
}

// A failed download: the network dialog. "稍后再试" goes back to the start
// page; "重新安装" tries again into the same folder.
TEST_F(MainWndTest, FailedDownloadOffersToTryAgain)
{
    DlServer::Script(packagePath_, "[]", R"({"status": 404})", "*");
    ASSERT_TRUE(Launch());
    HWND window = MainWindow();
    ASSERT_TRUE(window);
    Click(window, kDefaultInstallBtn);
    HWND dialog = WaitForWindow(processId_, L"NetworkTipWnd");
    ASSERT_TRUE(dialog) << "no network dialog";
    Shot(dialog, "network-dialog");
    ASSERT_TRUE(ClickToClose(dialog, kNetworkLater));
    // Back on the start page: the quick install button works again.
    Click(window, kDefaultInstallBtn);
    dialog = WaitForWindow(processId_, L"NetworkTipWnd");
    ASSERT_TRUE(dialog) << "no network dialog the second time";
    DlServer::Script(packagePath_, "[]", "{}", "*");
    ASSERT_TRUE(ClickToClose(dialog, kNetworkReinstall));

    const std::wstring folder = CInstallRecords().DefaultInstallFolder();
    WaitForSuccess(folder);
    EXPECT_FALSE(Utils::FileExists(folder + L"\\__Package_Melvane.exe"));
    EXPECT_TRUE(StartProductFromFinishPage(window));
    EXPECT_EQ(WaitExit(), 0u);
    // One diagnosis for each failed download, with the folder's rights.
    EXPECT_EQ(ReasonsContaining(u8"4.缓存读写权限=可读；5.服务器连接状态code="), 2);
    EXPECT_EQ(ReportNames().back(), u8"立即体验");
}

// A sign-in portal answers the package's address with its login page: the
// failure dialog says the network wants a sign-in, its second button opens
// the browser on the probe address and the dialog stays for the retry. From
// the second failure on, with the portal gone and the server failing, the
// dialog says it is the server's fault and offers the manual download page.
TEST_F(MainWndTest, AFailedDownloadSaysItsCauseAndOffersWhatHelps)
{
    const std::string probe = DlServer::Base() + "/connectivity-probe.txt";
    const std::string manual = DlServer::Base() + "/manual-download-" + id_ + ".html";
    DlServer::Script(packagePath_, "[]", R"({"page": "<!DOCTYPE html><html><body>login</body></html>"})", "*");
    ASSERT_TRUE(Launch(L"-manualdownloadurl=" + ToWide(manual)));
    HWND window = MainWindow();
    ASSERT_TRUE(window);
    Click(window, kDefaultInstallBtn);
    HWND dialog = WaitForWindow(processId_, L"NetworkTipWnd");
    ASSERT_TRUE(dialog) << ReadLog();
    Shot(dialog, "portal-dialog");
    ASSERT_TRUE(ClickToClose(dialog, kNetworkLater));  // "去登录"
    dialog = WaitForWindow(processId_, L"NetworkTipWnd");
    ASSERT_TRUE(dialog) << "the dialog comes again for the retry";
    EXPECT_TRUE(Contains(ReadLog(), "opened " + probe)) << ReadLog();

    DlServer::Script(packagePath_, "[]", R"({"status": 503})", "*");
    ASSERT_TRUE(ClickToClose(dialog, kNetworkReinstall));
    dialog = WaitForWindow(processId_, L"NetworkTipWnd");
    ASSERT_TRUE(dialog) << ReadLog();
    Shot(dialog, "server-error-dialog");
    ASSERT_TRUE(ClickToClose(dialog, kNetworkLater));  // "手动下载"
    dialog = WaitForWindow(processId_, L"NetworkTipWnd");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(Contains(ReadLog(), "opened " + manual)) << ReadLog();
    ASSERT_TRUE(ClickToClose(dialog, kMessageClose));
    DlServer::Script(packagePath_, "[]", "{}", "*");
    ASSERT_TRUE(CloseByButton(window));
    EXPECT_EQ(WaitExit(), 0u);
    EXPECT_EQ(ReasonsContaining(u8"6.诊断=captive-portal"), 1);
    EXPECT_EQ(ReasonsContaining(u8"6.诊断=server-error"), 1);
}

// An earlier installation: the already-installed dialog. "安装最新版本"
// replaces it; next time "打开软件" starts it and the installer leaves.
TEST_F(MainWndTest, AnEarlierInstallationIsUpdatedOrOpened)
{
    const std::wstring folder = CInstallRecords().DefaultInstallFolder();
    ASSERT_TRUE(Launch());
    HWND window = MainWindow();
    ASSERT_TRUE(window);
    Click(window, kDefaultInstallBtn);
    WaitForSuccess(folder);
    ASSERT_TRUE(StartProductFromFinishPage(window));
    ASSERT_EQ(WaitExit(), 0u);
    CloseProducts();

    ASSERT_TRUE(Launch());
    HWND dialog = WaitForWindow(processId_, L"InstalledPathTipWnd");
    ASSERT_TRUE(dialog) << "no already-installed dialog";
    Shot(dialog, "installed-dialog");
    ::DeleteFileW((folder + L"\\install.log").c_str());
    ASSERT_TRUE(ClickToClose(dialog, kInstalledUpdate));
    // The old version goes first, then the new one is installed in its place.
    window = MainWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(WaitFor([&] { return Utils::FileExists(folder + L"\\install.log"); }, kInstallWait));
    ASSERT_TRUE(StartProductFromFinishPage(window));
    EXPECT_EQ(WaitExit(), 0u);
    CloseProducts();

    ASSERT_TRUE(Launch());
    dialog = WaitForWindow(processId_, L"InstalledPathTipWnd");
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(ClickToClose(dialog, kInstalledOpen));
    EXPECT_TRUE(WaitFor([&] { return ProductWindow() != nullptr; }, kWindowWait));
    EXPECT_EQ(WaitExit(), 0u);
    // Started through the desktop shell, with the user's rights: not a
    // child of the installer.
    EXPECT_TRUE(StartedThroughTheShell()) << ReadLog();
    CloseProducts();

    // With the product's program gone, "打开软件" says so and installs it again.
    ASSERT_TRUE(::DeleteFileW((folder + L"\\Melvane.exe").c_str()));
    ASSERT_TRUE(Launch());
    dialog = WaitForWindow(processId_, L"InstalledPathTipWnd");
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(ClickToClose(dialog, kInstalledOpen));
    HWND missing = WaitForWindow(processId_, L"MessageBox1Wnd");
    ASSERT_TRUE(missing) << ReadLog();
    Shot(missing, "product-missing");
    ASSERT_TRUE(ClickToClose(missing, kMessageClose));
    EXPECT_TRUE(WaitFor([&] { return Utils::FileExists(folder + L"\\Melvane.exe"); }, kInstallWait)) << ReadLog();
    window = MainWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(CloseByButton(window));
    EXPECT_EQ(WaitExit(), 0u);
}

// The product running when the installer starts over an installation: one
// message, then the window closes.
TEST_F(MainWndTest, TheProductRunningAtStart)
{
    const std::wstring folder = folder_.WidePath() + L"Old";
    installed_.push_back(folder);
    ASSERT_TRUE(Utils::CreateDirectories(folder));
    ASSERT_TRUE(::CopyFileW((TestFolder() + L"\\Melvane.exe").c_str(), (folder + L"\\Melvane.exe").c_str(), FALSE));
    ASSERT_TRUE(SetRegistryValue(L"InstallPath", folder));
    Utils::UniqueHandle product;
    ASSERT_TRUE(StartProduct(folder, product));

    ASSERT_TRUE(Launch());
    HWND message = WaitForWindow(processId_, L"MessageBox1Wnd");
    ASSERT_TRUE(message) << "no message";
    // Over the main window, shown and owning it.
    HWND window = FindTopWindow(processId_, L"MainWnd");
    ASSERT_TRUE(window);
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_EQ(::GetWindow(message, GW_OWNER), window);
    Shot(message, "product-running");
    ASSERT_TRUE(ClickToClose(message, kMessageClose));
    EXPECT_EQ(WaitExit(), 0u);
    ::TerminateProcess(product.Get(), 0);
    ::WaitForSingleObject(product.Get(), 10000);
}

// The package fails: its own text in the failure message, the reason
// reported, and the wizard back on its first page, from which the user
// can leave.
TEST_F(MainWndTest, AFailedInstallationShowsThePackagesText)
{
    ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", L"error");
    ASSERT_TRUE(Launch());
    HWND window = MainWindow();
    ASSERT_TRUE(window);
    const COLORREF closeButton = PixelAt(window, kMainCloseBtn);
    Click(window, kDefaultInstallBtn);
    HWND message = WaitForWindow(processId_, L"MessageBox2Wnd", kInstallWait);
    ASSERT_TRUE(message) << "no failure message";
    Shot(message, "install-failed");
    const std::wstring folder = CInstallRecords().DefaultInstallFolder();
    installed_.push_back(folder);
    EXPECT_TRUE(WaitFor([&] { return !Utils::FileExists(folder + L"\\__Package_Melvane.exe"); }, kWindowWait));
    ASSERT_TRUE(ClickToClose(message, kMessageClose));

    // Page 0 again: the close button is back and asks before leaving.
    EXPECT_TRUE(WaitFor([&] { return PixelAt(window, kMainCloseBtn) == closeButton; }, kWindowWait));
    Shot(window, "install-failed-page0");
    EXPECT_TRUE(RegistryValue(L"InstallPath").empty());
    ASSERT_TRUE(CloseByButton(window));
    EXPECT_EQ(WaitExit(), 0u);
    EXPECT_EQ(ReasonsContaining(u8":1.code=1000；2.msg=磁盘写入失败"), 1);
    EXPECT_EQ(Requests(), 1u);
}

// The network checked on a worker first (Wine reports a connected one),
// then the package asks the window to close itself five seconds after
// success: it is still there a moment after success and gone later, with
// the product not started.
TEST_F(MainWndTest, TheFinishPageClosesItselfWhenThePackageSaysSo)
{
    Configure(L"IsCheckNet", L"true");
    ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", L"close:5000");
    ASSERT_TRUE(Launch());
    HWND window = MainWindow();
    ASSERT_TRUE(window);
    Click(window, kDefaultInstallBtn);
    WaitForSuccess(CInstallRecords().DefaultInstallFolder());
    EXPECT_EQ(::WaitForSingleObject(process_.Get(), 1000), static_cast<DWORD>(WAIT_TIMEOUT)) << "closed at once";
    Shot(window, "finish-close-detention");
    EXPECT_EQ(WaitExit(kWindowWait), 0u);
    EXPECT_FALSE(ProductWindow());
    EXPECT_EQ(ReportNames(), (std::vector<std::string>{u8"立即安装", u8"安装中", u8"下载器启动", u8"开始下载大包",
                                                       u8"大包下载完毕", u8"安装成功"}));
}

// With InsNew an earlier installation is updated without asking, but not
// while the product runs: the installing page waits for it and keeps
// drawing its animation meanwhile. The update keeps the installation's
// language.
TEST_F(MainWndTest, InsNewWaitsForTheProductWithTheWindowAlive)
{
    const std::wstring folder = folder_.WidePath() + L"Earlier";
    InstallEarlierVersion(folder, L"zh-TW");
    Utils::UniqueHandle product;
    HWND productWindow = StartProduct(folder, product);
    ASSERT_TRUE(productWindow);

    ASSERT_TRUE(Launch(L"-insnew=true"));
    HWND window = MainWindow();
    ASSERT_TRUE(window);
    // No question about the earlier installation (the wait's own question
    // comes only after a few seconds).
    EXPECT_FALSE(FindTopWindow(processId_, L"InstalledPathTipWnd"));
    // The animation runs: the page keeps changing while nothing else does.
    unsigned long long last = ClientDigest(window);
    int changes = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            const unsigned long long now = ClientDigest(window);
            if (now != last) ++changes;
            last = now;
            return changes >= 3;
        },
        kWindowWait));
    DWORD_PTR answer = 0;
    EXPECT_TRUE(::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer));
    Shot(window, "insnew-waiting");
    EXPECT_FALSE(FindTopWindow(processId_, L"MessageBox1Wnd"));
    // The old version stays until the product has gone.
    EXPECT_TRUE(Utils::FileExists(folder + L"\\Melvane.dat"));

    // Once the product has gone (a question about it meanwhile goes too),
    // the update goes on.
    ::PostMessageW(productWindow, WM_CLOSE, 0, 0);
    ASSERT_EQ(::WaitForSingleObject(product.Get(), kWindowWait), WAIT_OBJECT_0);
    EXPECT_TRUE(WaitFor([&] { return !FindTopWindow(processId_, L"InstalledPathTipWnd"); }, kWindowWait));
    // Success records the uninstaller the package reports.
    EXPECT_TRUE(WaitFor([&] { return RegistryValue(L"UnInstallEp") == folder + L"\\uninst.ep"; }, kInstallWait));
    ASSERT_TRUE(CloseByButton(window));
    EXPECT_EQ(WaitExit(), 0u);
    EXPECT_TRUE(Contains(ReadFile(folder + L"\\config.ini"), "Language=zh-TW"));
    const std::string log = ReadFile(folder + L"\\install.log");
    EXPECT_TRUE(Contains(log, "-dsc=true\r\n")) << log;
}

// Start paths pressed again while the network check of the first press runs
// (made to take three seconds): one install, or with "是" on the exit
// dialog none at all; the window answers messages throughout.
class MainWndGuards : public MainWndTest {
protected:
    void SetUp() override
    {
        MainWndTest::SetUp();
        Configure(L"IsCheckNet", L"true");
        ::SetEnvironmentVariableW(L"MELVANE_NETWORK_CHECK_DELAY_MS", L"3000");
    }
    void TearDown() override
    {
        ::SetEnvironmentVariableW(L"MELVANE_NETWORK_CHECK_DELAY_MS", nullptr);
        MainWndTest::TearDown();
    }

    // Runs for ms milliseconds, failing when the window once took longer
    // than 200 ms to answer a message.
    void StaysResponsive(HWND window, DWORD ms)
    {
        const DWORD begin = ::GetTickCount();
        while (::GetTickCount() - begin < ms && ::IsWindow(window)) {
            DWORD_PTR answer = 0;
            const DWORD sent = ::GetTickCount();
            if (!::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 200, &answer) && ::IsWindow(window)) {
                ADD_FAILURE() << "the window did not answer within 200 ms, " << (sent - begin) << " ms in";
                return;
            }
            ::Sleep(50);
        }
    }

    static int Count(const std::string& text, const std::string& part)
    {
        int count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    }
};

TEST_F(MainWndGuards, OneInstallWhateverIsPressedWhileTheNetworkCheckRuns)
{
    {
        const Utils::ComApartment com;
        if (Utils::CheckNetwork() >= Utils::kNetworkPoor) {
            GTEST_SKIP() << "this machine's network check reports a poor network: no install can start";
        }
    }
    struct Case {
        const char* name;
        bool customPage;
        std::function<void(HWND)> presses;
    };
    const Case cases[] = {
        {"double click", false,
         [](HWND window) {
             Click(window, kDefaultInstallBtn);
             const LPARAM at = MAKELPARAM(kDefaultInstallBtn.x, kDefaultInstallBtn.y);
             ::PostMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
             ::PostMessageW(window, WM_LBUTTONUP, 0, at);
         }},
        {"install then custom", false,
         [](HWND window) {
             Click(window, kDefaultInstallBtn);
             ::Sleep(300);
             Click(window, kCustomeBtn);
             ::Sleep(300);
             Click(window, kCustomeInstallBtn);
         }},
        {"install, back, install", true,
         [](HWND window) {
             Click(window, kCustomeInstallBtn);
             ::Sleep(300);
             Click(window, kBackBtn);
             ::Sleep(300);
             Click(window, kDefaultInstallBtn);
             Click(window, kCustomeInstallBtn);
         }},
    };
    const std::wstring folder = CInstallRecords().DefaultInstallFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kRegistryKey);
        ::DeleteFileW(LogPath().c_str());
        ASSERT_TRUE(Launch());
        HWND window = MainWindow();
        ASSERT_TRUE(window);
        if (c.customPage) {
            Click(window, kCustomeBtn);
            ::Sleep(500);
        }
        c.presses(window);
        StaysResponsive(window, 4000);
        WaitForSuccess(folder);
        StaysResponsive(window, 500);
        const std::string log = ReadFile(LogPath());
        EXPECT_EQ(Count(log, "DL_CODE_START"), 1) << log;
        ASSERT_TRUE(CloseByButton(window));
        EXPECT_EQ(WaitExit(), 0u);
    }
    int installing = 0;
    for (const std::string& name : ReportNames()) installing += name == u8"安装中";
    EXPECT_EQ(installing, 3);
}

// Folders typed on the custom page that cannot work: a message that names
// the problem, the custom page stays, nothing made, nothing downloaded.
TEST_F(MainWndGuards, UnusableFoldersAreRefusedOnTheCustomPage)
{
    const std::wstring base = folder_.WidePath();
    ASSERT_TRUE(WriteFileBytes(base + L"file.txt", "a file"));
    const struct {
        std::wstring typed;
        std::string message;
    } cases[] = {
        {L"  ", u8"请选择安装位置"},
        {L"Apps", u8"请填写完整的安装路径"},
        {base + L"file.txt", u8"安装路径中有同名文件"},
    };
    ASSERT_TRUE(Launch());
    HWND window = MainWindow();
    ASSERT_TRUE(window);
    Click(window, kCustomeBtn);
    ::Sleep(500);
    for (const auto& c : cases) {
        SCOPED_TRACE(Utils::ToNarrow(c.typed, CP_UTF8));
        ASSERT_TRUE(TypeFolder(window, c.typed));
        Click(window, kCustomeInstallBtn);
        HWND dialog = WaitForWindow(processId_, L"MessageBox2Wnd", 10000);
        ASSERT_TRUE(dialog) << ReadLog();
        Shot(dialog, "folder-refused");
        ASSERT_TRUE(ClickToClose(dialog, kMessageClose));
        EXPECT_TRUE(Contains(ReadFile(LogPath()), c.message)) << ReadLog();
        // Still the custom page, its folder field focused: the field edits
        // in a native edit window of its own while it has the focus.
        EXPECT_TRUE(WaitFor(
            [&] {
                const HWND edit = ::FindWindowExW(window, nullptr, L"Edit", nullptr);
                return edit != nullptr && ::IsWindowVisible(edit);
            },
            5000));
    }
    const std::string log = ReadFile(LogPath());
    EXPECT_FALSE(Contains(log, "DL_TYPE=")) << log;
    EXPECT_EQ(::GetFileAttributesW((base + L"file.txt\\Melvane").c_str()), INVALID_FILE_ATTRIBUTES);
    for (const std::string& name : ReportNames()) EXPECT_NE(name, u8"安装中");
    ASSERT_TRUE(CloseByButton(window));
    EXPECT_EQ(WaitExit(), 0u);
}

// A second launch while the first installer's window is open ends with -1
// and brings that window to the front.
TEST_F(MainWndGuards, ASecondLaunchBringsTheFirstToTheFront)
{
    ASSERT_TRUE(Launch());
    HWND window = MainWindow();
    ASSERT_TRUE(window);
    // Another window in front of it: one of this test's own.
    HWND other = ::CreateWindowExW(0, L"STATIC", L"in front", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr,
                                   nullptr, nullptr);
    ASSERT_TRUE(other);
    ::SetForegroundWindow(other);
    ASSERT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == other; }, 5000));

    DWORD id = 0;
    const Utils::UniqueHandle second = StartProgram(L"\"" + bin_ + L"\\Melvane_Setup.exe\"", id);
    ASSERT_TRUE(second);
    ASSERT_EQ(::WaitForSingleObject(second.Get(), kWindowWait), WAIT_OBJECT_0);
    DWORD code = 0;
    ::GetExitCodeProcess(second.Get(), &code);
    EXPECT_EQ(code, static_cast<DWORD>(-1));
    EXPECT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == window; }, 5000));
    ::DestroyWindow(other);
    ASSERT_TRUE(CloseByButton(window));
    EXPECT_EQ(WaitExit(), 0u);
}

// A second launch while an installer installs silently, with no window to
// bring forward: a message says that an installer is running, and the
// second one ends with -1 once it is read; the silent install goes on.
TEST_F(MainWndGuards, ASecondLaunchDuringASilentInstallSaysOneIsRunning)
{
    // About five seconds of download.
    DlServer::Script(packagePath_, "[]", R"({"rate": 800000})");
    ASSERT_TRUE(Launch(L"-silent -ischecknet=false"));
    ASSERT_TRUE(WaitFor([&] { return Contains(ReadLog(), "DL_CODE_START"); }, kWindowWait)) << ReadLog();

    DWORD id = 0;
    const Utils::UniqueHandle second = StartProgram(L"\"" + bin_ + L"\\Melvane_Setup.exe\"", id);
    ASSERT_TRUE(second);
    HWND message = WaitForWindow(id, L"#32770");
    ASSERT_TRUE(message) << "no message";
    Shot(message, "second-launch-during-silent-install");
    wchar_t text[256] = {};
    ::GetDlgItemTextW(message, 0xFFFF, text, 256);
    EXPECT_STREQ(text, L"另一个安装程序正在运行，请等待它完成后再试");
    ::PostMessageW(message, WM_COMMAND, IDOK, 0);
    ASSERT_EQ(::WaitForSingleObject(second.Get(), kWindowWait), WAIT_OBJECT_0);
    DWORD code = 0;
    ::GetExitCodeProcess(second.Get(), &code);
    EXPECT_EQ(code, static_cast<DWORD>(-1));

    WaitForSuccess(CInstallRecords().DefaultInstallFolder());
    EXPECT_EQ(WaitExit(kInstallWait), 0u);
}

TEST_F(MainWndGuards, YesOnTheExitDialogWhileTheCheckRunsStartsNothing)
{
    ASSERT_TRUE(Launch());
    HWND window = MainWindow();
    ASSERT_TRUE(window);
    Click(window, kDefaultInstallBtn);
    ::Sleep(300);
    Click(window, kMainCloseBtn);
    HWND confirm = WaitForWindow(processId_, L"ExitTipWnd", 5000);
    ASSERT_TRUE(confirm);
    // The check answers while the dialog is open.
    ::Sleep(4000);
    ASSERT_TRUE(ClickToClose(confirm, kExitYes));
    EXPECT_EQ(WaitExit(), 0u);
    const std::string log = ReadFile(LogPath());
    EXPECT_FALSE(Contains(log, "DL_TYPE=")) << log;
    for (const std::string& name : ReportNames()) EXPECT_NE(name, u8"安装中");
}

// An update (-insnew) waits for the product of the installation it
// replaces, and for nothing else: a program of its name elsewhere does not
// hold it up. When the product still runs after a few seconds, a dialog
// names it: "取消" leaves the old version and the installer; "关闭并继续"
// closes it and updates, or, when it does not end within the limit, says so
// and leaves.
TEST_F(MainWndGuards, AnUpdateWaitsForItsOwnProductAndAsksAboutIt)
{
    const std::wstring folder = folder_.WidePath() + L"Earlier";
    const std::wstring elsewhere = folder_.WidePath() + L"Elsewhere";
    ASSERT_TRUE(Utils::CreateDirectories(elsewhere));
    ASSERT_TRUE(::CopyFileW((TestFolder() + L"\\Melvane.exe").c_str(), (elsewhere + L"\\Melvane.exe").c_str(), FALSE));
    enum class Answer { None, Cancel, CloseAndContinue };
    const struct {
        const char* name;
        std::wstring program;
        const wchar_t* args;
        Answer answer;
        bool updated;
    } cases[] = {
        {"a program of its name elsewhere", elsewhere + L"\\Melvane.exe", L"-ignoreclose", Answer::None, true},
        {"cancel", folder + L"\\Melvane.exe", L"-ignoreclose", Answer::Cancel, false},
        {"close and continue", folder + L"\\Melvane.exe", L"", Answer::CloseAndContinue, true},
        {"close and continue, no answer", folder + L"\\Melvane.exe", L"-ignoreclose", Answer::CloseAndContinue, false},
    };
    ::SetEnvironmentVariableW(L"MELVANE_PRODUCT_EXIT_LIMIT_MS", L"2000");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileW(LogPath().c_str());
        InstallEarlierVersion(folder, L"en-US");
        DWORD id = 0;
        const Utils::UniqueHandle product = StartProgram(L"\"" + c.program + L"\" " + c.args, id);
        ASSERT_TRUE(product);
        ASSERT_TRUE(WaitForWindow(id, L"MelvaneDemoWindow"));

        ASSERT_TRUE(Launch(L"-insnew=true"));
        HWND window = MainWindow();
        ASSERT_TRUE(window);
        if (c.answer == Answer::None) {
            EXPECT_TRUE(WaitFor([&] { return RegistryValue(L"UnInstallEp") == folder + L"\\uninst.ep"; }, kInstallWait))
                << ReadLog();
            EXPECT_FALSE(FindTopWindow(processId_, L"InstalledPathTipWnd"));
            ASSERT_TRUE(CloseByButton(window));
        } else {
            HWND ask = WaitForWindow(processId_, L"InstalledPathTipWnd");
            ASSERT_TRUE(ask) << ReadLog();
            EXPECT_EQ(::GetWindow(ask, GW_OWNER), window);
            Shot(ask, "product-wait-asks");
            // The old version stays while the product runs.
            EXPECT_FALSE(Contains(ReadFile(LogPath()), "UNIST_CODE_PROGRESS"));
            if (c.answer == Answer::Cancel) {
                ASSERT_TRUE(ClickToClose(ask, BottomButton(ask, kInstalledOpen.x)));
            } else {
                ASSERT_TRUE(ClickToClose(ask, BottomButton(ask, kInstalledUpdate.x)));
                if (c.updated) {
                    EXPECT_EQ(::WaitForSingleObject(product.Get(), kWindowWait), WAIT_OBJECT_0);
                    EXPECT_TRUE(WaitFor([&] { return RegistryValue(L"UnInstallEp") == folder + L"\\uninst.ep"; },
                                        kInstallWait))
                        << ReadLog();
                    ASSERT_TRUE(CloseByButton(window));
                } else {
                    HWND gaveUp = WaitForWindow(processId_, L"MessageBox1Wnd");
                    ASSERT_TRUE(gaveUp) << ReadLog();
                    Shot(gaveUp, "product-wait-gave-up");
                    ASSERT_TRUE(ClickToClose(gaveUp, kMessageClose));
                }
            }
        }
        // The installer leaves by itself or by its close button, cleanly.
        EXPECT_EQ(WaitExit(), 0u);
        const std::string log = ReadFile(LogPath());
        EXPECT_EQ(Contains(log, "UNIST_CODE_SUCCESS"), c.updated) << log;
        EXPECT_EQ(Contains(log, "INSTALL_SUCCESS"), c.updated) << log;
        EXPECT_TRUE(Utils::FileExists(folder + L"\\Melvane.exe"));
        EXPECT_EQ(::WaitForSingleObject(product.Get(), 0) == WAIT_OBJECT_0, c.answer == Answer::CloseAndContinue && c.updated);
        ::TerminateProcess(product.Get(), 0);
        ::WaitForSingleObject(product.Get(), 10000);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kRegistryKey);
    }
    ::SetEnvironmentVariableW(L"MELVANE_PRODUCT_EXIT_LIMIT_MS", nullptr);
}

// The install folder is checked off the window thread (here made to take
// its time): the window answers meanwhile, a check within the limit lets
// the install go on, and one beyond it ends in a message that the folder
// does not answer, with nothing started.
TEST_F(MainWndGuards, ASlowFolderKeepsTheWindowAnsweringAndIsGivenUp)
{
    const std::wstring folder = CInstallRecords().DefaultInstallFolder();
    const struct {
        const char* name;
        const wchar_t* delay;
        bool installs;
    } cases[] = {
        {"slow, within the limit", L"2000", true},
        {"no answer within the limit", L"8000", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kRegistryKey);
        ::DeleteFileW(LogPath().c_str());
        ::SetEnvironmentVariableW(L"MELVANE_FOLDER_CHECK_DELAY_MS", c.delay);
        ASSERT_TRUE(Launch());
        ::SetEnvironmentVariableW(L"MELVANE_FOLDER_CHECK_DELAY_MS", nullptr);
        HWND window = MainWindow();
        ASSERT_TRUE(window);
        Click(window, kDefaultInstallBtn);
        // The click itself is handled first; then the check runs.
        ::Sleep(500);
        StaysResponsive(window, 4000);
        if (c.installs) {
            WaitForSuccess(folder);
        } else {
            HWND message = WaitForWindow(processId_, L"MessageBox2Wnd", 10000);
            ASSERT_TRUE(message) << ReadLog();
            Shot(message, "folder-no-answer");
            ASSERT_TRUE(ClickToClose(message, kMessageClose));
            const std::string log = ReadFile(LogPath());
            EXPECT_TRUE(Contains(log, u8"所选文件夹没有响应")) << log;
            EXPECT_FALSE(Contains(log, "DL_TYPE=")) << log;
        }
        StaysResponsive(window, 500);
        ASSERT_TRUE(CloseByButton(window));
        EXPECT_EQ(WaitExit(), 0u);
    }
}

// Where no desktop shell answers, what the installer opens for the user (the
// address the package names, then the product) runs with a token whose
// Administrators group is deny-only and which holds no privilege but change
// notification, never with the installer's own.
TEST_F(MainWndGuards, WithoutADesktopShellWhatItOpensRunsWithFewerRights)
{
    // The package's address opens in the demo product, registered as the
    // program of its scheme.
    const std::wstring scheme = L"melvane-test-" + ToWide(id_);
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CLASSES_ROOT, (scheme + L"\\shell\\open\\command").c_str(), 0, nullptr, 0,
                                KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring handler = L"\"" + TestFolder() + L"\\Melvane.exe\" \"%1\"";
    ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(handler.c_str()),
                     static_cast<DWORD>((handler.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CLASSES_ROOT, scheme.c_str(), L"URL Protocol", REG_SZ, L"", sizeof(wchar_t)),
              ERROR_SUCCESS);

    ::SetEnvironmentVariableW(L"MELVANE_DESKTOP_SHELL", L"none");
    ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", (L"starturl:" + scheme + L":start").c_str());
    ASSERT_TRUE(Launch());
    ::SetEnvironmentVariableW(L"MELVANE_DESKTOP_SHELL", nullptr);
    ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", nullptr);
    HWND window = MainWindow();
    ASSERT_TRUE(window);
    // The installer itself holds the group, as an administrator's does.
    EXPECT_TRUE(Contains(TokenRights(processId_), "Administrators enabled")) << TokenRights(processId_);
    Click(window, kDefaultInstallBtn);
    WaitForSuccess(CInstallRecords().DefaultInstallFolder());
    EXPECT_TRUE(StartProductFromFinishPage(window)) << ReadLog();
    HWND address = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (address = FindProgramWindow(L"MelvaneDemoWindow", TestFolder())) != nullptr; },
                        kWindowWait))
        << ReadLog();
    EXPECT_EQ(WaitExit(), 0u);
    const std::string restricted = "Administrators deny-only; privileges: SeChangeNotifyPrivilege";
    for (HWND opened : {ProductWindow(), address}) {
        DWORD id = 0;
        ::GetWindowThreadProcessId(opened, &id);
        EXPECT_EQ(TokenRights(id), restricted);
        if (opened) ::PostMessageW(opened, WM_CLOSE, 0, 0);
    }
    const std::string log = ReadFile(LogPath());
    EXPECT_EQ(Count(log, "is opened with the administrator group deny-only and no privileges"), 2) << log;
    EXPECT_FALSE(Contains(log, "through the desktop shell")) << log;
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, scheme.c_str());
}

// The package fetched while the first page shows: into a folder of the
// installer's own in the package cache, taken over by the install.
class MainWndEarly : public MainWndTest {
protected:
    void SetUp() override
    {
        MainWndTest::SetUp();
        Configure(L"EarlyDownload", L"true");
        // Sent slowly, the 4 MB sample package takes about four seconds.
        DlServer::Script(packagePath_, "[]", R"({"rate": 1000000})");
    }

    // The package cache of this test program's installers (see the tests'
    // main), with a trailing backslash.
    static std::wstring CacheFolder()
    {
        wchar_t data[MAX_PATH] = {};
        ::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, data);
        wchar_t tag[64] = {};
        ::GetEnvironmentVariableW(L"MELVANE_PACKAGE_CACHE_TAG", tag, 64);
        return std::wstring(data) + L"\\MelvaneSetupCache-" + tag + L"\\";
    }

    // The early downloads' folders in the package cache, and any left in
    // the installer's temporary folder (where none may be).
    static std::vector<std::wstring> EarlyFolders()
    {
        std::vector<std::wstring> found;
        for (const std::wstring& parent : {CacheFolder(), Utils::GetTempFolder()}) {
            WIN32_FIND_DATAW data{};
            HANDLE find = ::FindFirstFileW((parent + L"Melvane_early_*").c_str(), &data);
            if (find == INVALID_HANDLE_VALUE) continue;
            do {
                found.push_back(parent + data.cFileName);
            } while (::FindNextFileW(find, &data));
            ::FindClose(find);
        }
        return found;
    }

    // The package's body asked for: GET requests of its digest path.
    int PackageBodies() const { return DlServer::Count(DlServer::Requests(packagePath_), "GET"); }

    bool Logged(const char* text) const { return Contains(ReadFile(LogPath()), text); }

    // The duration "大包下载完毕" reports among the records from the first
    // one on, in seconds; -1 without the report.
    double DownloadDuration(size_t first) const
    {
        const std::vector<Json::Value> records = Records();
        for (size_t i = first; i < records.size(); ++i) {
            const Json::Value& properties = records[i]["properties"];
            if (properties["tk_task_name"].asString() == u8"大包下载完毕") {
                return properties["tk_task_elapsed"].asDouble();
            }
        }
        return -1.0;
    }

    // Quick install from the first page; the close button ends the run.
    void InstallAndClose(HWND window)
    {
        Click(window, kDefaultInstallBtn);
        const std::wstring folder = CInstallRecords().DefaultInstallFolder();
        WaitForSuccess(folder);
        EXPECT_TRUE(Utils::FileExists(folder + L"\\Melvane.exe"));
        ASSERT_TRUE(CloseByButton(window));
        EXPECT_EQ(WaitExit(), 0u);
        EXPECT_FALSE(Utils::FileExists(folder + L"\\__Package_Melvane.exe"));
    }
};

// Install pressed before any byte came, while the package comes, and after
// it has come: one download of the body, taken over by the install, which
// reports it in order with the time it really took; nothing is left in the
// temporary folder.
TEST_F(MainWndEarly, TheInstallTakesTheEarlyDownloadOver)
{
    const struct {
        const char* name;
        const char* waitFor;  // in the log before the click; "" for none
        DWORD pause;          // then, milliseconds
        double atLeast;       // seconds the download report must count
    } cases[] = {
        {"at once", "", 0, 3.0},
        {"while it comes", "early download started", 1500, 3.0},
        {"once it is complete", "the early download is complete", 2000, 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(::DeleteFileW(LogPath().c_str()) || !Utils::FileExists(LogPath()));
        const int bodiesBefore = PackageBodies();
        const size_t recordsBefore = Records().size();
        ASSERT_TRUE(Launch());
        HWND window = MainWindow();
        ASSERT_TRUE(window);
        if (*c.waitFor) {
            ASSERT_TRUE(WaitFor([&] { return Logged(c.waitFor); }, kWindowWait)) << ReadLog();
        }
        ::Sleep(c.pause);
        InstallAndClose(window);
        if (HasFailure()) return;
        EXPECT_EQ(PackageBodies() - bodiesBefore, 1) << ReadLog();
        EXPECT_TRUE(Logged("the install takes over the early download")) << ReadLog();
        EXPECT_FALSE(Logged("DL_CODE_FAIL")) << ReadLog();
        std::vector<std::string> names;
        const std::vector<Json::Value> records = Records();
        for (size_t i = recordsBefore; i < records.size(); ++i) {
            const Json::Value& properties = records[i]["properties"];
            names.push_back(properties.isMember("tk_task_name") ? properties["tk_task_name"].asString()
                                                                 : properties["tk_name"].asString());
        }
        EXPECT_EQ(names, (std::vector<std::string>{u8"立即安装", u8"安装中", u8"下载器启动", u8"开始下载大包",
                                                   u8"大包下载完毕", u8"安装成功"}));
        EXPECT_GE(DownloadDuration(recordsBefore), c.atLeast);
        EXPECT_TRUE(EarlyFolders().empty());
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kRegistryKey);
    }
}

// An install folder on another volume than the package cache (the host's
// memory file system, through Wine's drive of the host's root): the package
// is copied there, and checked there before it runs.
TEST_F(MainWndEarly, AnotherVolumeGetsACheckedCopy)
{
    const std::wstring typed = L"Z:\\dev\\shm\\" + ToWide(id_);
    ASSERT_TRUE(Launch());
    HWND window = MainWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitFor([&] { return Logged("the early download is complete"); }, kInstallWait)) << ReadLog();
    Click(window, kCustomeBtn);
    ASSERT_TRUE(TypeFolder(window, typed));
    Click(window, kCustomeInstallBtn);
    const std::wstring product = typed + L"\\Melvane";
    installed_.push_back(typed);
    WaitForSuccess(product);
    EXPECT_TRUE(Logged("the package moved to Z:")) << ReadLog();
    EXPECT_TRUE(Logged("package to run: signature")) << ReadLog();
    EXPECT_TRUE(Utils::FileExists(product + L"\\Melvane.exe"));
    EXPECT_TRUE(EarlyFolders().empty());
    ASSERT_TRUE(CloseByButton(window));
    EXPECT_EQ(WaitExit(), 0u);
}

// An early download that fails (the server refuses the package every time)
// leaves the install to download the package itself.
TEST_F(MainWndEarly, AFailedEarlyDownloadLeavesTheInstallToDownload)
{
    DlServer::Script(packagePath_, "[]", R"({"status": 503})");
    ASSERT_TRUE(Launch());
    HWND window = MainWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitFor([&] { return Logged("the early download failed"); }, kInstallWait)) << ReadLog();
    DlServer::Script(packagePath_, "[]", "{}");
    const int bodiesBefore = PackageBodies();
    InstallAndClose(window);
    EXPECT_EQ(PackageBodies() - bodiesBefore, 1) << ReadLog();
    EXPECT_TRUE(Logged("the install downloads the package itself")) << ReadLog();
    EXPECT_TRUE(EarlyFolders().empty());
}

// Closing the window on the first page stops the early download and
// deletes its folder (the data it fetched stays in the package cache for the
// next run); the folder an installer that was ended from outside left
// behind goes as well.
TEST_F(MainWndEarly, ClosingOnTheFirstPageLeavesNothing)
{
    DlServer::Script(packagePath_, "[]", R"({"rate": 200000})");
    const std::wstring leftover = CacheFolder() + L"Melvane_early_2147483632_0";
    ASSERT_TRUE(Utils::CreateDirectories(leftover));
    ASSERT_TRUE(WriteFileBytes(leftover + L"\\__Package_Melvane.exe.part", "part of a package"));
    ASSERT_TRUE(Launch());
    HWND window = MainWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitFor([&] { return Logged("early download started"); }, kWindowWait));
    ASSERT_TRUE(WaitFor([&] { return PackageBodies() > 0; }, kWindowWait));
    ::Sleep(1000);
    EXPECT_EQ(EarlyFolders().size(), 1u) << ReadLog();
    EXPECT_EQ(::GetFileAttributesW(leftover.c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(CloseByButton(window));
    EXPECT_EQ(WaitExit(), 0u);
    EXPECT_TRUE(EarlyFolders().empty());
    for (const std::string& name : ReportNames()) EXPECT_NE(name, u8"安装中");
}

// A package beside the installer under the download's file name: used
// without its body being downloaded when its digest is the address's, and
// ignored with one trace line when it is not.
TEST_F(MainWndEarly, APackageBesideTheInstaller)
{
    const std::wstring beside = bin_ + L"\\" + ToWide(package_);
    const struct {
        const char* name;
        bool matching;
    } cases[] = {{"the package", true}, {"another file", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(::DeleteFileW(LogPath().c_str()) || !Utils::FileExists(LogPath()));
        if (c.matching) {
            ASSERT_TRUE(::CopyFileW((TestFolder() + L"\\sample-package.exe").c_str(), beside.c_str(), FALSE));
        } else {
            ASSERT_TRUE(WriteFileBytes(beside, std::string(2 * 1024 * 1024, 'x')));
        }
        const int bodiesBefore = PackageBodies();
        ASSERT_TRUE(Launch());
        HWND window = MainWindow();
        ASSERT_TRUE(window);
        InstallAndClose(window);
        if (HasFailure()) return;
        EXPECT_EQ(PackageBodies() - bodiesBefore, c.matching ? 0 : 1) << ReadLog();
        EXPECT_EQ(Logged("the package beside the installer is used"), c.matching) << ReadLog();
        EXPECT_EQ(Logged("the package beside the installer is not the one to install"), !c.matching) << ReadLog();
        // The user's file stays where it was.
        EXPECT_TRUE(Utils::FileExists(beside));
        EXPECT_TRUE(EarlyFolders().empty());
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kRegistryKey);
    }
}

// The installer as assistive technology sees and drives it, from this
// process: the main window's accessible object and its children, page by
// page, as tables of names and roles; the events it sends.
class MainWndA11y : public MainWndTest {
protected:
    void SetUp() override
    {
        MainWndTest::SetUp();
        // Ten install steps 300 ms apart: the bar's value is read rising.
        ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", L"slow");
    }

    void TearDown() override
    {
        if (hook_) ::UnhookWinEvent(hook_);
        events_.clear();
        MainWndTest::TearDown();
    }

    // Records the events of the installer's process; they come through
    // this thread's queue, which the waits below pump.
    void ListenToEvents()
    {
        hook_ = ::SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, Record, processId_, 0, WINEVENT_OUTOFCONTEXT);
    }

    static void CALLBACK Record(HWINEVENTHOOK, DWORD event, HWND, LONG object, LONG child, DWORD, DWORD)
    {
        if (object == OBJID_CLIENT || object == OBJID_WINDOW) events_.push_back({event, child});
    }

    static bool Seen(DWORD event, LONG child)
    {
        return std::find(events_.begin(), events_.end(), std::make_pair(event, child)) != events_.end();
    }

    // WaitFor with this thread's messages delivered meanwhile.
    static bool PumpUntil(const std::function<bool()>& condition, DWORD ms)
    {
        return WaitFor(
            [&] {
                MSG message;
                while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
                return condition();
            },
            ms);
    }

    static bool OnPage(const AccessibleView& view, const std::wstring& page)
    {
        return view.Self().name == L"Melvane - " + page;
    }

    // Presses a key as a posted message, which the window's loop takes
    // like typed input.
    static void Press(HWND window, WORD key)
    {
        ::PostMessageW(window, WM_KEYDOWN, key, 1);
        ::PostMessageW(window, WM_KEYUP, key, 0xC0000001);
    }

    // The names the focus visits from where it is, one Tab after another,
    // until it comes back.
    static std::vector<std::string> TabCycle(HWND window, const AccessibleView& view)
    {
        const std::wstring first = view.Focus().name;
        std::vector<std::string> order{Utils::ToNarrow(first, CP_UTF8)};
        for (int i = 0; i < 12; ++i) {
            const std::wstring before = view.Focus().name;
            Press(window, VK_TAB);
            if (!WaitFor([&] { return view.Focus().name != before; }, 5000)) break;
            if (view.Focus().name == first) break;
            order.push_back(Utils::ToNarrow(view.Focus().name, CP_UTF8));
        }
        return order;
    }

    // Shift+Tab as real keyboard input, into the foreground window.
    static void ShiftTab(HWND window)
    {
        ::SetForegroundWindow(window);
        WaitFor([&] { return ::GetForegroundWindow() == window; }, 5000);
        INPUT keys[4] = {};
        const WORD codes[4] = {VK_SHIFT, VK_TAB, VK_TAB, VK_SHIFT};
        for (int i = 0; i < 4; ++i) {
            keys[i].type = INPUT_KEYBOARD;
            keys[i].ki.wVk = codes[i];
            keys[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
        }
        ::SendInput(4, keys, sizeof(INPUT));
    }

    // Whether the focus mark rings the child: its colour just outside it.
    static bool FocusMarked(HWND window, const AccessibleView& view, LONG id)
    {
        const RECT at = view.Location(id);
        return PixelAt(window, POINT{at.left - 2, (at.top + at.bottom) / 2}) == RGB(0x1F, 0x23, 0x29) &&
               PixelAt(window, POINT{(at.left + at.right) / 2, at.bottom + 1}) == RGB(0x1F, 0x23, 0x29);
    }

    static std::vector<std::pair<DWORD, LONG>> events_;
    HWINEVENTHOOK hook_ = nullptr;
    const Utils::ComApartment com_;
};

std::vector<std::pair<DWORD, LONG>> MainWndA11y::events_;

// A screen reader's install: the pages read through the window's accessible
// object in another process, "立即安装" invoked by its default action, the
// bar's value read rising, the finish page's button invoked; the
// installation's records are there.
TEST_F(MainWndA11y, InstallsThroughTheAccessibilityInterface)
{
    ASSERT_TRUE(Launch());
    HWND window = MainWindow();
    ASSERT_TRUE(window);
    ListenToEvents();
    const AccessibleView view(window);
    ASSERT_TRUE(view.Valid()) << "the window answers WM_GETOBJECT";
    EXPECT_EQ(view.Self().role, ROLE_SYSTEM_CLIENT);
    EXPECT_TRUE(OnPage(view, L"快速安装")) << Utils::ToNarrow(view.Self().name, CP_UTF8);
    EXPECT_EQ(AccessibleView::Lines(view.Children()),
              (std::vector<std::string>{u8"最小化 pushbutton", u8"关闭 pushbutton", u8"Melvane graphic",
                                        u8"立即安装 pushbutton", u8"自定义安装 pushbutton"}));
    const AccessibleItem install = view.Find(L"立即安装");
    EXPECT_EQ(install.state & (STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_UNAVAILABLE), STATE_SYSTEM_FOCUSABLE);

    ASSERT_EQ(view.DoDefaultAction(install.id), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return OnPage(view, L"正在安装"); }, kWindowWait));
    const std::vector<AccessibleItem> installing = view.Children();
    ASSERT_EQ(installing.size(), 2u) << ::testing::PrintToString(AccessibleView::Lines(installing));
    EXPECT_EQ(installing[0].role, ROLE_SYSTEM_STATICTEXT);
    EXPECT_EQ(installing[0].name.rfind(L"正在安装中:", 0), 0u);
    EXPECT_EQ(AccessibleView::Lines({installing[1]}), (std::vector<std::string>{u8"安装进度 progressbar"}));
    // The bar's value, read until the finish page shows.
    std::vector<int> values;
    PumpUntil(
        [&] {
            const std::wstring value = view.Item(installing[1].id).value;
            const int percent = value.empty() ? -1 : std::stoi(value);
            if (values.empty() || values.back() != percent) values.push_back(percent);
            return OnPage(view, L"安装完成");
        },
        kInstallWait);
    ASSERT_TRUE(OnPage(view, L"安装完成"));
    ASSERT_GE(values.size(), 3u) << "values seen: " << ::testing::PrintToString(values);
    std::printf("the bar's values read: %s\n", ::testing::PrintToString(values).c_str());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << ::testing::PrintToString(values);
    // The install share of the bar, from 70% on, was read.
    EXPECT_GE(values.back(), 70) << ::testing::PrintToString(values);
    EXPECT_TRUE(Seen(EVENT_OBJECT_VALUECHANGE, installing[1].id));
    EXPECT_TRUE(Seen(EVENT_OBJECT_NAMECHANGE, CHILDID_SELF)) << "the page's name changed";
    EXPECT_TRUE(Seen(EVENT_OBJECT_HIDE, install.id));
    EXPECT_TRUE(Seen(EVENT_OBJECT_SHOW, installing[1].id));

    EXPECT_EQ(AccessibleView::Lines(view.Children()),
              (std::vector<std::string>{u8"最小化 pushbutton", u8"关闭 pushbutton", u8"安装完成 statictext",
                                        u8"立即体验 pushbutton"}));
    const AccessibleItem start = view.Find(L"立即体验");
    EXPECT_EQ(view.Focus().name, L"立即体验") << "the page's first control has the focus";
    EXPECT_TRUE(Seen(EVENT_OBJECT_FOCUS, start.id));
    const std::wstring folder = CInstallRecords().DefaultInstallFolder();
    WaitForSuccess(folder);
    ASSERT_EQ(view.DoDefaultAction(start.id), S_OK);
    EXPECT_EQ(WaitExit(), 0u);
    EXPECT_EQ(RegistryValue(L"UnInstallEp"), folder + L"\\uninst.ep");
    EXPECT_TRUE(Contains(ReadFile(folder + L"\\set.ini"), "AppName=Melvane"));
    EXPECT_TRUE(WaitFor([&] { return ProductWindow() != nullptr; }, kWindowWait)) << "the product started";
    EXPECT_EQ(ReportNames(), (std::vector<std::string>{u8"立即安装", u8"安装中", u8"下载器启动", u8"开始下载大包",
                                                       u8"大包下载完毕", u8"安装成功", u8"立即体验"}));
}

// The keyboard alone: the Tab order of each page and of the exit dialog,
// Shift+Tab, Space on a check box, Escape as the close button, the focus
// mark after keyboard use only, and Enter installing.
TEST_F(MainWndA11y, InstallsWithTheKeyboardAlone)
{
    ASSERT_TRUE(Launch());
    HWND window = MainWindow();
    ASSERT_TRUE(window);
    const AccessibleView view(window);
    ASSERT_TRUE(view.Valid());
    ASSERT_TRUE(WaitFor([&] { return view.Focus().name == L"立即安装"; }, 5000));
    const LONG install = view.Focus().id;
    EXPECT_FALSE(FocusMarked(window, view, install)) << "no mark before the keyboard is used";
    Shot(window, "a11y-no-mark");

    EXPECT_EQ(TabCycle(window, view),
              (std::vector<std::string>{u8"立即安装", u8"自定义安装", u8"最小化", u8"关闭"}));
    ASSERT_EQ(view.Focus().name, L"立即安装");
    EXPECT_TRUE(WaitFor([&] { return FocusMarked(window, view, install); }, 5000));
    Shot(window, "a11y-mark-quick-page");

    Press(window, VK_TAB);
    ASSERT_TRUE(WaitFor([&] { return view.Focus().name == L"自定义安装"; }, 5000));
    Press(window, VK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return OnPage(view, L"自定义安装"); }, kWindowWait));
    EXPECT_EQ(AccessibleView::Lines(view.Children()),
              (std::vector<std::string>{u8"返回 pushbutton", u8"最小化 pushbutton", u8"关闭 pushbutton",
                                        u8"Melvane graphic", u8"安装路径： statictext", u8"安装路径 text",
                                        u8"浏览 pushbutton", u8"其他选项： statictext", u8"创建桌面快捷方式 checkbutton",
                                        u8"添加到快速启动栏 checkbutton", u8"立即安装 pushbutton"}));
    ASSERT_TRUE(WaitFor([&] { return view.Focus().name == L"立即安装"; }, 5000));
    EXPECT_EQ(TabCycle(window, view),
              (std::vector<std::string>{u8"立即安装", u8"返回", u8"最小化", u8"关闭", u8"安装路径", u8"浏览",
                                        u8"创建桌面快捷方式", u8"添加到快速启动栏"}));
    const AccessibleItem field = view.Find(L"安装路径");
    EXPECT_EQ(field.value, CInstallRecords().DefaultInstallFolder());

    ShiftTab(window);
    ASSERT_TRUE(WaitFor([&] { return view.Focus().name == L"添加到快速启动栏"; }, 5000))
        << Utils::ToNarrow(view.Focus().name, CP_UTF8);
    const LONG quickLaunch = view.Focus().id;
    EXPECT_NE(view.Item(quickLaunch).state & STATE_SYSTEM_CHECKED, 0);
    Shot(window, "a11y-mark-check-box");
    Press(window, VK_SPACE);
    EXPECT_TRUE(WaitFor([&] { return (view.Item(quickLaunch).state & STATE_SYSTEM_CHECKED) == 0; }, 5000));

    // Escape is the close button: the exit dialog, whose own Escape is its
    // close button, which leaves the installer open.
    Press(window, VK_ESCAPE);
    HWND confirm = WaitForWindow(processId_, L"ExitTipWnd", kWindowWait);
    ASSERT_TRUE(confirm);
    {
        const AccessibleView dialog(confirm);
        EXPECT_EQ(dialog.Self().role, ROLE_SYSTEM_DIALOG);
        EXPECT_EQ(AccessibleView::Lines(dialog.Children()),
                  (std::vector<std::string>{u8"温馨提示 statictext", u8"关闭 pushbutton",
                                            u8"您确定要退出安装吗？ statictext", u8"是 pushbutton", u8"否 pushbutton"}));
        ASSERT_TRUE(WaitFor([&] { return dialog.Focus().name == L"关闭"; }, 5000));
        EXPECT_EQ(TabCycle(confirm, dialog), (std::vector<std::string>{u8"关闭", u8"是", u8"否"}));
        Press(confirm, VK_TAB);
        Press(confirm, VK_TAB);
        ASSERT_TRUE(WaitFor([&] { return dialog.Focus().name == L"否"; }, 5000));
        EXPECT_TRUE(WaitFor([&] { return FocusMarked(confirm, dialog, dialog.Focus().id); }, 5000));
        Shot(confirm, "a11y-mark-exit-dialog");
        Press(confirm, VK_ESCAPE);
        ASSERT_TRUE(WaitFor([&] { return !::IsWindow(confirm); }, kWindowWait));
    }
    EXPECT_TRUE(OnPage(view, L"自定义安装"));

    // Back to the quick page by its button, and Enter there installs.
    while (view.Focus().name != L"返回") {
        const std::wstring before = view.Focus().name;
        Press(window, VK_TAB);
        ASSERT_TRUE(WaitFor([&] { return view.Focus().name != before; }, 5000));
    }
    Press(window, VK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return OnPage(view, L"快速安装"); }, kWindowWait));
    while (view.Focus().name != L"立即安装") {
        const std::wstring before = view.Focus().name;
        Press(window, VK_TAB);
        ASSERT_TRUE(WaitFor([&] { return view.Focus().name != before; }, 5000));
    }
    Press(window, VK_RETURN);
    const std::wstring folder = CInstallRecords().DefaultInstallFolder();
    WaitForSuccess(folder);
    ASSERT_TRUE(WaitFor([&] { return view.Focus().name == L"立即体验"; }, kWindowWait));
    Press(window, VK_RETURN);
    EXPECT_EQ(WaitExit(), 0u);
    EXPECT_EQ(RegistryValue(L"UnInstallEp"), folder + L"\\uninst.ep");
}

// The display's scale as Wine gives it to each new process: the prefix's
// LogPixels setting. Changing it changes every window opened meanwhile, so
// these tests run alone.
class MainWndDpi : public MainWndTest {
protected:
    // What the window showed at one scale.
    struct Look {
        SIZE window{};
        SIZE dialog{};
        RECT install{};      // the install button, in client pixels
        int textHeight = 0;  // rows of the button's white letters
        std::vector<DWORD> pixels;
    };

    void TearDown() override
    {
        SetDpi(0);
        MainWndTest::TearDown();
    }

    // 0 goes back to the prefix's default.
    static void SetDpi(DWORD dpi)
    {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE,
                                    nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (dpi == 0) {
            ::RegDeleteValueW(key, L"LogPixels");
        } else {
            ::RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof(dpi));
        }
        ::RegCloseKey(key);
    }

    static POINT At(POINT at, int dpi) { return POINT{::MulDiv(at.x, dpi, 96), ::MulDiv(at.y, dpi, 96)}; }

    static SIZE SizeOf(HWND window)
    {
        RECT r{};
        ::GetWindowRect(window, &r);
        return SIZE{r.right - r.left, r.bottom - r.top};
    }

    // The first page as drawn once its button's letters show.
    static Look Measure(HWND window)
    {
        Look look;
        look.window = SizeOf(window);
        Utils::ComApartment com;
        const AccessibleView view(window);
        const AccessibleItem button = view.Find(L"立即安装");
        if (button.id == 0) return look;
        look.install = view.Location(button.id);
        WaitFor(
            [&] {
                int width = 0;
                int height = 0;
                look.pixels = ClientPixels(window, width, height);
                int first = -1;
                int last = -1;
                for (int y = std::max<LONG>(look.install.top, 0); y < std::min<LONG>(look.install.bottom, height); ++y) {
                    for (int x = std::max<LONG>(look.install.left, 0); x < std::min<LONG>(look.install.right, width); ++x) {
                        const DWORD p = look.pixels[static_cast<size_t>(y) * width + x];
                        if ((p & 0xFF) > 230 && ((p >> 8) & 0xFF) > 230 && ((p >> 16) & 0xFF) > 230) {
                            if (first < 0) first = y;
                            last = y;
                            break;
                        }
                    }
                }
                look.textHeight = first < 0 ? 0 : last - first + 1;
                return look.textHeight > 0;
            },
            kWindowWait);
        return look;
    }

    // Opens the exit question with the close button and answers "是".
    void CloseAt(HWND window, int dpi, Look& look)
    {
        HWND confirm = nullptr;
        WaitFor(
            [&] {
                Click(window, At(kMainCloseBtn, dpi));
                confirm = WaitForWindow(processId_, L"ExitTipWnd", 1000);
                return confirm != nullptr;
            },
            kWindowWait);
        ASSERT_TRUE(confirm);
        look.dialog = SizeOf(confirm);
        Shot(confirm, "dpi-" + std::to_string(dpi) + "-exit");
        // The dialog opens at the scale of the monitor it is on.
        ASSERT_TRUE(ClickToClose(confirm, At(kExitYes, ::MulDiv(look.dialog.cx, 96, 360))));
        WaitExit();
    }

    // Sends WM_DPICHANGED as the system does when a window moves to a
    // monitor of that dpi, with the rectangle it suggests.
    bool SendDpiChanged(HWND window, int dpi, const RECT& suggested)
    {
        // The rectangle travels by address: it must lie in the installer's memory.
        void* remote =
            ::VirtualAllocEx(process_.Get(), nullptr, sizeof(RECT), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (remote == nullptr) return false;
        DWORD_PTR answer = 0;
        const bool sent = ::WriteProcessMemory(process_.Get(), remote, &suggested, sizeof(suggested), nullptr) &&
                          ::SendMessageTimeoutW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                                                reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG, 10000, &answer);
        ::VirtualFreeEx(process_.Get(), remote, 0, MEM_RELEASE);
        return sent;
    }

    Look LaunchAt(int dpi)
    {
        SetDpi(dpi == 96 ? 0 : static_cast<DWORD>(dpi));
        Look look;
        if (!Launch()) return look;
        HWND window = MainWindow();
        if (!window) return look;
        look = Measure(window);
        Shot(window, "dpi-" + std::to_string(dpi));
        // The custom page, for the pictures: the field, the check box, back.
        const unsigned long long firstPage = ClientDigest(window);
        Click(window, At(kCustomeBtn, dpi));
        EXPECT_TRUE(WaitFor([&] { return ClientDigest(window) != firstPage; }, kWindowWait));
        Shot(window, "dpi-" + std::to_string(dpi) + "-custom");
        CloseAt(window, dpi, look);
        return look;
    }
};

// The window and its dialogs at 100, 150 and 200 percent: sizes, places
// and letters grow with the scale, pictures come from the skin's 200
// percent variants above 100 percent.
TEST_F(MainWndDpi, WindowAndDialogFollowTheDisplayScale)
{
    const Look base = LaunchAt(96);
    ASSERT_EQ(base.window.cx, 600);
    ASSERT_EQ(base.window.cy, 400);
    EXPECT_EQ(base.dialog.cx, 360);
    EXPECT_EQ(base.dialog.cy, 180);
    ASSERT_GT(base.textHeight, 0);
    EXPECT_EQ(ReadFile(LogPath()).find("@2x"), std::string::npos) << "no variant at 100%";

    for (const int dpi : {144, 192}) {
        SCOPED_TRACE(dpi);
        ::DeleteFileW(LogPath().c_str());
        const Look look = LaunchAt(dpi);
        EXPECT_EQ(look.window.cx, ::MulDiv(600, dpi, 96));
        EXPECT_EQ(look.window.cy, ::MulDiv(400, dpi, 96));
        EXPECT_EQ(look.dialog.cx, ::MulDiv(360, dpi, 96));
        EXPECT_EQ(look.dialog.cy, ::MulDiv(180, dpi, 96));
        EXPECT_NEAR(look.install.left, ::MulDiv(base.install.left, dpi, 96), 1);
        EXPECT_NEAR(look.install.top, ::MulDiv(base.install.top, dpi, 96), 1);
        EXPECT_NEAR(look.install.right - look.install.left, ::MulDiv(base.install.right - base.install.left, dpi, 96), 1);
        EXPECT_NEAR(look.textHeight, ::MulDiv(base.textHeight, dpi, 96), 2) << "the letters are not drawn at the scale";
        const std::string log = ReadFile(LogPath());
        for (const char* picture : {"bg1", "logo", "installBtn1", "closebtn1"}) {
            EXPECT_NE(log.find(std::string(picture) + "@2x.png"), std::string::npos) << picture;
        }
    }
}

// WM_DPICHANGED, as when the window is dragged to a monitor of another
// scale: the window takes the rectangle it is given and looks as if it had
// opened at the new scale.
TEST_F(MainWndDpi, AMoveToAnotherScaleLaysTheWindowOutAgain)
{
    const Look opened = LaunchAt(144);
    ASSERT_FALSE(opened.pixels.empty());

    SetDpi(0);
    ASSERT_TRUE(Launch());
    HWND window = MainWindow();
    ASSERT_TRUE(window);
    ASSERT_GT(Measure(window).textHeight, 0);
    RECT now{};
    ::GetWindowRect(window, &now);
    const RECT suggested = {now.left, now.top, now.left + 900, now.top + 600};
    ASSERT_TRUE(SendDpiChanged(window, 144, suggested));

    RECT after{};
    ::GetWindowRect(window, &after);
    EXPECT_EQ(after.left, suggested.left);
    EXPECT_EQ(after.top, suggested.top);
    EXPECT_EQ(after.right, suggested.right);
    EXPECT_EQ(after.bottom, suggested.bottom);
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Look moved = Measure(window);
    Shot(window, "dpi-moved-144");
    EXPECT_EQ(moved.install.left, opened.install.left);
    EXPECT_EQ(moved.install.top, opened.install.top);
    EXPECT_EQ(moved.install.right, opened.install.right);
    EXPECT_EQ(moved.install.bottom, opened.install.bottom);
    EXPECT_EQ(moved.textHeight, opened.textHeight);
    ASSERT_EQ(moved.pixels.size(), opened.pixels.size());
    size_t differing = 0;
    for (size_t i = 0; i < moved.pixels.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>((moved.pixels[i] >> shift) & 0xFF);
            const int b = static_cast<int>((opened.pixels[i] >> shift) & 0xFF);
            if (std::abs(a - b) > 24) {
                ++differing;
                break;
            }
        }
    }
    // The pointer may hover a button in one of them.
    EXPECT_LT(differing, moved.pixels.size() / 50) << differing << " pixels differ from a window opened at 150%";

    // A dialog moved the same way: the exit question, opened at the
    // display's 100 percent.
    HWND confirm = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            Click(window, At(kMainCloseBtn, 144));
            confirm = WaitForWindow(processId_, L"ExitTipWnd", 1000);
            return confirm != nullptr;
        },
        kWindowWait));
    ASSERT_EQ(SizeOf(confirm).cx, 360);
    ::GetWindowRect(confirm, &now);
    const RECT dialogRect = {now.left, now.top, now.left + 540, now.top + 270};
    ASSERT_TRUE(SendDpiChanged(confirm, 144, dialogRect));
    EXPECT_EQ(SizeOf(confirm).cx, 540);
    EXPECT_EQ(SizeOf(confirm).cy, 270);
    ::RedrawWindow(confirm, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Shot(confirm, "dpi-moved-144-exit");
    ASSERT_TRUE(ClickToClose(confirm, At(kExitYes, 144)));
    WaitExit();
}

// An install at 200 percent: the installing page's animation and bar and
// the finish page, drawn from the double-size pictures.
TEST_F(MainWndDpi, InstallsAtTwiceTheScale)
{
    SetDpi(192);
    // About four seconds of download, so that the installing page is seen
    // with its bar under way before the finish page replaces it.
    DlServer::Script(packagePath_, "[]", R"({"rate": 1000000})");
    const std::wstring folder = CInstallRecords().DefaultInstallFolder();
    ASSERT_TRUE(Launch());
    HWND window = MainWindow();
    ASSERT_TRUE(window);
    ASSERT_GT(Measure(window).textHeight, 0);
    Utils::ComApartment com;
    const AccessibleView view(window);
    Click(window, At(kDefaultInstallBtn, 192));
    EXPECT_TRUE(WaitFor(
        [&] {
            for (const AccessibleItem& item : view.Children()) {
                if (item.role == ROLE_SYSTEM_PROGRESSBAR && !item.value.empty() && std::stoi(item.value) > 0) return true;
            }
            return false;
        },
        kInstallWait));
    Shot(window, "dpi-192-installing");
    WaitForSuccess(folder);
    ASSERT_TRUE(WaitFor([&] { return view.Find(L"立即体验").id != 0; }, kWindowWait));
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Shot(window, "dpi-192-finished");
    const std::string log = ReadFile(LogPath());
    for (const char* picture : {"installBtnAnimate\\000@2x.png", "installPrg1@2x.png", "installPrg2@2x.png",
                                "finished@2x.png", "experienceBtn1@2x.png"}) {
        EXPECT_NE(log.find(picture), std::string::npos) << picture;
    }
    // The finish page closes without a question.
    EXPECT_TRUE(WaitFor(
        [&] {
            Click(window, At(kMainCloseBtn, 192));
            return ::WaitForSingleObject(process_.Get(), 500) == WAIT_OBJECT_0;
        },
        kWindowWait));
    EXPECT_EQ(WaitExit(), 0u);
}

} // namespace
