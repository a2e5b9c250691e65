/*
 * Checks the six skin XML files against the values the installer code relies on: the window
 * attributes and fonts of each file, the named controls and tab pages of the main window, and the
 * texts, buttons and icons of the dialogs. SetUpTestSuite points the toolkit at the embedded
 * archive once, before any test loads a file. Each test then parses a file into a SkinTree and
 * queries its flat control list. In that list each control records its parent and its index among
 * its siblings, and the root comes first.
 */
#include "ProgramSkin.h"
#include "SkinTree.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using SkinPackageTest::SkinTree;

class SkinControls : public ::testing::Test {
protected:
    // A missing archive resource fails the suite here, where the fault is, instead of showing up
    // as a parse error in every Load.
    static void SetUpTestSuite() { ASSERT_TRUE(SkinPackageTest::UseProgramSkinArchive()); }

    static SkinTree Load(const wchar_t* file)
    {
        SkinTree skin;
        std::wstring error;
        // EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a
        // value. A failed parse is reported with the file name and the parser's error, and the
        // possibly empty tree is still returned, so callers' later ASSERTs on Find stop the test.
        EXPECT_TRUE(skin.Load(file, error)) << file << L": " << error;
        return skin;
    }
};

using AttributeList = std::vector<std::pair<const wchar_t*, const wchar_t*>>;

// Only the listed attributes are compared; any other attributes on the control are ignored.
// `where` names the file or control in failure messages.
void ExpectAttributes(const SkinTree::Control& control, const AttributeList& expected, const std::wstring& where)
{
    for (const auto& [name, value] : expected)
        EXPECT_EQ(SkinTree::Attribute(control, name), value) << where << L" " << name;
}

// The first control with this element name and text.
const SkinTree::Control* FindByText(const SkinTree& skin, const wchar_t* element, const wchar_t* text)
{
    // For controls that have no name; returns the first match in Controls() order, or nullptr when
    // there is none.
    for (const SkinTree::Control& control : skin.Controls()) {
        if (control.element == element && SkinTree::Attribute(control, L"text") == text)
            return &control;
    }
    return nullptr;
}

// Counts direct children only, by comparing each control's parent pointer with the address of
// parent, so parent must be an element of this skin's own Controls(), not a copy.
int ChildCount(const SkinTree& skin, const SkinTree::Control& parent)
{
    int count = 0;
    for (const SkinTree::Control& control : skin.Controls())
        count += skin.Parent(control) == &parent ? 1 : 0;
    return count;
}

