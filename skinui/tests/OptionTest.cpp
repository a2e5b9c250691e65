/*
 * Drives check boxes and grouped options through a ControlHost window. Each test builds a white
 * container holding floating controls made from attribute strings and attaches it. It then clicks,
 * moves the mouse or calls the control directly. Afterwards it checks selection, the notification
 * types each control sent, and screen pixels against the checked and unchecked colours.
 * Notifications are cleared before an action so that TypesFrom reports only what that action
 * caused.
 */
#include "ColorChecks.h"
#include "ControlFixtures.h"
#include "ControlHost.h"

#include "SkinUI/CheckBoxUI.h"
#include "SkinUI/ContainerUI.h"
#include "SkinUI/OptionUI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using SkinUI::CCheckBoxUI;
using SkinUI::CContainerUI;
using SkinUI::COptionUI;
using namespace SkinUITest;

using Types = std::vector<std::wstring>;

// Both state images go on every control here, so a pixel in a control's middle tells which state
// is painted.
std::wstring CheckImages()
{
    return ImageAttribute(L"normalimage", L"cb1.png") + ImageAttribute(L"selectedimage", L"cb2.png");
}

TEST(CheckBox, ClickedWhileSelected)
{
    ControlHost host(200, 100);
    auto* root = host.Make<CContainerUI>(L"bkcolor=\"#FFFFFFFF\"");
    auto* box = host.Make<CCheckBoxUI>((L"float=\"true\" pos=\"20,20,120,60\" selected=\"true\" " + CheckImages()).c_str());
    root->Add(box);
    host.Attach(root);
    EXPECT_TRUE(box->IsSelected());
    EXPECT_STREQ(box->ClassName(), L"CheckBox");
    EXPECT_EQ(box->CastTo(L"Option"), box);
    host.SaveScreenshot(L"checkbox-selected");
    EXPECT_TRUE(Near(host.Pixel(70, 40), kCheckedColor));

    host.ClearNotifications();
    host.Click(70, 40);
    // A click on a selected check box clears it, unlike a grouped option. The click reports enter,
    // focus, click and then the selection change, in that order.
    EXPECT_EQ(host.TypesFrom(box), (Types{L"mouseenter", L"setfocus", L"click", L"selectchanged"}));
    EXPECT_FALSE(box->IsSelected());
    // The pointer is moved off the box so it no longer rests there when the screenshot and pixel
    // are taken.
    host.MouseMove(190, 90);
    host.SaveScreenshot(L"checkbox-cleared");
    EXPECT_TRUE(Near(host.Pixel(70, 40), kUncheckedColor));

    host.Click(70, 40);
    EXPECT_TRUE(box->IsSelected());
    EXPECT_TRUE(Near(host.Pixel(70, 40), kCheckedColor));
}

TEST(Option, OneGroup)
{
    ControlHost host(300, 100);
    auto* root = host.Make<CContainerUI>(L"bkcolor=\"#FFFFFFFF\"");
    auto* first = host.Make<COptionUI>((L"float=\"true\" pos=\"10,10,110,50\" group=\"g\" selected=\"true\" " + CheckImages()).c_str());
    auto* second = host.Make<COptionUI>((L"float=\"true\" pos=\"150,10,250,50\" group=\"g\" " + CheckImages()).c_str());
    root->Add(first);
    root->Add(second);
    host.Attach(root);
    // The group exists once the window is attached, and it holds both options.
    ASSERT_NE(host.Manager().GetOptionGroup(L"g"), nullptr);
    EXPECT_EQ(host.Manager().GetOptionGroup(L"g")->size(), 2u);
    EXPECT_TRUE(first->IsSelected());
    EXPECT_FALSE(second->IsSelected());

    host.ClearNotifications();
    host.Click(200, 30);
    EXPECT_TRUE(second->IsSelected());
    EXPECT_FALSE(first->IsSelected());
    EXPECT_EQ(host.TypesFrom(second), (Types{L"mouseenter", L"setfocus", L"click", L"selectchanged"}));
    const Types fromFirst = host.TypesFrom(first);
    // The option that lost its selection sends no selectchanged; only the newly selected one
    // reports it.
    EXPECT_EQ(std::count(fromFirst.begin(), fromFirst.end(), L"selectchanged"), 0);
    EXPECT_TRUE(Near(host.Pixel(60, 30), kUncheckedColor));
    EXPECT_TRUE(Near(host.Pixel(200, 30), kCheckedColor));

    // A click on the selected radio option keeps it selected, silently.
    host.ClearNotifications();
    host.Click(200, 30);
    EXPECT_TRUE(second->IsSelected());
    EXPECT_EQ(host.TypesFrom(second), (Types{L"click"}));

    // Removed options leave their group (deleted when the queue gets there).
    root->Remove(first);
    // Pumps messages for up to 1000 ms, waiting for the group to shrink from 2 members to 1.
    EXPECT_TRUE(host.PumpUntil([&] { return host.Manager().GetOptionGroup(L"g")->size() == 1u; }, 1000));
}

TEST(Option, SelectedColours)
{
    ControlHost host(200, 100);
    auto* root = host.Make<CContainerUI>(L"bkcolor=\"#FFFFFFFF\"");
    auto* option = host.Make<COptionUI>(L"float=\"true\" pos=\"20,20,180,80\" bkcolor=\"#FFFFFFFF\" "
                                        L"selectedbkcolor=\"#FF00FF00\" text=\"MMMMMMMM\" textcolor=\"#FF000000\" "
                                        L"selectedtextcolor=\"#FFFF0000\"");
    root->Add(option);
    host.Attach(root);
    const auto count = [&](DWORD colour) {
        int width = 0;
        int height = 0;
        const std::vector<DWORD> pixels = host.Capture(width, height);
        return std::count(pixels.begin(), pixels.end(), colour);
    };
    // Black text pixels are present before selection. After it, the text is red, no black pixel
    // remains, and the point (22,22) shows the selected green background.
    EXPECT_GT(count(0x000000), 10);
    option->Selected(true);
    host.Paint();
    EXPECT_TRUE(Near(host.Pixel(22, 22), RGB(0, 255, 0)));
    EXPECT_GT(count(0xFF0000), 10);
    EXPECT_EQ(count(0x000000), 0);
}

} // namespace
