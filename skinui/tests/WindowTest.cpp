/*
 * Drives skinned windows built from main.xml and checks their behaviour from outside through Win32
 * calls. The checks cover caption hit tests, the rounded window region, first-frame announcement,
 * keyboard and close-button results of the modal loop, maximise/restore button swapping, and
 * centring on an owner or on the work area. A separate broken-skin program is also run, to check
 * that it shows a message box and exits with code 1. The expected sizes assume main.xml gives a
 * 300x200 client area.
 */
#include "TestWindow.h"
#include "TestSkinWindow.h"

#include "Utils/FileSystem.h"

#include <gtest/gtest.h>

#include <windowsx.h>

#include <string>

namespace {

using namespace SkinUI;
using SkinUITest::TestSkinWindow;
using SkinUITest::TestWindow;

// WM_NCHITTEST takes screen coordinates, so the client point is converted first. SendMessageW
// returns the procedure's hit code.
LRESULT HitTest(HWND window, int x, int y)
{
    POINT point{x, y};
    ::ClientToScreen(window, &point);
    return ::SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
}

TEST(WindowTest, TheCaptionDragsOverLabelsButNotOverButtons)
{
    // Create is given 100x100, but the test expects the skin's 300x200 client area.
    TestSkinWindow window(L"main.xml");
    ASSERT_NE(window.GetHWND(), nullptr);
    ::UpdateWindow(window.GetHWND());
    RECT client{};
    ::GetClientRect(window.GetHWND(), &client);
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);
    EXPECT_FALSE(::GetWindowLongPtrW(window.GetHWND(), GWL_STYLE) & WS_CAPTION);
    // (20,10) lies over a label in the caption band. (285,10) is the point whose click closes the
    // window in a later test.
    EXPECT_EQ(HitTest(window.GetHWND(), 20, 10), HTCAPTION) << "over a label";
    EXPECT_EQ(HitTest(window.GetHWND(), 285, 10), HTCLIENT) << "over a button";
    EXPECT_EQ(HitTest(window.GetHWND(), 20, 100), HTCLIENT) << "below the caption";
    EXPECT_TRUE(window.initialized);

    // The window region rounds the corners.
    const HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(::GetWindowRgn(window.GetHWND(), region), ERROR);
    // The corner pixel is cut away by the rounded region, while the centre (150,100) stays inside.
    EXPECT_FALSE(::PtInRegion(region, 0, 0));
    EXPECT_TRUE(::PtInRegion(region, 150, 100));
    ::DeleteObject(region);
    window.SaveScreenshot(L"window_main");
    ::DestroyWindow(window.GetHWND());
}

// What a window need not have before it is seen comes once, right after its
// first frame; a window minimised before it has one gets it then.
TEST(WindowTest, TheFirstFrameIsAnnouncedOnceAfterItHasBeenPainted)
{
    TestSkinWindow window(L"main.xml");
    const HWND shown = window.GetHWND();
    ::ShowWindow(shown, SW_SHOWNA);
    // SW_SHOWNA shows without painting, so no frame has been announced until UpdateWindow paints.
    // A second paint must not announce again.
    EXPECT_EQ(window.firstFrames, 0);
    ::UpdateWindow(shown);
    EXPECT_EQ(window.firstFrames, 1);
    ::InvalidateRect(shown, nullptr, FALSE);
    ::UpdateWindow(shown);
    EXPECT_EQ(window.firstFrames, 1);
    ::DestroyWindow(shown);

    TestSkinWindow minimised(L"main.xml");
    ::ShowWindow(minimised.GetHWND(), SW_SHOWMINNOACTIVE);
    // Minimised with no paint at all, the window still announces its first frame, exactly once.
    EXPECT_EQ(minimised.firstFrames, 1);
    ::DestroyWindow(minimised.GetHWND());
}

TEST(WindowTest, EscapeClosesWithResultOneAndEnterDoesNothing)
{
    TestSkinWindow window(L"main.xml");
    ::PostMessageW(window.GetHWND(), WM_KEYDOWN, VK_RETURN, 0);
    ::PostMessageW(window.GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0);
    // The posted keys wait in the queue until ShowModal's loop handles them in order. Enter is
    // counted, then Escape closes the window with 1 and destroys it.
    EXPECT_EQ(window.ShowModalBounded(), 1u);
    EXPECT_EQ(window.enterSeen, 1) << "Enter reached the window and closed nothing";
    EXPECT_FALSE(::IsWindow(window.GetHWND()));
}

