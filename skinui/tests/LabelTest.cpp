/*
 * Tests the label controls: the DT_ style flags that skin attributes produce, where text lands in
 * pixels, expansion of language references, measuring, markup and text effects. Most tests build
 * controls through ControlHost::Make from attribute strings, put them in a white container, attach
 * it and then read the captured window pixels. Pixel checks compare exact 0xRRGGBB values, so only
 * fully coloured pixels count and blended glyph edges are ignored. Controls never added to a tree
 * are held in std::unique_ptr, because nothing else owns them.
 */
#include "ControlHost.h"

#include "SkinUI/ButtonUI.h"
#include "SkinUI/ContainerUI.h"
#include "SkinUI/LabelUI.h"
#include "SkinUI/ResourceTables.h"
#include "SkinUI/TextDrawing.h"
#include "SkinUI/TextUI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

using SkinUI::CButtonUI;
using SkinUI::CContainerUI;
using SkinUI::CLabelUI;
using SkinUITest::ControlHost;

// Matches the containers' bkcolor of #FFFFFFFF, so every pixel that is not exactly this colour
// counts as ink.
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The box around the pixels inside area that differ from background.
RECT InkBox(ControlHost& host, const RECT& area, COLORREF background)
{
    // Filled in by Capture with the size of the captured image; width is the row stride for
    // indexing.
    int width = 0;
    int height = 0;
    const std::vector<DWORD> pixels = host.Capture(width, height);
    // A COLORREF stores red in its low byte, but captured pixels hold 0x00RRGGBB, so the channels
    // are repacked; RGB(255,0,0) becomes 0xFF0000.
    const DWORD paper = (GetRValue(background) << 16) | (GetGValue(background) << 8) | GetBValue(background);
    // Starts inverted, with left at area.right and right at area.left, so the first ink pixel sets
    // every edge; if no pixel differs, left stays at or above right, which callers read as
    // "nothing drawn".
    RECT box = {area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            // Row-major index into the capture; area must lie inside the captured image.
            if (pixels[static_cast<std::size_t>(y) * width + x] == paper) continue;
            box.left = std::min<LONG>(box.left, x);
            box.top = std::min<LONG>(box.top, y);
            // Right and bottom are exclusive, hence the +1: a single ink pixel at x 12 gives left
            // 12, right 13.
            box.right = std::max<LONG>(box.right, x + 1);
            box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    }
    return box;
}

// Each case names flags that must all be set and flags that must all be clear, and checks nothing
// else. The cases show that the last of repeated attributes wins, that "right" beats "center" in
// either order, that "multiline" takes only the exact word "true", and that a button centres
// horizontally unless told otherwise.
TEST(Label, AlignmentWords)
{
    struct Case {
        bool button;
        const wchar_t* attributes;
        UINT set;
        UINT clear;
    };
    const Case cases[] = {
        {false, L"", DT_VCENTER | DT_SINGLELINE, DT_CENTER | DT_RIGHT | DT_BOTTOM},
        // "center" is no vertical word: the default centring stays.
        {false, L"valign=\"center\"", DT_VCENTER, DT_BOTTOM},
        {false, L"valign=\"top\"", 0, DT_VCENTER | DT_BOTTOM},
        {false, L"valign=\"bottom\"", DT_BOTTOM, DT_VCENTER},
        {false, L"align=\"center\"", DT_CENTER, DT_RIGHT},
        {false, L"align=\"center right\"", DT_RIGHT, DT_CENTER},
        {false, L"align=\"right center\"", DT_RIGHT, DT_CENTER},
        {false, L"endellipsis=\"true\"", DT_END_ELLIPSIS, 0},
        {false, L"endellipsis=\"true\" endellipsis=\"false\"", 0, DT_END_ELLIPSIS},
        {false, L"multiline=\"true\"", DT_WORDBREAK, DT_SINGLELINE},
        {false, L"multiline=\"TRUE\"", DT_SINGLELINE, 0},
        {true, L"", DT_SINGLELINE | DT_VCENTER | DT_CENTER, DT_RIGHT},
        {true, L"align=\"left\"", DT_SINGLELINE | DT_VCENTER, DT_CENTER | DT_RIGHT},
    };
    ControlHost host(100, 100);
    for (const Case& c : cases) {
        // A CButtonUI is held as a CLabelUI pointer, so the style is read through the label's
        // GetTextStyle for both kinds.
        std::unique_ptr<CLabelUI> label(c.button ? host.Make<CButtonUI>(c.attributes) : host.Make<CLabelUI>(c.attributes));
        const UINT style = label->GetTextStyle();
        // The message gives the attribute string's length and the style in hex, enough to tell
        // which case failed.
        EXPECT_EQ(style & c.set, c.set) << std::wstring(c.attributes).size() << " " << std::hex << style;
        EXPECT_EQ(style & c.clear, 0u) << std::wstring(c.attributes).size() << " " << std::hex << style;
    }
}