TEST_F(SkinControls, WindowsCarryTheirSizeCaptionCornersShadowAndFonts)
{
    // maxinfo is nullptr when the window must have no maxinfo attribute at all.
    struct Case {
        const wchar_t* file;
        const wchar_t* size;
        const wchar_t* caption;
        const wchar_t* roundcorner;
        const wchar_t* darkness;
        // The height the dialogs that show the installer's texts grow to.
        const wchar_t* maxinfo;
    };
    const Case cases[] = {
        {L"MainWnd.xml", L"600,400", L"0,0,0,35", L"1,0", L"20", nullptr},
        {L"MessageBox1Wnd.xml", L"360,180", L"0,0,0,30", L"2,2", L"20", L"0,400"},
        {L"MessageBox2Wnd.xml", L"360,180", L"0,0,0,30", L"2,2", L"20", L"0,400"},
        {L"InstalledPathTipWnd.xml", L"400,180", L"0,0,0,30", L"1,0", L"10", nullptr},
        {L"NetworkTipWnd.xml", L"360,180", L"0,0,0,30", L"2,2", L"20", L"0,400"},
        {L"ExitTipWnd.xml", L"360,180", L"0,0,0,30", L"2,2", L"20", nullptr},
    };
    for (const Case& c : cases) {
        const SkinTree skin = Load(c.file);
        // Compared with Window() as a whole map, so an extra or missing window attribute fails the
        // test, not only a changed value.
        std::map<std::wstring, std::wstring> expected = {
            {L"size", c.size}, {L"caption", c.caption}, {L"roundcorner", c.roundcorner},
            {L"showshadow", L"true"}, {L"shadowsize", L"6"}, {L"shadowsharpness", L"10"},
            {L"shadowdarkness", c.darkness}, {L"shadowposition", L"1,1"}, {L"shadowcolor", L"#26003B76"},
            {L"focusmarkcolor", L"#FF1F2329"},
        };
        if (c.maxinfo) expected[L"maxinfo"] = c.maxinfo;
        EXPECT_EQ(skin.Window(), expected) << c.file;

        std::map<std::wstring, std::wstring> sizes;
        // Every font must use the same face; sizes is keyed by id, so a repeated id would
        // overwrite the earlier size.
        for (const SkinTree::Attributes& font : skin.Fonts()) {
            EXPECT_EQ(font.at(L"name"), L"微软雅黑") << c.file;
            sizes[font.at(L"id")] = font.at(L"size");
            // count is 0 or 1 on a map: the font with id "0" must carry default and every other id
            // must not. For example, id "1" expects 0u.
            EXPECT_EQ(font.count(L"default"), font.at(L"id") == L"0" ? 1u : 0u) << c.file;
        }
        // The main window declares seven fonts, ids 0 to 6; each dialog declares only ids 0 and 1.
        if (std::wstring(c.file) == L"MainWnd.xml") {
            EXPECT_EQ(sizes, (std::map<std::wstring, std::wstring>{{L"0", L"14"}, {L"1", L"18"}, {L"2", L"14"},
                                                                   {L"3", L"12"}, {L"4", L"24"}, {L"5", L"32"},
                                                                   {L"6", L"16"}}));
        } else {
            EXPECT_EQ(sizes, (std::map<std::wstring, std::wstring>{{L"0", L"14"}, {L"1", L"16"}})) << c.file;
        }
        // One top-level control, a vertical layout.
        ASSERT_FALSE(skin.Controls().empty()) << c.file;
        EXPECT_EQ(skin.Controls().front().element, L"VerticalLayout") << c.file;
        // Only the front control may lack a parent, so together with the line above this checks
        // that there is a single top-level vertical layout.
        for (const SkinTree::Control& control : skin.Controls())
            EXPECT_TRUE(control.parent >= 0 || &control == &skin.Controls().front()) << c.file;
    }
}

