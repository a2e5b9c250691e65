/*
 * Tests CButtonUI's look and notifications through real window messages. ButtonWindow puts one
 * floating button at 50,30 to 150,70 in a white 200x100 ControlHost, so pixel (100,50) is the
 * button's middle. Each state image is one solid colour from ControlFixtures, so that middle pixel
 * shows which image is drawn. The tests drive MouseMove, Press and Release, then read the
 * notifications the host recorded for the button.
 */
#include "ColorChecks.h"
#include "ControlFixtures.h"
#include "ControlHost.h"

#include "SkinUI/ButtonUI.h"
#include "SkinUI/ContainerUI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using SkinUI::CButtonUI;
using SkinUI::CContainerUI;
using SkinUITest::ControlHost;
using SkinUITest::ImageAttribute;
using namespace SkinUITest;

using Types = std::vector<std::wstring>;

// A 200x100 window with one 100x40 button at (50,30) over a white background.
struct ButtonWindow {
    explicit ButtonWindow(const std::wstring& attributes) : host(200, 100)
    {
        auto* root = host.Make<CContainerUI>(L"bkcolor=\"#FFFFFFFF\"");
        button = host.Make<CButtonUI>((L"name=\"b\" float=\"true\" pos=\"50,30,150,70\" " + attributes).c_str());
        root->Add(button);
        // A small float control at the top left; moving the pointer to (10,10) lands on it instead
        // of the button.
        root->Add(host.Make<SkinUI::CControlUI>(L"float=\"true\" pos=\"0,0,20,20\""));
        host.Attach(root);
    }

    // The button's centre: x is 50 + 50 and y is 30 + 20.
    COLORREF Middle() { return host.Pixel(100, 50); }

    ControlHost host;
    CButtonUI* button = nullptr;
};

// All five state images as one list; Attribute ends each entry with a space, so plain
// concatenation keeps the list valid.
std::wstring StateImages()
{
    return ImageAttribute(L"normalimage", L"normal.png") + ImageAttribute(L"hotimage", L"hot.png") +
           ImageAttribute(L"pushedimage", L"pushed.png") + ImageAttribute(L"focusedimage", L"focused.png") +
           ImageAttribute(L"disabledimage", L"disabled.png");
}

// Walks through normal, hot, pushed, hot again after release, focused after leaving, then
// disabled; setfocus comes with the press and click with the release.
TEST(Button, StateImagesFollowTheMouse)
{
    ButtonWindow w(StateImages());
    EXPECT_TRUE(Near(w.Middle(), kNormalColor));
    w.host.MouseMove(100, 50);
    EXPECT_TRUE(Near(w.Middle(), kHotColor));
    EXPECT_EQ(w.host.TypesFrom(w.button), (Types{L"mouseenter"}));
    w.host.Press(100, 50);
    w.host.SaveScreenshot(L"button-pushed");
    EXPECT_TRUE(Near(w.Middle(), kPushedColor));
    w.host.Release(100, 50);
    EXPECT_EQ(w.host.TypesFrom(w.button), (Types{L"mouseenter", L"setfocus", L"click"}));
    // Released under the pointer: hot again.
    EXPECT_TRUE(Near(w.Middle(), kHotColor));
    w.host.MouseMove(10, 10);
    // Focused, not hot.
    EXPECT_TRUE(Near(w.Middle(), kFocusedColor));
    EXPECT_EQ(w.host.TypesFrom(w.button).back(), L"mouseleave");
    w.button->SetEnabled(false);
    // SetEnabled does not go through Send, so Paint is needed to draw the change before the pixel
    // is read.
    w.host.Paint();
    EXPECT_TRUE(Near(w.Middle(), kDisabledColor));
}

// A missing state image falls back to the normal image.
TEST(Button, MissingStateImageDrawsTheNormalOne)
{
    // The disabled image names a file that does not exist, so the disabled button draws
    // normal.png.
    ButtonWindow w(ImageAttribute(L"normalimage", L"normal.png") + ImageAttribute(L"disabledimage", L"missing.png"));
    w.button->SetEnabled(false);
    w.host.Paint();
    EXPECT_TRUE(Near(w.Middle(), kNormalColor));
}

// Pressing, dragging out and back, then releasing outside must send no click and leave the button
// neither pushed nor captured.
TEST(Button, ReleaseOutsideGivesNoClick)
{
    ButtonWindow w(StateImages());
    w.host.MouseMove(100, 50);
    w.host.Press(100, 50);
    w.host.MouseMove(180, 90);
    // Pressed but outside: no longer pushed; still hot while the mouse is held.
    EXPECT_TRUE(Near(w.Middle(), kHotColor));
    w.host.MouseMove(100, 50);
    EXPECT_TRUE(Near(w.Middle(), kPushedColor));
    w.host.MouseMove(180, 90);
    w.host.Release(180, 90);
    const Types types = w.host.TypesFrom(w.button);
    EXPECT_EQ(std::count(types.begin(), types.end(), L"click"), 0);
    // kPushed and kCaptured are bits of the state word; both must be clear after the release.
    EXPECT_EQ(w.button->GetState() & (CButtonUI::kPushed | CButtonUI::kCaptured), 0u);
}