// Where the text lands in a 300x60 label with 10 pixels of text padding.
TEST(Label, TextPlacement)
{
    // Expected values are in label coordinates. The 300x60 label with padding 10 keeps text within
    // x 10..290 and y 10..50, whose vertical middle is 30.
    struct Case {
        const wchar_t* attributes;
        const char* name;
        int left, right;     // expected ink box, -1 for "do not check"
        int middle;          // expected vertical middle of the ink, -1 for none
        int top, bottom;
    };
    const Case cases[] = {
        {L"", "default", 10, -1, 30, -1, -1},
        {L"valign=\"center\"", "valign-center", 10, -1, 30, -1, -1},
        {L"align=\"center right\"", "center-right", -1, 290, 30, -1, -1},
        {L"align=\"center\"", "center", -1, -1, 30, -1, -1},
        {L"valign=\"top\"", "top", 10, -1, -1, 10, -1},
        {L"valign=\"bottom\"", "bottom", 10, -1, -1, -1, 50},
        {L"multiline=\"true\" valign=\"bottom\"", "multiline-bottom", 10, -1, -1, -1, 50},
        {L"multiline=\"true\" valign=\"vcenter\"", "multiline-vcenter", 10, -1, 30, -1, -1},
        // Multi-line text keeps the default vertical centring unless told otherwise.
        {L"multiline=\"true\"", "multiline", 10, -1, 30, -1, -1},
        {L"multiline=\"true\" valign=\"top\"", "multiline-top", 10, -1, -1, 10, -1},
    };
    for (const Case& c : cases) {
        // A fresh host for each case, so no earlier drawing is left in the capture.
        ControlHost host(320, 80);
        auto* root = host.Make<CContainerUI>(L"bkcolor=\"#FFFFFFFF\"");
        // float with pos puts the label at window (10,10) to (310,70); this is the area that
        // InkBox scans below.
        std::wstring attributes = L"float=\"true\" pos=\"10,10,310,70\" textpadding=\"10,10,10,10\" "
                                  L"textcolor=\"#FF000000\" text=\"HIHI\" ";
        attributes += c.attributes;
        auto* label = host.Make<CLabelUI>(attributes.c_str());
        root->Add(label);
        host.Attach(root);
        // The narrow case name is widened one char per wchar_t, which is right only for ASCII
        // names such as these.
        host.SaveScreenshot(std::wstring(L"label-") + std::wstring(c.name, c.name + std::strlen(c.name)));
        // Ink in window coordinates, relative to the label.
        RECT ink = InkBox(host, RECT{10, 10, 310, 70}, kWhite);
        ::OffsetRect(&ink, -10, -10);
        SCOPED_TRACE(c.name);
        // An inverted box from InkBox means no pixel differed from white.
        ASSERT_LT(ink.left, ink.right) << "no text drawn";
        if (c.left >= 0) {
            // Horizontal edges are allowed 2 pixels of slack, the middle 3 and the top and bottom
            // 4.
            EXPECT_NEAR(ink.left, c.left, 2);
        }
        if (c.right >= 0) {
            EXPECT_NEAR(ink.right, c.right, 2);
        }
        if (c.middle >= 0) {
            // Integer mean of the ink's edges; ink from 22 to 38 gives 30.
            EXPECT_NEAR((ink.top + ink.bottom) / 2, c.middle, 3);
        }
        if (c.top >= 0) {
            EXPECT_NEAR(ink.top, c.top, 4);
        }
        if (c.bottom >= 0) {
            EXPECT_NEAR(ink.bottom, c.bottom, 4);
        }
    }
}

