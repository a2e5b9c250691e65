/*
 * Tests the base CControlUI: how attribute text is parsed, how colours, borders and images are
 * painted into a TestWindow, how ancestors clip invalidation, the visit order of Find, where right
 * clicks go, and how visibility passes to children and covers. Trees come from Make and With and
 * are attached to a window's manager. Pixel checks read the painted window, and OverWhite computes
 * what a semi-transparent fill over white should give.
 */
#include "ColorChecks.h"
#include "TestWindow.h"
#include "TreeBuilding.h"

#include "SkinUI/ContainerUI.h"
#include "SkinUI/VerticalLayoutUI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace SkinUI;
using SkinUITest::Make;
using SkinUITest::Near;
using SkinUITest::TestWindow;
using SkinUITest::With;

constexpr COLORREF kWhite = RGB(255, 255, 255);

// pos sets the fixed width to right minus left, 269; the negative width is ignored, and a maximum
// of 30 under a minimum of 40 is raised.
TEST(ControlTest, AttributesAreReadAsWritten)
{
    CControlUI control;
    control.ApplyAttributes(L"pos=\"0,0,269,0\" width=\"-5\" minwidth=\"40\" maxwidth=\"30\" visible=\"TRUE\"");
    EXPECT_EQ(control.GetFixedWidth(), 269);
    EXPECT_EQ(control.GetFixedHeight(), 0);
    EXPECT_EQ(control.GetMaxWidth(), 40) << "a maximum below the minimum reads as the minimum";
    EXPECT_FALSE(control.IsVisible()) << "only the exact text true is true";

    // One attribute, one value and a check; each case goes to a fresh control, so no case affects
    // another.
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
        std::function<bool(const CControlUI&)> check;
    };
    // One bordersize number sets all four sides. bkcolor takes both the # and 0x forms, and
    // bkcolor1 sets the same colour. A tooltip's <n> becomes CR LF. Ratios turn float on, but True
    // does not. tag keeps only the leading 12. A misspelt or differently cased name, such as
    // hotborercolor or Width, is kept as a custom attribute and changes nothing else.
    const std::vector<Case> cases = {
        {L"bordersize", L"3", [](const CControlUI& c) { return c.GetBorderSize().left == 3 && c.GetBorderSize().bottom == 3; }},
        {L"bordersize", L"1,2,3,4", [](const CControlUI& c) { return c.GetBorderSize().top == 2 && c.GetBorderSize().right == 3; }},
        {L"bkcolor", L"#26003B76", [](const CControlUI& c) { return c.GetBkColor() == 0x26003B76; }},
        {L"bkcolor1", L"0xFF1675FE", [](const CControlUI& c) { return c.GetBkColor() == 0xFF1675FE; }},
        {L"borderround", L"1,2", [](const CControlUI& c) { return c.GetBorderRound().cx == 1 && c.GetBorderRound().cy == 2; }},
        {L"tooltip", L"a<n>b<n>c", [](const CControlUI& c) { return c.GetToolTip() == L"a\r\nb\r\nc"; }},
        {L"float", L"0.5,0.25,1,0", [](const CControlUI& c) {
             return c.IsFloat() && c.GetFloatRatios().left == 0.5 && c.GetFloatRatios().top == 0.25 &&
                    c.GetFloatRatios().right == 1.0;
         }},
        {L"float", L"True", [](const CControlUI& c) { return !c.IsFloat(); }},
        {L"tag", L"12abc", [](const CControlUI& c) { return c.GetTag() == 12; }},
        {L"height", L"x", [](const CControlUI& c) { return c.GetFixedHeight() == 0; }},
        {L"shortcut", L"Kx", [](const CControlUI& c) { return c.GetShortcut() == L'K'; }},
        {L"hotborercolor", L"#FF000000", [](const CControlUI& c) {
             const std::wstring* kept = c.GetCustomAttribute(L"hotborercolor");
             return kept != nullptr && *kept == L"#FF000000";
         }},
        {L"Width", L"7", [](const CControlUI& c) { return c.GetFixedWidth() == 0 && c.GetCustomAttribute(L"Width"); }},
    };
    for (const Case& c : cases) {
        CControlUI fresh;
        fresh.SetAttribute(c.name, c.value);
        // Test messages take narrow text, so each wide character of the name is copied into a
        // std::string.
        EXPECT_TRUE(c.check(fresh)) << "name " << std::string(c.name, c.name + std::wcslen(c.name));
    }
}

