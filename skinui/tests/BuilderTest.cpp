/*
 * Tests for CSkinBuilder. Each test parses a skin, either an XML string or a file name looked up
 * through the resource settings, into a control tree for a TestWindow's manager, then checks the
 * tree, the manager's resource tables and the painted window. Built pairs a fresh 100x100 window
 * with one build, and it attaches the root only when the build succeeds. CountingFactory plays the
 * part of an application callback: it records every class name the builder asks about and counts
 * the Counted controls still alive, so a test can see whether a failed build frees everything it
 * made.
 */
#include "TestWindow.h"

#include "SkinUI/ContainerUI.h"
#include "SkinUI/IDialogBuilderCallback.h"
#include "SkinUI/ResourceSettings.h"
#include "SkinUI/SkinBuilder.h"
#include "SkinUI/TabLayoutUI.h"
#include "SkinUI/VerticalLayoutUI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace SkinUI;
using SkinUITest::TestWindow;

// Counts the controls it makes that are still alive, and the names it was asked for.
class CountingFactory : public IDialogBuilderCallback {
public:
    // Each instance adds one to the counter it is given and takes one away when it is destroyed,
    // so the counter always equals the number of instances alive.
    class Counted : public CControlUI {
    public:
        explicit Counted(int& live) : live_(live) { ++live_; }
        ~Counted() override { --live_; }

    private:
        // Refers to the factory's live field, so the factory must outlive every Counted it makes;
        // the tests declare the factory before the Built that uses it.
        int& live_;
    };

    // Records every name it is asked for, known or not, and makes a control only for Counted; any
    // other name gives nullptr.
    CControlUI* CreateControl(const wchar_t* className) override
    {
        asked.push_back(className);
        if (std::wcscmp(className, L"Counted") == 0) return new Counted(live);
        return nullptr;
    }
    int live = 0;
    std::vector<std::wstring> asked;
};

// Builds the XML at construction; root stays nullptr when the build fails, and then nothing is
// attached to the window.
struct Built {
    Built(const wchar_t* xml, IDialogBuilderCallback* callback = nullptr) : window(100, 100)
    {
        CSkinBuilder builder;
        // The manager is passed in so that Window-level elements such as size, fonts and defaults
        // land in its tables, as the tests below check.
        root = builder.Create(xml, nullptr, callback, &window.Manager());
        if (root != nullptr) window.Manager().AttachRoot(root);
    }
    CControlUI* Find(const wchar_t* name) { return window.Manager().FindControl(name); }

    TestWindow window;
    CControlUI* root = nullptr;
};

// Reads the font back through GDI so the tests can check underline and weight; if GetObjectW
// fails, the zero-initialised description is returned and every flag reads false.
LOGFONTW Describe(HFONT font)
{
    LOGFONTW description{};
    ::GetObjectW(font, sizeof(description), &description);
    return description;
}

// The id-0 font with default true makes Tahoma 14 the default, and the later default font has no
// id. Upper- and mixed-case TRUE still turn on underline and bold in Font elements, but
// visible=TRUE on a control leaves it hidden.
TEST(BuilderTest, FontsFollowTheirIdsAndBuilderBooleansIgnoreCase)
{
    Built t(L"<Window>"
            L"<Font id=\"0\" name=\"Tahoma\" size=\"14\" default=\"true\" />"
            L"<Font name=\"Courier New\" size=\"30\" default=\"true\" />"
            L"<Font id=\"3\" name=\"Tahoma\" size=\"11\" underline=\"TRUE\" />"
            L"<Font id=\"4\" name=\"Tahoma\" size=\"11\" underline=\"true\" bold=\"True\" />"
            L"<Control name=\"c\" visible=\"TRUE\" />"
            L"</Window>");
    ASSERT_NE(t.root, nullptr);
    CResourceTables& resources = t.window.Manager().Resources();
    EXPECT_EQ(resources.GetDefaultFont().face, L"Tahoma") << "the font without an id sets nothing";
    EXPECT_EQ(resources.GetDefaultFont().size, 14);
    EXPECT_TRUE(Describe(resources.GetFont(3)).lfUnderline);
    EXPECT_TRUE(Describe(resources.GetFont(4)).lfUnderline);
    EXPECT_GE(Describe(resources.GetFont(4)).lfWeight, FW_BOLD);
    EXPECT_FALSE(t.root->IsVisible()) << "control booleans are exact";
}

