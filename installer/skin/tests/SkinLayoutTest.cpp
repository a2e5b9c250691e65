/*
 * Lays out each main-window page and each dialog skin in a test window of the case's size and
 * checks where the controls land. Each skin is read into SkinTree records and rebuilt by Build as
 * toolkit controls. The table made maps each record index to its control. The root is attached to
 * a TestWindow, and for a main-window page the two tabs and the back button are set first. A
 * screenshot is saved, then every visible control must lie inside the client area and inside its
 * parent, and each listed control must sit exactly at its expected rectangle.
 */
#include "ProgramSkin.h"
#include "SkinTree.h"
#include "TestWindow.h"

#include "SkinUI/ControlUI.h"
#include "SkinUI/HorizontalLayoutUI.h"
#include "SkinUI/IContainerUI.h"
#include "SkinUI/TabLayoutUI.h"
#include "SkinUI/VerticalLayoutUI.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using SkinPackageTest::SkinTree;
using SkinUI::CControlUI;

// Every leaf is made a plain control: the skins give each leaf a fixed size
// or leave its size to its layout, so the layouts place plain controls
// exactly where they place the real ones.
CControlUI* NewControl(const std::wstring& element)
{
    // Only the three layout elements get classes of their own; every other element name, "Button"
    // included, falls through to a plain control.
    if (element == L"VerticalLayout")
        return new SkinUI::CVerticalLayoutUI;
    if (element == L"HorizontalLayout")
        return new SkinUI::CHorizontalLayoutUI;
    if (element == L"TabLayout")
        return new SkinUI::CTabLayoutUI;
    return new CControlUI;
}

// As the builder goes: a control's children are made and added first, then
// its own attributes are applied.
CControlUI* Build(const SkinTree& skin, int index, std::vector<CControlUI*>& made)
{
    const SkinTree::Control& record = skin.Controls()[index];
    CControlUI* control = NewControl(record.element);
    made[index] = control;
    // A plain control gives nullptr here, so any child written under a leaf fails to be added.
    auto* container = static_cast<SkinUI::IContainerUI*>(control->CastTo(L"IContainer"));
    for (int i = index + 1; i < static_cast<int>(skin.Controls().size()); ++i) {
        if (skin.Controls()[i].parent != index)
            continue;
        CControlUI* child = Build(skin, i, made);
        // When a child cannot be added, it is deleted and its whole subtree's entries in made are
        // cleared, so the checks below never reach the freed controls; a later record whose parent
        // index is below i ends that run.
        if (container == nullptr || !container->Add(child)) {
            ADD_FAILURE() << "a " << record.element << " cannot hold a " << skin.Controls()[i].element;
            delete child;
            // The records of a subtree follow its root in document order.
            for (int j = i; j < static_cast<int>(made.size()) && (j == i || skin.Controls()[j].parent >= i); ++j)
                made[j] = nullptr;
        }
    }
    // Attributes is a std::map, so attributes are applied in key order, not in the order the file
    // writes them.
    for (const auto& [name, value] : record.attributes)
        control->SetAttribute(name.c_str(), value.c_str());
    return control;
}

// Rectangles are compared as text, so a failure prints all four edges; 64 characters leave room
// for four 32-bit longs (at most 11 characters each) with three commas.
std::string Describe(const RECT& r)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%ld,%ld,%ld,%ld", r.left, r.top, r.right, r.bottom);
    return text;
}

// Edges are inclusive, so a control flush with its container passes; an inverted rectangle fails,
// while a zero-width one passes.
bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom && inner.right >= inner.left && inner.bottom >= inner.top;
}

struct Placement {
    const wchar_t* name;
    RECT rect;
};

// The expected list covers only the controls worth pinning; every other visible control is only
// checked for fitting.
struct LayoutCase {
    const wchar_t* file;
    SIZE window;
    int page;            // of mainTabLt, -1 for a dialog
    const wchar_t* shot; // screenshot name
    std::vector<Placement> expected;
};

