// The main window over an earlier installation, with a skin that carries a
// language table: the texts of the installation's language are loaded
// before anything is shown.
#include "CInstallRecords.h"
#include "CMainWnd.h"
#include "CMessageBoxWnd.h"
#include "ChildProcess.h"
#include "InstallerTestSupport.h"
#include "TempFolder.h"
#include "TestWindow.h"

#include "SkinUI/ResourceSettings.h"
#include "SkinUI/ResourceTables.h"
#include "SkinUI/WndShadow.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// The program's skin with language.json added, built beside this test. The
// window's own archive resource then finds this archive open already.
std::vector<char> g_skin;

// Closes the already-installed dialog once it shows, keeping its picture,
// with its close button: the dialog closed otherwise means "打开软件". Or
// closes the running-product message, when some test's product runs.
void CALLBACK CloseInstalledDialog(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dialog = ::FindWindowW(L"InstalledPathTipWnd", nullptr);
    if (dialog == nullptr) {
        dialog = ::FindWindowW(L"MessageBox1Wnd", nullptr);
        if (dialog == nullptr) return;
        ::KillTimer(nullptr, id);
        ::PostMessageW(dialog, WM_CLOSE, 0, 0);
        return;
    }
    auto* object = dynamic_cast<CMessageBoxWnd*>(
        reinterpret_cast<SkinUI::CWindowWnd*>(::GetWindowLongPtrW(dialog, GWLP_USERDATA)));
    SkinUI::CControlUI* close = object != nullptr ? object->GetManager().FindControl(L"closebtn") : nullptr;
    if (close == nullptr) return;
    ::KillTimer(nullptr, id);
    SkinUITest::SaveScreenshot(dialog, L"mainwnd-language-installed");
    const RECT& button = close->GetRect();
    const LPARAM middle = MAKELPARAM((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    ::PostMessageW(dialog, WM_MOUSEMOVE, 0, middle);
    ::PostMessageW(dialog, WM_LBUTTONDOWN, MK_LBUTTON, middle);
    ::PostMessageW(dialog, WM_LBUTTONUP, 0, middle);
}

class MainWndLanguageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::wstring path = TestFolder() + L"\\language-skin.7z";
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        g_skin.resize(::GetFileSize(file, nullptr));
        DWORD read = 0;
        const BOOL ok = ::ReadFile(file, g_skin.data(), static_cast<DWORD>(g_skin.size()), &read, nullptr);
        ::CloseHandle(file);
        ASSERT_TRUE(ok && read == g_skin.size());
        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        SkinUI::CResourceSettings::SetInstance(instance);
        SkinUI::CResourceSettings::SetUse7z(true);
        SkinUI::CResourceSettings::SetArchiveBytes(g_skin.data(), g_skin.size());
        SkinUI::CWndShadow::Initialize(instance);
    }

    void SetUp() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, CInstallRecords::kRegistryKey); }
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, CInstallRecords::kRegistryKey); }
};

TEST_F(MainWndLanguageTest, TheEarlierInstallationsLanguageIsLoaded)
{
    const struct {
        const wchar_t* language;  // nullptr: no config.ini
        const wchar_t* lowDisk;
        const wchar_t* install;
    } cases[] = {
        {L"zh-TW", L"磁碟空間不足", L"立即安裝"},
        {nullptr, L"Not enough disk space", L"Install now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language ? c.language : L"no config.ini");
        TempFolder earlier;
        if (c.language) {
            ::WritePrivateProfileStringW(L"Install", L"Language", c.language, earlier.File(L"config.ini").c_str());
        }
        ASSERT_TRUE(SetRegistryValue(L"InstallPath", earlier.Path()));
        SkinUI::CResourceTables::AddLanguageString(104, L"");
        SkinUI::CResourceTables::AddLanguageString(105, L"");

        // Closing the dialog that shows over the new window closes the window too.
        CMainWnd window;
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 200, &CloseInstalledDialog);
        window.Create(nullptr, L"Melvane", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0);
        EXPECT_TRUE(SkinUITest::TestWindow::PumpUntil([&] { return !::IsWindow(window.GetHWND()); }, 10000));
        ::KillTimer(nullptr, timer);

        const std::wstring* lowDisk = SkinUI::CResourceTables::GetLanguageString(104);
        const std::wstring* install = SkinUI::CResourceTables::GetLanguageString(105);
        ASSERT_TRUE(lowDisk && install);
        EXPECT_EQ(*lowDisk, c.lowDisk);
        EXPECT_EQ(*install, c.install);
    }
}

} // namespace