// Checks that element names map to classes (vbox, HBox, checkbox), that Default lists apply before
// an element's own attributes, that unknown elements are dropped, and that Window attributes reach
// the manager.
TEST(BuilderTest, ClassNamesDefaultsAndChildrenComeInTheirOrder)
{
    Built t(L"<Window size=\"120,90\" caption=\"0,0,0,35\" showshadow=\"true\" disabledfontcolor=\"#FF010203\">"
            L"<Default name=\"Control\" value=\"height=&quot;20&quot; bkcolor=&quot;#FF00FF00&quot;\" />"
            L"<Default name=\"Button\" value=\"text=&quot;def&quot; width=&quot;40&quot;\" />"
            L"<MultiLanguage id=\"7\" value=\"seven\" />"
            L"<vbox name=\"root\">"
            L"  <Control name=\"plain\" />"
            L"  <Control name=\"own\" height=\"30\" />"
            L"  <gifanim name=\"gif\" />"
            L"  <Spacer name=\"spacer\"><Control name=\"inside\" /></Spacer>"
            L"  <TabLayout name=\"tabs\" selectedid=\"2\">"
            L"    <Container name=\"p0\"/><Container name=\"p1\"/><Container name=\"p2\"/><Container name=\"p3\"/>"
            L"  </TabLayout>"
            L"  <HBox name=\"row\"><Button name=\"btn\" width=\"50\" /><checkbox name=\"box\" /><Text name=\"txt\" /></HBox>"
            L"</vbox>"
            L"</Window>");
    ASSERT_NE(t.root, nullptr);
    EXPECT_STREQ(t.root->ClassName(), L"VerticalLayout");
    EXPECT_STREQ(t.Find(L"row")->ClassName(), L"HorizontalLayout");
    EXPECT_STREQ(t.Find(L"box")->ClassName(), L"CheckBox");
    EXPECT_STREQ(t.Find(L"txt")->ClassName(), L"Text");
    EXPECT_EQ(t.Find(L"btn")->GetFixedWidth(), 50) << "the element's attribute overrides the default";
    // btn sets no text of its own, so it takes def from the Button default.
    EXPECT_EQ(t.Find(L"btn")->GetText(), L"def");
    // plain sets nothing, so the Control default gives it height 20 and a green background.
    EXPECT_EQ(t.Find(L"plain")->GetFixedHeight(), 20);
    EXPECT_EQ(t.Find(L"plain")->GetBkColor(), 0xFF00FF00);
    EXPECT_EQ(t.Find(L"own")->GetFixedHeight(), 30) << "the element's attribute overrides the default";
    // Without a callback, gifanim and Spacer are unknown names.
    EXPECT_EQ(t.Find(L"gif"), nullptr);
    EXPECT_EQ(t.Find(L"spacer"), nullptr);
    EXPECT_EQ(t.Find(L"inside"), nullptr) << "an unknown element is dropped with its subtree";
    auto* tabs = static_cast<CTabLayoutUI*>(t.Find(L"tabs"));
    EXPECT_EQ(tabs->GetCurSel(), 2) << "selectedid is applied after the pages exist";
    // Selecting page 2 shows p2 and hides the other pages.
    EXPECT_TRUE(t.Find(L"p2")->IsVisible());
    EXPECT_FALSE(t.Find(L"p0")->IsVisible());
    // The four children are plain, own, tabs and row; gif and spacer are gone.
    EXPECT_EQ(static_cast<CContainerUI*>(t.root)->GetCount(), 4);

    CUIManager& manager = t.window.Manager();
    // size sets the initial size, and the fourth number of caption gives the caption's bottom, 35.
    EXPECT_EQ(manager.GetInitSize().cx, 120);
    EXPECT_EQ(manager.GetCaptionRect().bottom, 35);
    // disabledfontcolor on the Window goes to the shared colour table, not to any control.
    EXPECT_EQ(manager.Resources().Colors().disabledText, 0xFF010203u);
    ASSERT_NE(manager.Resources().GetCustomAttribute(L"showshadow"), nullptr);
    RECT window{};
    ::GetWindowRect(t.window.Handle(), &window);
    EXPECT_EQ(window.right - window.left, 120) << "size resizes the window before a root is attached";
    // Language strings are read through a static lookup, so id 7 needs no manager.
    ASSERT_NE(CResourceTables::GetLanguageString(7), nullptr);
    EXPECT_EQ(*CResourceTables::GetLanguageString(7), L"seven");
}