TEST(ControlTest, AttributeListsStopAtTheFirstFault)
{
    // Entries applied before a malformed one stay applied, and nothing after it is read.
    const struct {
        const wchar_t* list;
        int width;
        int height;
    } cases[] = {
        {L"width=\"10\" height=\"20\"", 10, 20},
        {L"width=\"10\"  height=\"20\"", 10, 0},   // two spaces end the list
        {L"width=\"10\"height=\"20\"", 10, 0},     // no space ends it
        {L"width=10 height=\"20\"", 0, 0},         // a value must be quoted
        {L"width=\"10", 0, 0},                     // an unclosed value is dropped
    };
    for (const auto& c : cases) {
        CControlUI control;
        control.ApplyAttributes(c.list);
        EXPECT_EQ(control.GetFixedWidth(), c.width);
        EXPECT_EQ(control.GetFixedHeight(), c.height);
    }
}

// Expected result of blending a colour 0xAARRGGBB over white.
COLORREF OverWhite(DWORD color)
{
    const int alpha = static_cast<int>(color >> 24);
    const auto channel = [&](int shift) {
        const int value = static_cast<int>((color >> shift) & 0xFF);
        // Integer blend for one channel. For example, 0x26003B76 has alpha 38, so blue 0x76 (118)
        // gives 118*38/255 + 255*217/255 = 17 + 217 = 234.
        return value * alpha / 255 + 255 * (255 - alpha) / 255;
    };
    return RGB(channel(16), channel(8), channel(0));
}

// Each control floats at a fixed pos on a white root, so each probe pixel falls inside exactly one
// control.
TEST(ControlTest, PaintsColoursBordersAndImagesIntoTheWindow)
{
    TestWindow window(320, 120);
    auto* root = With(Make<CContainerUI>(L"bkcolor=\"#FFFFFFFF\""),
                      {Make<CControlUI>(L"name=\"blend\" float=\"true\" pos=\"10,10,50,50\" bkcolor=\"#26003B76\""),
                       Make<CControlUI>(L"name=\"none\" float=\"true\" pos=\"60,10,100,50\" bkcolor=\"#00000000\""),
                       Make<CControlUI>(L"name=\"round\" float=\"true\" pos=\"110,10,150,50\" bkcolor=\"#FF0000FF\" "
                                        L"borderround=\"20,20\""),
                       Make<CControlUI>(L"name=\"noborder\" float=\"true\" pos=\"160,10,200,50\" bordersize=\"1\""),
                       Make<CControlUI>(L"name=\"border\" float=\"true\" pos=\"210,10,250,50\" bordersize=\"2\" "
                                        L"bordercolor=\"#FF00FF00\""),
                       Make<CControlUI>(L"name=\"gradient\" float=\"true\" pos=\"260,10,300,110\" "
                                        L"bkcolor=\"#FF000000\" bkcolor2=\"#FFFFFFFF\""),
                       Make<CControlUI>(L"name=\"image\" float=\"true\" pos=\"10,60,50,100\"")});
    window.Manager().AttachRoot(root);
    // bkimage is set after attaching; a solid red colour is drawn only in dest 0,0,10,10 relative
    // to the control, which starts at 10,60.
    window.Manager().FindControl(L"image")->SetAttribute(L"bkimage", L"color='#FFFF0000' dest='0,0,10,10'");

    EXPECT_TRUE(Near(window.PixelAt(30, 30), OverWhite(0x26003B76)));
    EXPECT_TRUE(Near(window.PixelAt(10, 10), OverWhite(0x26003B76))) << "the whole rectangle is blended";
    EXPECT_EQ(window.PixelAt(80, 30), kWhite) << "alpha 00 paints nothing";
    EXPECT_EQ(window.PixelAt(130, 30), RGB(0, 0, 255));
    EXPECT_EQ(window.PixelAt(110, 10), kWhite) << "the rounded corner clips the fill";
    EXPECT_EQ(window.PixelAt(160, 10), kWhite) << "a border without a colour is not drawn";
    EXPECT_EQ(window.PixelAt(210, 30), RGB(0, 255, 0));
    EXPECT_EQ(window.PixelAt(211, 30), RGB(0, 255, 0));
    // The right edge at 250 is exclusive, so columns 248 and 249 form the right border.
    EXPECT_EQ(window.PixelAt(248, 30), RGB(0, 255, 0));
    // y 12 is just below the two-pixel top border, where the control has no fill.
    EXPECT_EQ(window.PixelAt(230, 12), kWhite);
    // The vertical gradient runs from black on the top row to white at the bottom, so the middle
    // row's red lies strictly between.
    EXPECT_EQ(window.PixelAt(280, 11), RGB(0, 0, 0));
    EXPECT_EQ(window.PixelAt(280, 108), kWhite);
    const COLORREF middle = window.PixelAt(280, 60);
    EXPECT_GT(GetRValue(middle), 60);
    EXPECT_LT(GetRValue(middle), 200);
    EXPECT_EQ(window.PixelAt(12, 62), RGB(255, 0, 0));
    EXPECT_EQ(window.PixelAt(30, 80), kWhite) << "the image stays inside its dest";
    window.SaveScreenshot(L"control_painting");

    // A focused control draws its focus border colour.
    CControlUI* border = window.Manager().FindControl(L"border");
    border->SetAttribute(L"focusbordercolor", L"#FFFF0000");
    ControlEvent focus;
    focus.type = EventSetFocus;
    // The event is handed straight to the control rather than going through the manager's focus.
    border->HandleEvent(focus);
    EXPECT_EQ(window.PixelAt(210, 30), RGB(255, 0, 0));
}