// The strings go into the shared CResourceTables, where they stay for later tests. Id 8 maps to
// its own reference, so "%{8}%{7}" giving "%{8}seven" shows that a replacement is not expanded
// again. Unknown ids, malformed references, an id too large for int and stray percent signs all
// stay as written.
TEST(Label, LanguageReferences)
{
    SkinUI::CResourceTables::AddLanguageString(7, L"seven");
    SkinUI::CResourceTables::AddLanguageString(8, L"%{8}");
    struct Case {
        const wchar_t* text;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {L"%{7}", L"seven"},
        {L"a %{7} b %{7}", L"a seven b seven"},
        {L"%{9} stays", L"%{9} stays"},
        {L"%{} %{x} %{7", L"%{} %{x} %{7"},
        {L"%{8}%{7}", L"%{8}seven"},
        {L"%{99999999999}", L"%{99999999999}"},
        {L"100% %{7}%", L"100% seven%"},
    };
    for (const Case& c : cases) EXPECT_EQ(SkinUI::ExpandLanguageReferences(c.text), c.shown) << c.shown;
}

// "&" is shown, not turned into a mnemonic underline of the next letter.
TEST(Label, AmpersandIsShown)
{
    // A memory DC compatible with the screen gives a measuring context without a window; the stock
    // font needs no deleting.
    const HDC dc = ::CreateCompatibleDC(nullptr);
    const HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    const RECT room = {0, 0, 9999, 100};
    const SIZE plain = SkinUI::MeasurePlainText(dc, font, room, L"AB", DT_SINGLELINE);
    const SIZE ampersand = SkinUI::MeasurePlainText(dc, font, room, L"A&B", DT_SINGLELINE);
    ::DeleteDC(dc);
    // "A&B" comes out wider than "AB" only if the ampersand is measured as a visible character.
    EXPECT_GT(ampersand.cx, plain.cx);
}

// Measures controls attached to the manager but not added to root, so each unique_ptr keeps
// ownership.
TEST(Label, Measuring)
{
    ControlHost host(400, 300);
    auto* root = host.Make<CContainerUI>(L"");
    host.Attach(root);
    SkinUI::CUIManager& manager = host.Manager();
    // tmHeight of the default font is the unit for all expected heights below.
    const int lineHeight = manager.Resources().GetDefaultFont().Metrics().tmHeight;

    std::unique_ptr<CLabelUI> single(host.Make<CLabelUI>(L"text=\"Hello\" textpadding=\"3,4,5,6\""));
    single->Attach(&manager, root, false);
    const SIZE s = single->Measure(SIZE{400, 300});
    // textpadding is left, top, right, bottom, so 4 and 6 are the vertical padding. A single line
    // measures tmHeight + 8 + 10, so a tmHeight of 16 gives 34.
    EXPECT_EQ(s.cy, lineHeight + 8 + 4 + 6);
    EXPECT_GT(s.cx, 3 + 5);

    std::unique_ptr<CLabelUI> fixed(host.Make<CLabelUI>(L"text=\"Hello\" width=\"50\" height=\"20\""));
    fixed->Attach(&manager, root, false);
    // An explicit width and height come back unchanged, whatever size is offered.
    EXPECT_EQ(fixed->Measure(SIZE{400, 300}).cx, 50);
    EXPECT_EQ(fixed->Measure(SIZE{400, 300}).cy, 20);

    // Multi-line text is as wide as offered and as high as its lines.
    std::unique_ptr<CLabelUI> multi(host.Make<CLabelUI>(L"multiline=\"true\" textpadding=\"0,2,0,2\""));
    // The text is set before Attach; the second Measure after SetText shows the height follows the
    // current text.
    multi->SetText(L"one\ntwo\nthree");
    multi->Attach(&manager, root, false);
    const SIZE m = multi->Measure(SIZE{200, 300});
    EXPECT_EQ(m.cx, 200);
    // Three lines with vertical padding 2 + 2; with no extra 8 here, tmHeight 16 gives 52.
    EXPECT_EQ(m.cy, 3 * lineHeight + 4);
    multi->SetText(L"one");
    EXPECT_EQ(multi->Measure(SIZE{200, 300}).cy, lineHeight + 4);

    // A height written in the skin is kept for multi-line text too.
    std::unique_ptr<CLabelUI> tall(host.Make<CLabelUI>(L"multiline=\"true\" height=\"90\" text=\"one\""));
    tall->Attach(&manager, root, false);
    // The skin's height of 90 wins over the one-line height that the text would give.
    EXPECT_EQ(tall->Measure(SIZE{200, 300}).cy, 90);
}

