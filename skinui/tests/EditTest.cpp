/*
 * Drives the skinned edit control in a ControlHost window with clicks and window messages.
 * Clicking the field creates a native Edit child over its text area. Clicking elsewhere or hiding
 * the control destroys that child and leaves the typed text in the control. Tests read the child's
 * styles, placement and limit, the notifications sent, and captured pixels for the tip and the
 * native background.
 */
#include "ColorChecks.h"
#include "ControlFixtures.h"
#include "ControlHost.h"

#include "SkinUI/ContainerUI.h"
#include "SkinUI/EditUI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using SkinUI::CContainerUI;
using SkinUI::CEditUI;
using namespace SkinUITest;

using Types = std::vector<std::wstring>;

// A 300x100 window with a 200x30 edit at (20,20) and a plain control below.
struct EditWindow {
    explicit EditWindow(const wchar_t* attributes) : host(300, 100)
    {
        auto* root = host.Make<CContainerUI>(L"bkcolor=\"#FFFFFFFF\"");
        // The caller's attributes are appended after the fixed float and pos.
        edit = host.Make<CEditUI>((std::wstring(L"float=\"true\" pos=\"20,20,220,50\" ") + attributes).c_str());
        root->Add(edit);
        host.Attach(root);
    }

    // Null whenever no editing is in progress, since the child exists only while editing.
    HWND Native() const { return ::FindWindowExW(host.Window(), nullptr, L"Edit", nullptr); }

    // Counts captured pixels equal to colour as 0x00RRGGBB, so 0xFF0000 is red; the size outputs
    // are unused.
    int Count(DWORD colour)
    {
        int width = 0;
        int height = 0;
        const std::vector<DWORD> pixels = host.Capture(width, height);
        return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour));
    }

    ControlHost host;
    CEditUI* edit = nullptr;
};

TEST(Edit, TipValue)
{
    // While the field is empty, the tip is the control's text, drawn in tipvaluecolor with no
    // black pixels.
    EditWindow w(L"tipvalue=\"Type a folder\" tipvaluecolor=\"#FFFF0000\" textcolor=\"#FF000000\"");
    EXPECT_EQ(w.edit->GetText(), L"Type a folder");
    ASSERT_NE(w.edit->GetCustomAttribute(CEditUI::kTipValueAttribute), nullptr);
    EXPECT_EQ(*w.edit->GetCustomAttribute(CEditUI::kTipValueAttribute), L"Type a folder");
    w.host.SaveScreenshot(L"edit-tip");
    EXPECT_GT(w.Count(0xFF0000), 10);
    EXPECT_EQ(w.Count(0x000000), 0);

    // Typing replaces the tip.
    w.host.Click(100, 35);
    const HWND native = w.Native();
    ASSERT_NE(native, nullptr);
    // The native window starts empty rather than holding the tip.
    EXPECT_EQ(::GetWindowTextLengthW(native), 0);
    for (const wchar_t c : std::wstring(L"MMMM")) ::SendMessageW(native, WM_CHAR, c, 0);
    EXPECT_EQ(w.edit->GetText(), L"MMMM");
    // (280,90) is outside the edit, so the click ends editing; the text then shows in black.
    w.host.Click(280, 90);
    EXPECT_EQ(w.Native(), nullptr);
    EXPECT_EQ(w.edit->GetText(), L"MMMM");
    EXPECT_GT(w.Count(0x000000), 5);
    EXPECT_EQ(w.Count(0xFF0000), 0);
}