// wide spans -10,-10 to 100,20 inside box at 20,20, which is 10,10 to 120,40 in the window. Cut to
// box's 20,20 to 80,60, that gives the 20,20 to 80,40 checked below.
TEST(ControlTest, InvalidationIsCutByAncestors)
{
    TestWindow window(200, 100);
    auto* inner = With(Make<CContainerUI>(L"name=\"box\" float=\"true\" pos=\"20,20,80,60\""),
                       {Make<CControlUI>(L"name=\"wide\" float=\"true\" pos=\"-10,-10,100,20\"")});
    window.Manager().AttachRoot(With(Make<CContainerUI>(), {inner}));
    ::UpdateWindow(window.Handle());
    // UpdateWindow above left no update region, so GetUpdateRect sees only what this Invalidate
    // adds.
    window.Manager().FindControl(L"wide")->Invalidate();
    RECT update{};
    ASSERT_TRUE(::GetUpdateRect(window.Handle(), &update, FALSE));
    EXPECT_EQ(update.left, 20);
    EXPECT_EQ(update.top, 20);
    EXPECT_EQ(update.right, 80);
    EXPECT_EQ(update.bottom, 40);
    ::ValidateRect(window.Handle(), nullptr);

    // A hidden control invalidates nothing.
    inner->SetVisible(false);
    ::ValidateRect(window.Handle(), nullptr);
    // Hiding box invalidated its area, and that was cleared above, so any update region now could
    // only come from this call.
    window.Manager().FindControl(L"wide")->Invalidate();
    EXPECT_FALSE(::GetUpdateRect(window.Handle(), &update, FALSE));
}

// Appends each visited name and returns nullptr, so Find never stops early and reaches every
// control its flags allow.
CControlUI* Collect(CControlUI* control, void* names)
{
    static_cast<std::wstring*>(names)->append(control->GetName());
    return nullptr;
}

TEST(ControlTest, FindVisitsInTheOrderItsFlagsAsk)
{
    std::unique_ptr<CContainerUI> root(With(Make<CVerticalLayoutUI>(L"name=\"r\""),
                                            {Make<CControlUI>(L"name=\"a\""), Make<CControlUI>(L"name=\"b\" visible=\"false\""),
                                             Make<CControlUI>(L"name=\"c\" enabled=\"false\"")}));
    // Without flags, children come before the root, and FindMeFirst puts r first. FindVisible
    // skips the hidden b and FindEnabled skips the disabled c. With FindTopFirst the root still
    // comes after a.
    const struct {
        UINT flags;
        const wchar_t* order;
    } cases[] = {
        {0, L"abcr"},
        {FindMeFirst, L"rabc"},
        {FindVisible, L"acr"},
        {FindEnabled | FindMeFirst, L"rab"},
        {FindTopFirst | FindVisible | FindEnabled, L"ar"},
    };
    for (const auto& c : cases) {
        std::wstring order;
        root->Find(Collect, &order, c.flags);
        EXPECT_EQ(order, c.order) << "flags " << c.flags;
    }
}