// The second Counted holds a child, but Counted is no container, so the whole build returns
// nullptr and every Counted made along the way is destroyed.
TEST(BuilderTest, AControlUnderANonContainerFailsTheWholeBuild)
{
    CountingFactory factory;
    Built t(L"<Window><VerticalLayout><Counted name=\"a\" /><Counted name=\"b\"><Counted /></Counted>"
            L"</VerticalLayout></Window>",
            &factory);
    EXPECT_EQ(t.root, nullptr);
    EXPECT_EQ(factory.live, 0) << "nothing built is left behind";

    // Callbacks are asked for names the table does not know; covers are linked as such.
    CountingFactory second;
    Built u(L"<Window><Container><Counted name=\"over\" cover=\"true\" /><Counted name=\"in\" /></Container></Window>",
            &second);
    ASSERT_NE(u.root, nullptr);
    // Window and Container never reach the callback; Counted reaches it once for each element.
    EXPECT_EQ(second.asked, (std::vector<std::wstring>{L"Counted", L"Counted"}));
    // cover="true" makes over the root's cover rather than one of its items, so the count below is
    // 1.
    EXPECT_EQ(u.root->GetCover(), u.Find(L"over"));
    EXPECT_EQ(static_cast<CContainerUI*>(u.root)->GetCount(), 1);
}

// Create is given a parent already in an attached tree. The new control takes that manager and
// parent and can be found by name at once. After UpdateWindow lays the tree out, its fixed height
// of 20 puts its bottom at 20.
TEST(BuilderTest, ControlsBuiltIntoALiveTreeStayAttached)
{
    TestWindow window(200, 100);
    auto* root = new CVerticalLayoutUI;
    window.Manager().AttachRoot(root);
    CSkinBuilder builder;
    CControlUI* late = builder.Create(L"<Window><Control name=\"late\" height=\"20\" /></Window>", nullptr, nullptr,
                                      &window.Manager(), root);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->GetManager(), &window.Manager());
    EXPECT_EQ(late->GetParent(), root);
    EXPECT_EQ(window.Manager().FindControl(L"late"), late);
    ::UpdateWindow(window.Handle());
    EXPECT_EQ(late->GetRect().bottom, 20);
}

TEST(BuilderTest, AnIncludeWithCountTwoAddsItsControlsTwice)
{
    // These settings are static, so the archive stays selected after this test ends.
    CResourceSettings::SetUse7z(true);
    ASSERT_TRUE(CResourceSettings::SetArchiveResource(MAKEINTRESOURCEW(149)));
    TestWindow window(300, 200);
    CSkinBuilder builder;
    CControlUI* root = builder.Create(L"main.xml", nullptr, nullptr, &window.Manager());
    ASSERT_NE(root, nullptr);
    window.Manager().AttachRoot(root);
    auto* layout = static_cast<CContainerUI*>(root);
    // Header, two included parts and the body; without a callback the TestButtons are dropped.
    ASSERT_EQ(layout->GetCount(), 4);
    EXPECT_EQ(layout->GetItemAt(1)->GetName(), L"part");
    EXPECT_EQ(layout->GetItemAt(2)->GetName(), L"part");
    EXPECT_EQ(layout->GetItemAt(2)->GetFixedHeight(), 10);
    EXPECT_EQ(layout->GetItemAt(2)->GetBkColor(), 0xFF00FF00) << "the window's defaults reach included controls";
    EXPECT_EQ(window.PixelAt(150, 150), RGB(0, 0, 255)) << "the body's image comes from the archive";
}

} // namespace