const std::vector<LayoutCase>& Cases()
{
    // Built once on first use and shared by every run of the test.
    static const std::vector<LayoutCase> cases = {
        {L"MainWnd.xml", {600, 400}, 0, L"skin-main-page0",
         {{L"titleGrpCtn", {517, 11, 589, 35}}, {L"minbtn", {517, 11, 541, 35}}, {L"closebtn", {565, 11, 589, 35}},
          {L"mainTabLt", {0, 45, 600, 400}}, {L"defaultInstallBtn", {200, 268, 400, 314}},
          {L"customeBtn", {484, 364, 584, 384}}}},
        {L"MainWnd.xml", {600, 400}, 1, L"skin-main-page1",
         {{L"backBtn", {10, 8, 74, 38}}, {L"installDirEdit", {122, 232, 462, 264}},
          {L"chDirBtn", {470, 232, 551, 264}}, {L"createDSCb", {122, 278, 272, 298}},
          {L"createQSCb", {272, 278, 422, 298}}, {L"customeInstallBtn", {200, 322, 400, 368}}}},
        {L"MainWnd.xml", {600, 400}, 2, L"skin-main-page2",
         {{L"progressAnLb", {225, 53, 375, 203}}, {L"progressLb", {120, 270, 480, 300}},
          {L"installPrg", {40, 324, 560, 332}}}},
        {L"MainWnd.xml", {600, 400}, 3, L"skin-main-page3",
         {{L"finishedLbl", {260, 67, 340, 147}}, {L"openProduceBtn", {200, 268, 400, 314}}}},
        {L"MessageBox1Wnd.xml", {360, 180}, -1, L"skin-messagebox1",
         {{L"captionLbl", {17, 1, 329, 31}}, {L"closebtn", {329, 5, 353, 29}}, {L"textLbl", {25, 31, 335, 155}}}},
        {L"MessageBox2Wnd.xml", {360, 180}, -1, L"skin-messagebox2",
         {{L"closebtn", {329, 5, 353, 29}}, {L"textLbl", {25, 31, 335, 155}}}},
        {L"InstalledPathTipWnd.xml", {400, 180}, -1, L"skin-installedpathtip",
         {{L"closebtn", {369, 4, 393, 28}}, {L"cancelBtn", {147, 129, 257, 159}}, {L"okBtn", {269, 129, 379, 159}}}},
        {L"NetworkTipWnd.xml", {360, 180}, -1, L"skin-networktip",
         {{L"closebtn", {329, 4, 353, 28}}, {L"cancelBtn", {151, 129, 239, 159}}, {L"okBtn", {251, 129, 339, 159}}}},
        {L"ExitTipWnd.xml", {360, 180}, -1, L"skin-exittip",
         {{L"closebtn", {329, 9, 353, 33}}, {L"okBtn", {175, 129, 251, 159}}, {L"cancelBtn", {263, 129, 339, 159}}}},
    };
    return cases;
}

TEST(SkinLayout, EveryPageAndDialogFitsItsWindowAndPlacesItsControls)
{
    ASSERT_TRUE(SkinPackageTest::UseProgramSkinArchive());
    for (const LayoutCase& c : Cases()) {
        // Every failure below is labelled with the case's screenshot name.
        SCOPED_TRACE(::testing::Message() << c.shot);
        SkinTree skin;
        std::wstring error;
        ASSERT_TRUE(skin.Load(c.file, error)) << error;
        // Indexed like Controls(); entries stay nullptr until Build makes their control.
        std::vector<CControlUI*> made(skin.Controls().size(), nullptr);

        SkinUITest::TestWindow window(c.window.cx, c.window.cy);
        // Record 0 is the first top-level control and is built as the root, together with its
        // subtree.
        ASSERT_TRUE(window.Manager().AttachRoot(Build(skin, 0, made)));
        if (c.page >= 0) {
            // The pages as the main window shows them: the back button
            // only on the custom page.
            static_cast<SkinUI::CTabLayoutUI*>(window.Manager().FindControl(L"mainTabLt"))->SelectItem(c.page, false);
            // The finished page shows title page 2; the other three pages show title page 1.
            static_cast<SkinUI::CTabLayoutUI*>(window.Manager().FindControl(L"titleTabLt"))
                ->SelectItem(c.page == 3 ? 2 : 1, false);
            window.Manager().FindControl(L"backBtn")->SetVisible(c.page == 1);
        }
        // Saved before any check, so the picture exists even when the checks below fail.
        window.SaveScreenshot(c.shot);

        // Nothing shown sticks out of its container or the window.
        const RECT client = {0, 0, c.window.cx, c.window.cy};
        // nullptr entries are controls removed after a failed Add.
        for (std::size_t i = 0; i < made.size(); ++i) {
            const CControlUI* control = made[i];
            if (control == nullptr || !control->IsVisible())
                continue;
            const std::wstring where = skin.Controls()[i].element + L" " + control->GetName();
            EXPECT_TRUE(Inside(control->GetRect(), client)) << where << " at " << Describe(control->GetRect());
            // The root has no parent and is checked against the client area only.
            if (control->GetParent() != nullptr) {
                EXPECT_TRUE(Inside(control->GetRect(), control->GetParent()->GetRect()))
                    << where << " at " << Describe(control->GetRect()) << " in "
                    << Describe(control->GetParent()->GetRect());
            }
        }
        for (const Placement& p : c.expected) {
            const CControlUI* control = window.Manager().FindControl(p.name);
            // An ASSERT here ends the whole test, so the remaining cases are skipped.
            ASSERT_NE(control, nullptr) << p.name;
            EXPECT_TRUE(control->IsVisible()) << p.name;
            EXPECT_EQ(Describe(control->GetRect()), Describe(p.rect)) << p.name;
        }
    }
}

} // namespace