// Records the events that reach it through a child's default handling.
class Parent : public CContainerUI {
public:
    // Records every event type before passing it on, so the test sees what a child forwarded
    // upward.
    void HandleEvent(ControlEvent& event) override
    {
        types.push_back(event.type);
        CContainerUI::HandleEvent(event);
    }
    std::vector<int> types;
};

// A control without menu lets the context-menu event reach its parent; with menu=true it sends a
// menu notification instead, and the parent gets no context-menu event.
TEST(ControlTest, RightClickReachesTheParentUnlessTheMenuIsEnabled)
{
    TestWindow window(200, 100);
    auto* parent = With(new Parent, {Make<CControlUI>(L"name=\"plain\" float=\"true\" pos=\"0,0,50,50\""),
                                     Make<CControlUI>(L"name=\"menu\" float=\"true\" pos=\"60,0,110,50\" menu=\"true\"")});
    window.Manager().AttachRoot(parent);
    ::UpdateWindow(window.Handle());
    std::vector<NotifyEvent> menus;
    // Listeners sit on the control itself; this one keeps only menu notifications.
    window.Manager().FindControl(L"menu")->notifyListeners.push_back([&](NotifyEvent& e) {
        if (e.type == L"menu") menus.push_back(e);
    });

    ::SendMessageW(window.Handle(), WM_RBUTTONDOWN, MK_RBUTTON, TestWindow::At(10, 10));
    ::SendMessageW(window.Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window.Handle()), MAKELPARAM(50, 50));
    ASSERT_FALSE(parent->types.empty());
    EXPECT_NE(std::find(parent->types.begin(), parent->types.end(), EventContextMenu), parent->types.end());

    parent->types.clear();
    ::SendMessageW(window.Handle(), WM_RBUTTONDOWN, MK_RBUTTON, TestWindow::At(70, 10));
    ::SendMessageW(window.Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window.Handle()), MAKELPARAM(80, 50));
    EXPECT_EQ(std::find(parent->types.begin(), parent->types.end(), EventContextMenu), parent->types.end());
    ASSERT_EQ(menus.size(), 1u);
    // The notification carries WM_CONTEXTMENU's lParam unchanged.
    EXPECT_EQ(menus[0].lParam, MAKELPARAM(80, 50));
}

// The cover's maxheight of 10 over box, which fills the 200-wide window, gives a 200x10 cover
// painted above box's children. Hiding box hides child and cover, and showing it restores both.
TEST(ControlTest, VisibilityPassesDownAndCoversFollow)
{
    TestWindow window(200, 100);
    auto* box = With(Make<CVerticalLayoutUI>(L"name=\"box\""), {Make<CControlUI>(L"name=\"child\"")});
    window.Manager().AttachRoot(With(Make<CVerticalLayoutUI>(), {box}));
    auto cover = std::make_unique<CControlUI>();
    cover->SetAttribute(L"maxheight", L"10");
    cover->SetAttribute(L"bkcolor", L"#FFFF0000");
    CControlUI* coverControl = cover.get();
    // SetCover takes ownership; coverControl is kept only for the checks.
    box->SetCover(std::move(cover));
    ::UpdateWindow(window.Handle());
    EXPECT_EQ(coverControl->GetRect().bottom, 10);
    EXPECT_EQ(coverControl->GetRect().right, 200);
    EXPECT_EQ(window.PixelAt(100, 5), RGB(255, 0, 0)) << "the cover paints over the container";

    box->SetVisible(false);
    EXPECT_FALSE(window.Manager().FindControl(L"child")->IsVisible());
    EXPECT_FALSE(coverControl->IsVisible());
    box->SetVisible(true);
    EXPECT_TRUE(window.Manager().FindControl(L"child")->IsVisible());
    EXPECT_TRUE(coverControl->IsVisible());
}

} // namespace