TEST(Edit, NativeWindowWhileEditing)
{
    EditWindow w(L"text=\"abc\" maxchar=\"5\" nativebkcolor=\"#FFFFFF00\"");
    EXPECT_EQ(w.Native(), nullptr);
    w.host.Click(100, 35);
    const HWND native = w.Native();
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(::GetFocus(), native);
    EXPECT_EQ(w.edit->GetNativeWindow(), native);
    EXPECT_TRUE(::IsWindowVisible(native));
    // Over the text rectangle (padding 4,3,4,3), one line high in its middle.
    RECT rect{};
    ::GetWindowRect(native, &rect);
    ::MapWindowPoints(nullptr, w.host.Window(), reinterpret_cast<POINT*>(&rect), 2);
    // The edit spans 20..220; padding 4 on each side puts the native window at 24..216, centred on
    // y 35.
    EXPECT_EQ(rect.left, 24);
    EXPECT_EQ(rect.right, 216);
    EXPECT_NEAR((rect.top + rect.bottom) / 2, 35, 1);
    // maxchar becomes the native limit, and nativebkcolor paints the native window yellow.
    EXPECT_EQ(::SendMessageW(native, EM_GETLIMITTEXT, 0, 0), 5);
    w.host.SaveScreenshot(L"edit-editing");
    EXPECT_GT(w.Count(0xFFFF00), 100);

    w.host.ClearNotifications();
    ::SendMessageW(native, WM_CHAR, L'd', 0);
    ::SendMessageW(native, WM_CHAR, L'e', 0);
    ::SendMessageW(native, WM_CHAR, L'f', 0);   // beyond the limit
    EXPECT_EQ(w.edit->GetText(), L"abcde");
    ::SendMessageW(native, WM_KEYDOWN, VK_RETURN, 0);
    // d and e each raise textchanged, the rejected f raises none, and Enter raises return.
    EXPECT_EQ(w.host.TypesFrom(w.edit), (Types{L"textchanged", L"textchanged", L"return"}));

    // Setting the text while editing reaches the native window, silently.
    w.edit->SetText(L"xy");
    wchar_t shown[16] = {};
    ::GetWindowTextW(native, shown, 16);
    EXPECT_STREQ(shown, L"xy");

    w.host.Click(280, 90);
    EXPECT_FALSE(::IsWindow(native));
    EXPECT_EQ(w.edit->GetText(), L"xy");
}

// A partly transparent native background is blended over the picture
// behind the field.
TEST(Edit, TranslucentNativeBackground)
{
    EditWindow w(L"bkcolor=\"#FF0000FF\" nativebkcolor=\"#80FF0000\" text=\"\"");
    w.host.Click(100, 35);
    ASSERT_NE(w.Native(), nullptr);
    w.host.SaveScreenshot(L"edit-translucent");
    // Red at alpha 0x80 over the blue bkcolor mixes to about (128, 0, 127).
    EXPECT_TRUE(Near(w.host.Pixel(150, 35), RGB(128, 0, 127)));
    // Around the native window the control's own colour shows.
    EXPECT_TRUE(Near(w.host.Pixel(21, 21), RGB(0, 0, 255)));
}

TEST(Edit, PasswordAndAlignment)
{
    EditWindow w(L"text=\"secret\" password=\"true\" align=\"right\" numberonly=\"true\" readonly=\"true\"");
    w.host.Click(100, 35);
    const HWND native = w.Native();
    ASSERT_NE(native, nullptr);
    const LONG style = ::GetWindowLongW(native, GWL_STYLE);
    EXPECT_NE(style & ES_PASSWORD, 0);
    EXPECT_NE(style & ES_RIGHT, 0);
    EXPECT_NE(style & ES_NUMBER, 0);
    EXPECT_NE(style & ES_READONLY, 0);
    // With no character given, the password character is '*'.
    EXPECT_EQ(::SendMessageW(native, EM_GETPASSWORDCHAR, 0, 0), L'*');
}

TEST(Edit, HidingEndsEditing)
{
    EditWindow w(L"text=\"abc\"");
    w.host.Click(100, 35);
    const HWND native = w.Native();
    ASSERT_NE(native, nullptr);
    ::SendMessageW(native, WM_CHAR, L'd', 0);
    // Hiding destroys the native window, keeps the typed text and drops focus.
    w.edit->SetVisible(false);
    EXPECT_FALSE(::IsWindow(native));
    EXPECT_EQ(w.edit->GetText(), L"abcd");
    EXPECT_FALSE(w.edit->IsFocused());
}

} // namespace