TEST_F(SkinControls, MainWindowHasEveryControlItLooksUpOnItsPage)
{
    const SkinTree skin = Load(L"MainWnd.xml");
    struct Case {
        const wchar_t* name;
        const wchar_t* element;
        int page;   // of mainTabLt; -1 for the title bar and the frame
        AttributeList attributes;
    };
    const Case cases[] = {
        {L"winCtn", L"VerticalLayout", -1, {{L"bkimage", L"res\\mainWnd\\bg1.png"}}},
        {L"titleTabLt", L"TabLayout", -1, {{L"width", L"200"}}},
        {L"backBtn", L"Button", -1,
         {{L"width", L"64"}, {L"height", L"30"}, {L"normalimage", L"res\\mainWnd\\backBtn1.png"},
          {L"hotimage", L"res\\mainWnd\\backBtn2.png"}, {L"pushedimage", L"res\\mainWnd\\backBtn3.png"}}},
        {L"titleGrpCtn", L"HorizontalLayout", -1, {{L"height", L"24"}}},
        {L"minbtn", L"Button", -1, {{L"width", L"24"}, {L"height", L"24"},
                                    {L"disabledimage", L"res\\common\\minbtn4.png"}}},
        {L"closebtn", L"Button", -1, {{L"width", L"24"}, {L"height", L"24"},
                                      {L"disabledimage", L"res\\common\\closebtn4.png"}}},
        {L"mainTabLt", L"TabLayout", -1, {}},
        {L"defaultInstallBtn", L"Button", 0,
         {{L"width", L"200"}, {L"height", L"46"}, {L"text", L""}, {L"normalimage", L"res\\mainWnd\\installBtn1.png"},
          {L"hotimage", L"res\\mainWnd\\installBtn2.png"}, {L"pushedimage", L"res\\mainWnd\\installBtn3.png"}}},
        {L"tipLbl", L"Label", 0, {{L"bkimage", L"res\\mainWnd\\tipLbl.png"}, {L"visible", L"false"}}},
        {L"treatyCb", L"CheckBox", 0, {{L"selected", L"true"}, {L"text", L"已同意"}}},
        {L"treatyBtn", L"CheckBox", 0, {{L"selected", L"true"}, {L"text", L"《用户许可协议》"}, {L"font", L"2"}}},
        {L"customeBtn", L"Button", 0,
         {{L"width", L"100"}, {L"height", L"20"}, {L"text", L"自定义安装"}, {L"align", L"right"}}},
        {L"installDirEdit", L"Edit", 1, {{L"width", L"340"}, {L"normalimage", L"res\\mainWnd\\installDirEdit.png"}}},
        {L"chDirBtn", L"Button", 1,
         {{L"width", L"81"}, {L"normalimage", L"res/mainWnd/chDirBtn1.png"},
          {L"hotimage", L"res/mainWnd/chDirBtn2.png"}, {L"pushedimage", L"res/mainWnd/chDirBtn3.png"}}},
        {L"createDSCb", L"CheckBox", 1, {{L"selected", L"true"}, {L"text", L"创建桌面快捷方式"}}},
        {L"createQSCb", L"CheckBox", 1, {{L"selected", L"true"}, {L"text", L"添加到快速启动栏"}}},
        {L"customeInstallBtn", L"Button", 1,
         {{L"width", L"200"}, {L"height", L"46"}, {L"normalimage", L"res\\mainWnd\\installBtn1.png"}}},
        {L"progressAnLb", L"SequenceLabel", 2,
         {{L"width", L"150"}, {L"height", L"150"},
          {L"sequencebkimage", L"res\\mainWnd\\installBtnAnimate\\%.3d.png"}, {L"sequencecount", L"26"},
          {L"sequenceround", L"false"}, {L"sequencespan", L"30"}, {L"autostart", L"true"}}},
        {L"progressLb", L"Label", 2,
         {{L"width", L"360"}, {L"font", L"1"}, {L"align", L"center"}, {L"text", L"正在安装中:0%，请稍候..."},
          {L"userdata", L""}}},
        {L"installPrg", L"Progress", 2,
         {{L"width", L"520"}, {L"height", L"8"},
          {L"bkimage", L"file='res\\mainWnd\\installPrg1.png' corner='2,2,2,2'"},
          {L"foreimage", L"file='res\\mainWnd\\installPrg2.png' corner='2,2,2,2'"}, {L"isstretchfore", L"false"}}},
        {L"finishedLbl", L"Label", 3, {{L"bkimage", L"res\\mainWnd\\finished.png"}}},
        {L"openProduceBtn", L"Button", 3,
         {{L"width", L"200"}, {L"height", L"46"}, {L"normalimage", L"res\\mainWnd\\experienceBtn1.png"},
          {L"hotimage", L"res\\mainWnd\\experienceBtn2.png"}, {L"pushedimage", L"res\\mainWnd\\experienceBtn3.png"}}},
    };
    // For each case: the control exists under that name, has the expected element, sits on the
    // expected page of mainTabLt (-1 when outside it), and carries the listed attributes.
    for (const Case& c : cases) {
        const SkinTree::Control* control = skin.Find(c.name);
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_EQ(control->element, c.element) << c.name;
        EXPECT_EQ(skin.PageIn(*control, L"mainTabLt"), c.page) << c.name;
        ExpectAttributes(*control, c.attributes, c.name);
    }

    // mainTabLt has four pages, matching pages 0 to 3 in the table; the title bar tab has three,
    // and the back button is on its page 1.
    EXPECT_EQ(ChildCount(skin, *skin.Find(L"mainTabLt")), 4);
    EXPECT_EQ(ChildCount(skin, *skin.Find(L"titleTabLt")), 3);
    EXPECT_EQ(skin.PageIn(*skin.Find(L"backBtn"), L"titleTabLt"), 1);
    EXPECT_EQ(skin.Parent(*skin.Find(L"minbtn")), skin.Find(L"titleGrpCtn"));
    EXPECT_EQ(skin.Parent(*skin.Find(L"closebtn")), skin.Find(L"titleGrpCtn"));
    // The treaty row is hidden with both check boxes selected in it.
    const SkinTree::Control* treatyRow = skin.Parent(*skin.Find(L"treatyCb"));
    ASSERT_NE(treatyRow, nullptr);
    EXPECT_EQ(skin.Parent(*skin.Find(L"treatyBtn")), treatyRow);
    EXPECT_EQ(SkinTree::Attribute(*treatyRow, L"visible"), L"false");

    // Unnamed texts and pictures of the pages.
    const SkinTree::Control* finished = FindByText(skin, L"Label", L"安装完成");
    ASSERT_NE(finished, nullptr);
    EXPECT_EQ(SkinTree::Attribute(*finished, L"font"), L"5");
    EXPECT_EQ(skin.PageIn(*finished, L"mainTabLt"), 3);
    for (const wchar_t* text : {L"安装路径：", L"其他选项："}) {
        const SkinTree::Control* label = FindByText(skin, L"Label", text);
        ASSERT_NE(label, nullptr) << text;
        EXPECT_EQ(skin.PageIn(*label, L"mainTabLt"), 1) << text;
    }
    // Vector equality checks both the count and the order: the logo image must appear exactly
    // twice, first on page 0 and then on page 1, in Controls() order.
    std::vector<int> logoPages;
    for (const SkinTree::Control& control : skin.Controls()) {
        if (SkinTree::Attribute(control, L"bkimage") == L"res\\mainWnd\\logo.png")
            logoPages.push_back(skin.PageIn(control, L"mainTabLt"));
    }
    EXPECT_EQ(logoPages, (std::vector<int>{0, 1}));

    // The low-disk-space message takes its text from the language table,
    // which only this skin fills.
    EXPECT_EQ(skin.Texts(), (std::map<std::wstring, std::wstring>{
                                {L"104", L"磁盘空间不足，请至少保留1GB可用空间后再安装"}}));

    // Controls the window would use when present change its behaviour; the
    // installer's skin has none of them.
    for (const wchar_t* name : {L"serviceCb", L"softNameLbl", L"installLogo", L"languageCombo", L"bTitleLbl1",
                                L"bTitleLbl2", L"bTitleLbl3", L"lbLanguage", L"lbInstallPath"})
        EXPECT_EQ(skin.Find(name), nullptr) << name;
}