// One strip image holds all five states, and the same walk as above must show each colour.
TEST(Button, FiveStatusImage)
{
    ButtonWindow w(ImageAttribute(L"fivestatusimage", L"five.png"));
    EXPECT_TRUE(Near(w.Middle(), kNormalColor));
    w.host.MouseMove(100, 50);
    EXPECT_TRUE(Near(w.Middle(), kHotColor));
    w.host.Press(100, 50);
    EXPECT_TRUE(Near(w.Middle(), kPushedColor));
    w.host.Release(100, 50);
    w.host.MouseMove(10, 10);
    EXPECT_TRUE(Near(w.Middle(), kFocusedColor));
    w.button->SetEnabled(false);
    w.host.Paint();
    EXPECT_TRUE(Near(w.Middle(), kDisabledColor));
}

// A float button without a size takes one fifth of the strip.
TEST(Button, FiveStatusImageSizesAFloatButton)
{
    ControlHost host(100, 100);
    // Make detaches the control again, so it has no parent and the unique_ptr owns it.
    std::unique_ptr<CButtonUI> button(
        host.Make<CButtonUI>((L"float=\"true\" " + ImageAttribute(L"fivestatusimage", L"five.png")).c_str()));
    // One fifth of the strip's width is 10, so five.png is 50 wide and 10 high.
    EXPECT_EQ(button->GetFixedWidth(), 10);
    EXPECT_EQ(button->GetFixedHeight(), 10);
}

TEST(Button, HandCursor)
{
    ButtonWindow w(StateImages());
    // The window asks where the pointer really is.
    POINT point = {100, 50};
    ::ClientToScreen(w.host.Window(), &point);
    ::SetCursorPos(point.x, point.y);
    w.host.MouseMove(100, 50);
    // WM_SETCURSOR with HTCLIENT asks the window to choose the cursor, and over the button it
    // picks the hand.
    w.host.Send(WM_SETCURSOR, reinterpret_cast<WPARAM>(w.host.Window()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_HAND));
}

// Space and Enter each give one click while the button has focus; after SetKeyboardEnabled(false)
// Space adds none, so the count stays at 2.
TEST(Button, SpaceAndEnterActivateTheFocusedButton)
{
    ButtonWindow w(StateImages());
    w.button->Focus();
    w.host.Send(WM_KEYDOWN, VK_SPACE, 0);
    w.host.Send(WM_KEYDOWN, VK_RETURN, 0);
    const Types types = w.host.TypesFrom(w.button);
    EXPECT_EQ(std::count(types.begin(), types.end(), L"click"), 2);
    w.button->SetKeyboardEnabled(false);
    w.host.Send(WM_KEYDOWN, VK_SPACE, 0);
    const Types after = w.host.TypesFrom(w.button);
    EXPECT_EQ(std::count(after.begin(), after.end(), L"click"), 2);
}

TEST(Button, TextColourFollowsTheState)
{
    // Only the text colour changes with the state; a row of wide glyphs gives well over 10 text
    // pixels to count.
    ButtonWindow w(L"text=\"MMMMMMMM\" textcolor=\"#FF000000\" hottextcolor=\"#FFFF0000\" "
                   L"pushedtextcolor=\"#FF0000FF\" bkcolor=\"#FFFFFFFF\"");
    // Counts exact pixels in a capture; the colours below are written as 0x00RRGGBB, the opposite
    // byte order to COLORREF.
    const auto count = [&](DWORD colour) {
        int width = 0;
        int height = 0;
        const std::vector<DWORD> pixels = w.host.Capture(width, height);
        return std::count(pixels.begin(), pixels.end(), colour);
    };
    w.host.SaveScreenshot(L"button-text");
    EXPECT_GT(count(0x000000), 10);
    w.host.MouseMove(100, 50);
    EXPECT_GT(count(0xFF0000), 10);
    // Once hot, no black is left, so all of the text has switched colour.
    EXPECT_EQ(count(0x000000), 0);
    w.host.Press(100, 50);
    EXPECT_GT(count(0x0000FF), 10);
    EXPECT_EQ(count(0xFF0000), 0);
}

// With a fade step the hot image comes in over a few ticks of timer 11.
TEST(Button, FadeIntoTheHotImage)
{
    // The first frame after entering must not yet show the hot colour. PumpUntil then runs the
    // message loop for up to 2000 ms while the timer finishes the fade, and leaving fades back to
    // normal the same way.
    ButtonWindow w(StateImages() + L"fadedelta=\"51\"");
    w.host.MouseMove(100, 50);
    const COLORREF first = w.Middle();
    EXPECT_FALSE(Near(first, kHotColor));
    EXPECT_TRUE(w.host.PumpUntil([&] { return Near(w.Middle(), kHotColor); }, 2000));
    w.host.MouseMove(10, 10);
    EXPECT_TRUE(w.host.PumpUntil([&] { return Near(w.Middle(), kNormalColor); }, 2000));
}

} // namespace