TEST(WindowTest, ClickOnCloseButtonClosesWithResultOneUnlessTheClassMapsIt)
{
    {
        // A real press and release on the button, as queued input.
        TestSkinWindow window(L"main.xml");
        ::UpdateWindow(window.GetHWND());
        ::PostMessageW(window.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(285, 10));
        ::PostMessageW(window.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(285, 10));
        EXPECT_EQ(window.ShowModalBounded(), 1u);
    }
    {
        TestSkinWindow window(L"main.xml");
        window.MapCloseButton();
        // The class's own map takes the click, so the window stays open. Close(7) then sets the
        // result that the modal loop returns.
        window.GetManager().SendNotify(window.GetManager().FindControl(L"closebtn"), L"click", 0, 0, true);
        window.Close(7);
        EXPECT_EQ(window.ShowModalBounded(), 7u);
        EXPECT_EQ(window.closeClicks, 1);
    }
}

TEST(WindowTest, MaximisingSwapsTheMaximiseAndRestoreButtons)
{
    TestSkinWindow window(L"main.xml");
    CControlUI* maximize = window.GetManager().FindControl(L"maxbtn");
    CControlUI* restore = window.GetManager().FindControl(L"restorebtn");
    ASSERT_TRUE(maximize != nullptr && restore != nullptr);
    // Maximising hides maxbtn and shows restorebtn. Restoring swaps them back.
    window.GetManager().SendNotify(maximize, L"click");
    ASSERT_TRUE(::IsZoomed(window.GetHWND()));
    EXPECT_FALSE(maximize->IsVisible());
    EXPECT_TRUE(restore->IsVisible());
    window.GetManager().SendNotify(restore, L"click");
    EXPECT_FALSE(::IsZoomed(window.GetHWND()));
    EXPECT_TRUE(maximize->IsVisible());
    EXPECT_FALSE(restore->IsVisible());
    ::DestroyWindow(window.GetHWND());
}

TEST(WindowTest, AWindowIsCentredOnItsOwnerOrOnTheWorkAreaWhenTheOwnerIsMinimised)
{
    // The owner covers (100,100)-(500,400). Centring the 300x200 window gives 100 + (400-300)/2 =
    // 150 and 100 + (300-200)/2 = 150.
    TestWindow owner(400, 300);
    ::SetWindowPos(owner.Handle(), nullptr, 100, 100, 400, 300, SWP_NOZORDER);
    TestSkinWindow window(L"main.xml");
    ::SetWindowLongPtrW(window.GetHWND(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner.Handle()));
    // Setting GWLP_HWNDPARENT on a top-level window gives it this owner, which CenterWindow uses.
    window.CenterWindow();
    RECT r{};
    ::GetWindowRect(window.GetHWND(), &r);
    EXPECT_EQ(r.left, 150);
    EXPECT_EQ(r.top, 150);

    ::ShowWindow(owner.Handle(), SW_MINIMIZE);
    window.CenterWindow();
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ::GetWindowRect(window.GetHWND(), &r);
    // With the owner minimised, the centre of the work area is used instead, offset by half the
    // window: 150 and 100.
    EXPECT_EQ(r.left, (work.left + work.right) / 2 - 150);
    EXPECT_EQ(r.top, (work.top + work.bottom) / 2 - 100);
    ::DestroyWindow(window.GetHWND());
}

// EnumWindows callback. data points to the process id and the slot for the found window. It
// returns FALSE to stop at the first window of that process titled "SkinUI". Titles longer than 31
// characters are truncated and cannot match.
BOOL CALLBACK FindMessageBox(HWND window, LPARAM data)
{
    auto* found = reinterpret_cast<std::pair<DWORD, HWND>*>(data);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    wchar_t title[32] = {};
    ::GetWindowTextW(window, title, 32);
    if (process != found->first || std::wcscmp(title, L"SkinUI") != 0) return TRUE;
    found->second = window;
    return FALSE;
}

TEST(WindowTest, ASkinThatCannotBeBuiltEndsTheProgramWithCodeOneAfterTheMessage)
{
    const std::wstring program = Utils::ModuleFolder() + L"\\skinui_broken_window.exe";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // The command line is quoted in case the path has spaces, and is passed as a writable buffer
    // because CreateProcessW may modify it.
    std::wstring command = L"\"" + program + L"\"";
    ASSERT_TRUE(::CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &process));
    std::pair<DWORD, HWND> box{process.dwProcessId, nullptr};
    // Keeps this thread's messages flowing while polling for up to 20 seconds for the child's
    // message box.
    TestWindow::PumpUntil([&] {
        ::EnumWindows(FindMessageBox, reinterpret_cast<LPARAM>(&box));
        return box.second != nullptr;
    }, 20000);
    ASSERT_NE(box.second, nullptr) << "no message box";
    wchar_t text[64] = {};
    ::GetDlgItemTextW(box.second, 0xFFFF, text, 64);
    // The box's static text must equal the program's load-failure message.
    EXPECT_STREQ(text, L"加载资源文件失败");
    ::PostMessageW(box.second, WM_COMMAND, IDOK, 0);
    // Dismissing the box with IDOK must let the child exit within 20 seconds, and with code 1.
    EXPECT_EQ(::WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(code, 1u);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

} // namespace
