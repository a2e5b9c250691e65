/*
 * Checks how the layout containers place their children, to the pixel, and how the tab layout and
 * hit testing behave. Each case builds a fresh tree with Make and With, sizes the test window,
 * attaches the tree as the root and calls UpdateWindow, whose paint performs the layout. Every
 * named child's rectangle is then compared as text. The worked numbers for each case sit in its
 * title and expected rectangles.
 */
#include "TestWindow.h"
#include "TreeBuilding.h"

#include "SkinUI/ContainerUI.h"
#include "SkinUI/HorizontalLayoutUI.h"
#include "SkinUI/TabLayoutUI.h"
#include "SkinUI/VerticalLayoutUI.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace SkinUI;
using SkinUITest::Make;
using SkinUITest::TestWindow;
using SkinUITest::With;

// A child's name and the rectangle it must end up with, in window client coordinates.
struct Placement {
    const wchar_t* name;
    RECT rect;
};

struct LayoutCase {
    const char* title;
    SIZE window;
    // Builds a new tree on each call, so each case attaches controls of its own.
    std::function<CControlUI*()> build;
    std::vector<Placement> expected;
};

// Printing all four edges as one string makes a failure show the whole rectangle at once.
std::string Describe(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

const std::vector<LayoutCase>& Cases()
{
    // Built once on first use; the trees themselves are only made when a test calls build.
    static const std::vector<LayoutCase> cases = {
        {"a fixed child and two adjustable ones share 100 as 30/35/35", {200, 100},
         [] {
             return With(Make<CVerticalLayoutUI>(), {Make<CControlUI>(L"name=\"a\" height=\"30\""),
                                                     Make<CControlUI>(L"name=\"b\""),
                                                     Make<CControlUI>(L"name=\"c\"")});
         },
         {{L"a", {0, 0, 200, 30}}, {L"b", {0, 30, 200, 65}}, {L"c", {0, 65, 200, 100}}}},
        {"three adjustable children get 33/33/34", {200, 100},
         [] {
             return With(Make<CVerticalLayoutUI>(),
                         {Make<CControlUI>(L"name=\"a\""), Make<CControlUI>(L"name=\"b\""),
                          Make<CControlUI>(L"name=\"c\"")});
         },
         {{L"a", {0, 0, 200, 33}}, {L"b", {0, 33, 200, 66}}, {L"c", {0, 66, 200, 100}}}},
        {"fixed children taller than the layout run past the bottom", {200, 100},
         [] {
             return With(Make<CVerticalLayoutUI>(),
                         {Make<CControlUI>(L"name=\"a\" height=\"60\""), Make<CControlUI>(L"name=\"b\""),
                          Make<CControlUI>(L"name=\"c\" height=\"60\"")});
         },
         {{L"a", {0, 0, 200, 60}}, {L"b", {0, 60, 200, 60}}, {L"c", {0, 60, 200, 120}}}},
        {"child padding adds two gaps between three children", {200, 100},
         [] {
             return With(Make<CVerticalLayoutUI>(L"childpadding=\"10\""),
                         {Make<CControlUI>(L"name=\"a\" height=\"20\""), Make<CControlUI>(L"name=\"b\" height=\"20\""),
                          Make<CControlUI>(L"name=\"c\" height=\"20\"")});
         },
         {{L"a", {0, 0, 200, 20}}, {L"b", {0, 30, 200, 50}}, {L"c", {0, 60, 200, 80}}}},
        {"a 269-wide child between two spacers in 480 is centred by 105 and 106", {480, 40},
         [] {
             return With(Make<CHorizontalLayoutUI>(),
                         {Make<CControlUI>(L"name=\"a\""), Make<CControlUI>(L"name=\"b\" pos=\"0,0,269,0\""),
                          Make<CControlUI>(L"name=\"c\"")});
         },
         {{L"a", {0, 0, 105, 40}}, {L"b", {105, 0, 374, 40}}, {L"c", {374, 0, 480, 40}}}},
        {"a horizontal child with a width and no height fills the height less its padding", {200, 50},
         [] {
             return With(Make<CHorizontalLayoutUI>(),
                         {Make<CControlUI>(L"name=\"a\" width=\"24\" padding=\"3,5,0,7\""),
                          Make<CControlUI>(L"name=\"b\"")});
         },
         {{L"a", {3, 5, 27, 43}}, {L"b", {27, 0, 200, 50}}}},
        {"inset, padding and centred children in a vertical layout", {200, 100},
         [] {
             return With(Make<CVerticalLayoutUI>(L"inset=\"10,10,10,10\" childalign=\"center\""),
                         {Make<CControlUI>(L"name=\"a\" width=\"50\" height=\"20\""),
                          Make<CControlUI>(L"name=\"b\" padding=\"0,5,0,5\"")});
         },
         {{L"a", {75, 10, 125, 30}}, {L"b", {10, 35, 190, 85}}}},
        {"limits: minimum beats maximum, maximum caps the adjustable share", {300, 60},
         [] {
             return With(Make<CHorizontalLayoutUI>(L"childvalign=\"vcenter\""),
                         {Make<CControlUI>(L"name=\"a\" width=\"10\" minwidth=\"40\" maxwidth=\"20\" height=\"20\""),
                          Make<CControlUI>(L"name=\"b\" maxheight=\"30\"")});
         },
         {{L"a", {0, 20, 40, 40}}, {L"b", {40, 15, 300, 45}}}},
        {"a float child is placed by its position and ratios, not the flow", {200, 100},
         [] {
             return With(Make<CVerticalLayoutUI>(L"inset=\"5,5,5,5\""),
                         {Make<CControlUI>(L"name=\"a\" float=\"true\" pos=\"10,20,40,30\""),
                          Make<CControlUI>(L"name=\"b\" float=\"0.5,0.5,0.5,0.5\" pos=\"-5,-5,5,5\""),
                          Make<CControlUI>(L"name=\"c\"")});
         },
         {{L"a", {10, 20, 40, 30}}, {L"b", {95, 45, 105, 55}}, {L"c", {5, 5, 195, 95}}}},
        {"a plain container gives each child its inner rectangle within the limits", {200, 100},
         [] {
             return With(Make<CContainerUI>(L"inset=\"1,2,3,4\""),
                         {Make<CControlUI>(L"name=\"a\""), Make<CControlUI>(L"name=\"b\" maxwidth=\"50\"")});
         },
         {{L"a", {1, 2, 197, 96}}, {L"b", {1, 2, 51, 96}}}},
    };
    return cases;
}

TEST(LayoutTest, PlacesChildrenToThePixel)
{
    // One window serves all cases; it is resized and given a new root for each.
    TestWindow window(100, 100);
    for (const LayoutCase& c : Cases()) {
        SCOPED_TRACE(c.title);
        ::SetWindowPos(window.Handle(), nullptr, 0, 0, c.window.cx, c.window.cy, SWP_NOMOVE | SWP_NOZORDER);
        // UpdateWindow below paints at once, and that paint places the children.
        window.Manager().AttachRoot(c.build());
        ::UpdateWindow(window.Handle());
        for (const Placement& p : c.expected) {
            const CControlUI* control = window.Manager().FindControl(p.name);
            ASSERT_NE(control, nullptr);
            // Only the first letter of the name is printed, which is enough for these one-letter
            // names.
            EXPECT_EQ(Describe(control->GetRect()), Describe(p.rect)) << "control " << static_cast<char>(p.name[0]);
        }
    }
}

// Records the notifications of one type.
class Recorder : public INotifyUI {
public:
    explicit Recorder(const wchar_t* type) : type_(type) {}
    void Notify(NotifyEvent& event) override
    {
        // Notifications of any other type are ignored, so events holds only the wanted kind, in
        // order.
        if (event.type == type_) events.push_back(event);
    }
    std::vector<NotifyEvent> events;

private:
    std::wstring type_;
};

// A tab layout shows only the selected page. Selecting sends one "tabselect" notification, whose
// wParam carries the new index.
TEST(LayoutTest, TabLayoutShowsOnePageAndNotifiesOnlyOnChange)
{
    TestWindow window(200, 100);
    Recorder tabs(L"tabselect");
    window.Manager().AddNotifier(&tabs);
    auto* tab = With(Make<CTabLayoutUI>(), {Make<CControlUI>(L"name=\"p0\""), Make<CControlUI>(L"name=\"p1\""),
                                           Make<CControlUI>(L"name=\"p2\" padding=\"5,5,5,5\""),
                                           Make<CControlUI>(L"name=\"p3\"")});
    window.Manager().AttachRoot(tab);
    EXPECT_EQ(tab->GetCurSel(), 0);
    EXPECT_TRUE(window.Manager().FindControl(L"p0")->IsVisible());
    EXPECT_FALSE(window.Manager().FindControl(L"p1")->IsVisible());

    // As the builder does: children first, then the container's attributes.
    tab->SetAttribute(L"selectedid", L"2");
    ASSERT_EQ(tabs.events.size(), 1u);
    EXPECT_EQ(tabs.events[0].sender, tab);
    EXPECT_EQ(tabs.events[0].wParam, 2u);
    EXPECT_EQ(tabs.events[0].lParam, 0);
    EXPECT_EQ(tab->GetCurSel(), 2);
    for (const wchar_t* name : {L"p0", L"p1", L"p3"}) EXPECT_FALSE(window.Manager().FindControl(name)->IsVisible());
    ::UpdateWindow(window.Handle());
    // p2's padding of 5 on each side of the 200x100 window.
    EXPECT_EQ(Describe(window.Manager().FindControl(L"p2")->GetRect()), "5,5,195,95");

    // Reselecting the current page returns true without notifying; indices outside 0..3 return
    // false and leave the selection alone.
    EXPECT_TRUE(tab->SelectItem(2));
    EXPECT_EQ(tabs.events.size(), 1u) << "reselecting sends nothing";
    EXPECT_FALSE(tab->SelectItem(4));
    EXPECT_FALSE(tab->SelectItem(-1));
    EXPECT_EQ(tab->GetCurSel(), 2);

    // Removing a page before the selected one keeps the same page selected.
    tab->Remove(window.Manager().FindControl(L"p0"));
    // Removing p0 shifts the pages down, so the selection moves from 2 to 1 and still shows p2.
    EXPECT_EQ(tab->GetCurSel(), 1);
    EXPECT_EQ(tab->GetItemAt(1), window.Manager().FindControl(L"p2"));
    tab->RemoveAll();
    // With no pages left there is no selection, reported as −1.
    EXPECT_EQ(tab->GetCurSel(), -1);
    window.Manager().RemoveNotifier(&tabs);
}

// Both "under" and "over" fill the container, and the later child wins the hit test.
TEST(LayoutTest, OverlappingChildrenHitTestTopFirst)
{
    TestWindow window(200, 100);
    auto* root = With(Make<CContainerUI>(), {Make<CControlUI>(L"name=\"under\""),
                                             Make<CControlUI>(L"name=\"over\""),
                                             Make<CControlUI>(L"name=\"deaf\" float=\"true\" pos=\"0,0,50,50\" mouse=\"false\"")});
    window.Manager().AttachRoot(root);
    ::UpdateWindow(window.Handle());
    // Hit tests take points in client coordinates.
    EXPECT_EQ(window.Manager().FindControl(POINT{100, 50}), window.Manager().FindControl(L"over"));
    // A control that ignores the mouse is transparent to hit tests.
    EXPECT_EQ(window.Manager().FindControl(POINT{10, 10}), window.Manager().FindControl(L"over"));
    // The container itself answers where it has no children in the way.
    root->SetAttribute(L"mousechild", L"false");
    EXPECT_EQ(window.Manager().FindControl(POINT{100, 50}), root);
    // 300 lies outside the 200-wide window, so no control is hit at all.
    EXPECT_EQ(window.Manager().FindControl(POINT{300, 50}), nullptr);
}

} // namespace
