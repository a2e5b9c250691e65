/*
 * Builds a skinned window for the tests from a file in the program's archived skin resource, and
 * counts the calls the window base makes to it (InitWindow, OnFirstFrame, HandleCustomMessage) in
 * public fields the tests read. The constructor sets the resource settings before Create, then
 * shows the window.
 */
#include "TestSkinWindow.h"

#include "TestWindow.h"

#include <cwchar>

namespace SkinUITest {

namespace {

class TestButton : public SkinUI::CControlUI {
public:
    const wchar_t* ClassName() const override { return L"Button"; }
};

// Kills its own timer so it fires at most once, then posts WM_CLOSE with kTimedOut as wParam so
// the pending modal loop ends with that result.
void CALLBACK CloseOnTimeout(HWND window, UINT, UINT_PTR timer, DWORD)
{
    ::KillTimer(window, timer);
    ::PostMessageW(window, WM_CLOSE, TestSkinWindow::kTimedOut, 0);
}

} // namespace

TestSkinWindow::TestSkinWindow(const wchar_t* skinFile) : skinFile_(skinFile)
{
    SkinUI::CResourceSettings::SetInstance(::GetModuleHandleW(nullptr));
    SkinUI::CResourceSettings::SetUse7z(true);
    Create(nullptr, L"SkinUI window test", WS_POPUP | WS_CLIPCHILDREN, 0, 60, 60, 100, 100);
    ShowWindow(true);
}

TestSkinWindow::~TestSkinWindow()
{
    if (::IsWindow(GetHWND())) ::DestroyWindow(GetHWND());
}

UINT TestSkinWindow::ShowModalBounded(UINT boundMs)
{
    // An id far above the toolkit's native timer ids.
    ::SetTimer(GetHWND(), 0xBEEF, boundMs, CloseOnTimeout);
    // Returns the window's close result, or kTimedOut (99) if the timer fired first.
    return ShowModal();
}

void TestSkinWindow::MapCloseButton()
{
    BeginNotifyMap();
    // Counts clicks on closebtn. A test shows that with this map a click no longer closes the
    // window with 1.
    OnNotify(L"click", L"closebtn", [this](SkinUI::NotifyEvent&) { ++closeClicks; });
}

void TestSkinWindow::SaveScreenshot(const std::wstring& name)
{
    SkinUITest::SaveScreenshot(GetHWND(), name);
}

const wchar_t* TestSkinWindow::GetWindowClassName() const
{
    return L"SkinUITestSkinWindow";
}

std::wstring TestSkinWindow::SkinFolder() const
{
    return std::wstring();
}

std::wstring TestSkinWindow::SkinFile() const
{
    return skinFile_;
}

SkinUI::SkinSource TestSkinWindow::ResourceType() const
{
    return SkinUI::SkinSource::ZipResource;
}

const wchar_t* TestSkinWindow::ResourceId() const
{
    return MAKEINTRESOURCEW(149);
}

void TestSkinWindow::InitWindow()
{
    initialized = true;
}

SkinUI::CControlUI* TestSkinWindow::CreateControl(const wchar_t* className)
{
    // Only "TestButton" yields a control. Any other class name yields nullptr.
    return std::wcscmp(className, L"TestButton") == 0 ? new TestButton : nullptr;
}

LRESULT TestSkinWindow::HandleCustomMessage(UINT message, WPARAM wParam, LPARAM, bool& handled)
{
    if (message == WM_KEYDOWN && wParam == VK_RETURN) ++enterSeen;
    // Leaves the message unhandled, so Enter is counted yet goes on to the base handling.
    handled = false;
    return 0;
}

} // namespace SkinUITest