TEST_F(SkinControls, DialogsHaveTheirButtonsTextsAndIcons)
{
    // icon nullptr means the dialog has no icon and its text is centred; okText nullptr means the
    // dialog has neither button, so cancelText and okOnLeft are not used. titleHeight is the
    // height of the row holding the caption.
    struct Case {
        const wchar_t* file;
        const wchar_t* caption;
        const wchar_t* text;
        const wchar_t* icon;          // nullptr: none
        const wchar_t* okText;        // nullptr: no buttons
        const wchar_t* cancelText;
        bool okOnLeft;
        const wchar_t* titleHeight;
    };
    const Case cases[] = {
        {L"MessageBox1Wnd.xml", L"CAPTION", L"TEXT", nullptr, nullptr, nullptr, false, L"30"},
        {L"MessageBox2Wnd.xml", L"CAPTION", L"TEXT", nullptr, nullptr, nullptr, false, L"30"},
        {L"InstalledPathTipWnd.xml", L"温馨提示", L"检测到计算机中已存在此软件，是否为您更新为最新版本？",
         L"res\\MessageBoxWnd\\icoWarn.png", L"安装最新版本", L"打开软件", false, L"30"},
        {L"NetworkTipWnd.xml", L"温馨提示", L"当前网络环境较差，请在网络通畅时进行重试",
         L"res\\MessageBoxWnd\\icoNetwork.png", L"重新安装", L"稍后再试", false, L"30"},
        {L"ExitTipWnd.xml", L"温馨提示", L"您确定要退出安装吗？", L"res\\MessageBoxWnd\\icoQuest.png", L"是", L"否",
         true, L"40"},
    };
    // The left button of a pair gets the outlined style and the right one the filled style.
    // okOnLeft decides which is which: in ExitTipWnd.xml the ok button is the outlined left one,
    // and in the other dialogs cancel is.
    const AttributeList filled = {{L"textcolor", L"#FFFFFFFF"}, {L"bkcolor", L"#FF1675FE"}};
    const AttributeList outlined = {{L"textcolor", L"#FF1675FE"}, {L"bordercolor", L"#FF1675FE"},
                                    {L"bordersize", L"1"}};
    for (const Case& c : cases) {
        const SkinTree skin = Load(c.file);
        const std::wstring file = c.file;

        const SkinTree::Control* caption = skin.Find(L"captionLbl");
        ASSERT_NE(caption, nullptr) << file;
        ExpectAttributes(*caption, {{L"text", c.caption}, {L"font", L"1"}}, file);
        // The caption's parent is the title bar; its height is 30 in every dialog except
        // ExitTipWnd.xml, where it is 40.
        ExpectAttributes(*skin.Parent(*caption), {{L"height", c.titleHeight}}, file + L" title bar");
        const SkinTree::Control* text = skin.Find(L"textLbl");
        ASSERT_NE(text, nullptr) << file;
        ExpectAttributes(*text, {{L"text", c.text}, {L"multiline", L"true"}}, file);
        if (c.icon == nullptr) {
            EXPECT_EQ(SkinTree::Attribute(*text, L"align"), L"center") << file;
        }

        const SkinTree::Control* close = skin.Find(L"closebtn");
        ASSERT_NE(close, nullptr) << file;
        // The close button must share the caption's title bar.
        EXPECT_EQ(skin.Parent(*close), skin.Parent(*caption)) << file;
        ExpectAttributes(*close, {{L"width", L"24"}, {L"height", L"24"},
                                  {L"normalimage", L"res\\common\\closebtnM_1.png"},
                                  {L"hotimage", L"res\\common\\closebtnM_2.png"},
                                  {L"pushedimage", L"res\\common\\closebtnM_3.png"},
                                  {L"disabledimage", L"res\\common\\closebtnM_4.png"}},
                         file);

        const SkinTree::Control* ok = skin.Find(L"okBtn");
        const SkinTree::Control* cancel = skin.Find(L"cancelBtn");
        // Dialogs without buttons must have neither okBtn nor cancelBtn, and they skip the button
        // and icon checks.
        if (c.okText == nullptr) {
            EXPECT_EQ(ok, nullptr) << file;
            EXPECT_EQ(cancel, nullptr) << file;
            continue;
        }
        ASSERT_NE(ok, nullptr) << file;
        ASSERT_NE(cancel, nullptr) << file;
        EXPECT_EQ(ok->element, L"Button") << file;
        EXPECT_EQ(cancel->element, L"Button") << file;
        EXPECT_EQ(SkinTree::Attribute(*ok, L"text"), c.okText) << file;
        EXPECT_EQ(SkinTree::Attribute(*cancel, L"text"), c.cancelText) << file;
        const SkinTree::Control* left = c.okOnLeft ? ok : cancel;
        const SkinTree::Control* right = c.okOnLeft ? cancel : ok;
        // Both buttons share one parent, and the one with the lower child index counts as the left
        // one.
        EXPECT_EQ(skin.Parent(*left), skin.Parent(*right)) << file;
        EXPECT_LT(left->childIndex, right->childIndex) << file;
        ExpectAttributes(*left, outlined, file + L" left button");
        ExpectAttributes(*right, filled, file + L" right button");

        // The icon is found by exact bkimage match and must occur once. This is reached only for
        // dialogs with buttons, which all have an icon in the table.
        int icons = 0;
        for (const SkinTree::Control& control : skin.Controls())
            icons += SkinTree::Attribute(control, L"bkimage") == c.icon ? 1 : 0;
        EXPECT_EQ(icons, 1) << file;
    }
}

} // namespace
