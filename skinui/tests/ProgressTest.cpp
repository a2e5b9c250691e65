#include "ColorChecks.h"
#include "ControlFixtures.h"
#include "ControlHost.h"

#include "SkinUI/ContainerUI.h"
#include "SkinUI/ProgressUI.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using SkinUI::CContainerUI;
using SkinUI::CProgressUI;
using namespace SkinUITest;

TEST(Progress, ForeDestination)
{
    struct Case {
        bool horizontal;
        int min, max, value;
        RECT dest;
    };
    const Case cases[] = {
        {true, 0, 100, 50, {0, 0, 260, 8}},
        {true, 0, 100, 150, {0, 0, 520, 8}},
        {true, 0, 100, -5, {0, 0, 0, 8}},
        {true, 260, 520, 390, {0, 0, 260, 8}},
        // A range that is no range becomes one unit wide.
        {true, 10, 10, 5, {0, 0, 0, 8}},
        {true, 10, 3, 11, {0, 0, 520, 8}},
        {true, INT_MIN, INT_MAX, INT_MAX, {0, 0, 520, 8}},
        {true, INT_MAX, INT_MAX, INT_MAX, {0, 0, 520, 8}},
        {false, 0, 100, 25, {0, 6, 520, 8}},
        {false, 0, 100, 100, {0, 0, 520, 8}},
    };
    for (const Case& c : cases) {
        CProgressUI progress;
        progress.SetHorizontal(c.horizontal);
        progress.SetMinValue(c.min);
        progress.SetMaxValue(c.max);
        progress.SetValue(c.value);
        const RECT dest = progress.ForeDestination(520, 8);
        EXPECT_EQ(dest.left, c.dest.left) << c.min << " " << c.max << " " << c.value;
        EXPECT_EQ(dest.top, c.dest.top) << c.min << " " << c.max << " " << c.value;
        EXPECT_EQ(dest.right, c.dest.right) << c.min << " " << c.max << " " << c.value;
        EXPECT_EQ(dest.bottom, c.dest.bottom) << c.min << " " << c.max << " " << c.value;
        EXPECT_LT(progress.GetMinValue(), progress.GetMaxValue());
    }
}

// A 520x8 bar at (10,10) whose fore image is a nine-part grid with 2-pixel
// corners: the image is stretched into the computed width, so its right
// corner follows the value instead of being cut off.
TEST(Progress, ForeImageIsStretchedIntoTheValue)
{
    struct Case {
        int value;
        int end;   // first x of the window not covered by the fore image
    };
    for (const Case c : {Case{50, 270}, Case{150, 530}, Case{0, 10}}) {
        ControlHost host(540, 30);
        auto* root = host.Make<CContainerUI>(L"bkcolor=\"#FFFFFFFF\"");
        auto* bar = host.Make<CProgressUI>(
            (L"float=\"true\" pos=\"10,10,530,18\" isstretchfore=\"false\" value=\"" + std::to_wstring(c.value) +
             L"\" " + Attribute(L"foreimage", L"file='" + ControlImage(L"grid.png") + L"' corner='2,2,2,2'"))
                .c_str());
        root->Add(bar);
        host.Attach(root);
        host.SaveScreenshot(L"progress-" + std::to_wstring(c.value));
        EXPECT_EQ(bar->GetFixedHeight(), 8);
        ASSERT_NE(bar->GetCustomAttribute(L"isstretchfore"), nullptr);
        EXPECT_TRUE(Near(host.Pixel(c.end, 14), RGB(255, 255, 255))) << c.value;
        if (c.end == 10) continue;
        EXPECT_TRUE(Near(host.Pixel(10, 10), RGB(255, 0, 0)));            // top-left corner
        EXPECT_TRUE(Near(host.Pixel(c.end - 1, 10), RGB(0, 255, 0)));     // top-right corner
        EXPECT_TRUE(Near(host.Pixel(c.end - 1, 17), RGB(255, 255, 0)));   // bottom-right corner
        EXPECT_TRUE(Near(host.Pixel(c.end - 3, 14), RGB(0, 255, 255)));   // stretched centre
        EXPECT_TRUE(Near(host.Pixel(11, 14), RGB(0, 0, 128)));            // left edge
    }
}

} // namespace