// In the markup, <c #FFFF0000> colours "MMM" red and <n> breaks the line, so the bold "MMM" sits
// on a second line in black. The label starts at y 10 with valign top.
TEST(Label, MarkupText)
{
    ControlHost host(320, 100);
    auto* root = host.Make<CContainerUI>(L"bkcolor=\"#FFFFFFFF\"");
    auto* label = host.Make<CLabelUI>(L"float=\"true\" pos=\"10,10,310,90\" showhtml=\"true\" multiline=\"true\" "
                                      L"valign=\"top\" textcolor=\"#FF000000\"");
    label->SetText(L"MMM <c #FFFF0000>MMM</c><n><b>MMM</b> <<tag>");
    root->Add(label);
    host.Attach(root);
    host.SaveScreenshot(L"label-markup");
    int width = 0;
    int height = 0;
    const std::vector<DWORD> pixels = host.Capture(width, height);
    // Red ink on the first line only, black ink on both.
    int redTop = height;
    int redBottom = 0;
    int blackBottom = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const DWORD p = pixels[static_cast<std::size_t>(y) * width + x];
            if (p == 0xFF0000) {
                redTop = std::min(redTop, y);
                redBottom = std::max(redBottom, y);
            }
            if (p == 0x000000) blackBottom = std::max(blackBottom, y);
        }
    }
    ASSERT_LT(redTop, redBottom);
    EXPECT_GE(redTop, 10);
    // Black ink must reach more than 4 pixels below the lowest red pixel, which is only true if a
    // second line was drawn.
    EXPECT_GT(blackBottom, redBottom + 4);
}

// A Text is a marked-up label that wraps.
TEST(Label, TextIsMarkedUp)
{
    // Checks defaults only: the CTextUI is never attached or drawn.
    ControlHost host(100, 100);
    std::unique_ptr<SkinUI::CTextUI> text(host.Make<SkinUI::CTextUI>(L"text=\"<b>bold</b>\""));
    EXPECT_STREQ(text->ClassName(), L"Text");
    EXPECT_EQ(text->CastTo(L"Text"), text.get());
    EXPECT_EQ(text->CastTo(L"Label"), text.get());
    EXPECT_TRUE(text->IsShowHtml());
    EXPECT_EQ(text->GetTextStyle() & DT_SINGLELINE, 0u);
}

TEST(Label, TextEffects)
{
    ControlHost host(320, 100);
    // Registers font id 1 with the default face at size 48, so the label has enough pixels for
    // each effect to show.
    host.Manager().Resources().AddFont(1, host.Manager().Resources().GetDefaultFont().face, 48, true, false, false,
                                       false);
    auto* root = host.Make<CContainerUI>(L"bkcolor=\"#FFFFFFFF\"");
    root->Add(host.Make<CLabelUI>(L"float=\"true\" pos=\"0,0,320,100\" font=\"1\" text=\"HIH\" align=\"center\" "
                                  L"textcolor=\"#FFFF0000\" enabledeffect=\"true\" enabledstroke=\"true\" "
                                  L"strokecolor=\"#FF00C000\" enabledshadow=\"true\" shadowoffset=\"6,6\" "
                                  L"textshadowcolora=\"#FF0000FF\""));
    host.Attach(root);
    host.SaveScreenshot(L"label-effects");
    int width = 0;
    int height = 0;
    const std::vector<DWORD> pixels = host.Capture(width, height);
    int red = 0;
    int green = 0;
    int blue = 0;
    // Counts exact matches of the text, stroke and shadow colours; a count above the threshold
    // shows that effect was drawn.
    for (DWORD p : pixels) {
        red += p == 0xFF0000;
        green += p == 0x00C000;
        blue += p == 0x0000FF;
    }
    EXPECT_GT(red, 100);
    EXPECT_GT(green, 20);
    EXPECT_GT(blue, 20);
}

} // namespace
