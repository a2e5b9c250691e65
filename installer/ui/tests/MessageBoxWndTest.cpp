// The installer's five dialogs, each shown by CMessageBoxWnd::ShowDialog over
// an owner window and driven while its modal loop runs.
//
// Each dialog's look is compared with a reference picture in
// installer/ui/tests/reference/<window class>.png. After a deliberate change
// of the skin or of the drawing, write new references with
//     MELVANE_UPDATE_REFERENCES=1 ./run test -L dialogs
// and look at every picture before committing it. Each run keeps what it saw
// as screenshots\<window class>.png beside the test program, and where a
// picture does not match, screenshots\<window class>-diff.png marking the
// differing pixels in red.

#include "AccessibleView.h"
#include "CMessageBoxWnd.h"
#include "Screenshot.h"
#include "TestWindow.h"

#include "SkinUI/LabelUI.h"
#include "SkinUI/ResourceSettings.h"
#include "SkinUI/WndShadow.h"
#include "Utils/FileSystem.h"
#include "Utils/Text.h"
#include "Utils/Trace.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using DialogTest::Screenshot;

struct ClassSearch {
    const wchar_t* className;
    HWND found;
};

BOOL CALLBACK MatchClass(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<ClassSearch*>(data);
    wchar_t name[256] = {};
    ::GetClassNameW(window, name, 256);
    if (::lstrcmpW(name, search->className) != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

// A window of that class on this thread (other test programs may show the
// same dialogs at the same time), nullptr when there is none.
HWND FindThreadWindow(const wchar_t* className)
{
    ClassSearch search{className, nullptr};
    ::EnumThreadWindows(::GetCurrentThreadId(), &MatchClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Runs steps on a dialog while its modal loop runs, on the ticks of a thread
// timer of the test's own thread, once the dialog of that window class
// shows. A step answers false to be run again on the next tick (it waits for
// something); the last step may close the dialog and so never answer true.
// A dialog still open after the bound is destroyed.
class DialogDriver {
public:
    using Step = std::function<bool(HWND dialog)>;

    DialogDriver(const wchar_t* className, std::vector<Step> steps) : className_(className), steps_(std::move(steps))
    {
        active_ = this;
        start_ = ::GetTickCount();
        timer_ = ::SetTimer(nullptr, 0, 60, &DialogDriver::Tick);
    }
    ~DialogDriver()
    {
        ::KillTimer(nullptr, timer_);
        active_ = nullptr;
    }
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    bool Finished() const
    {
        return !timedOut_ && (next_ == steps_.size() || (next_ + 1 == steps_.size() && lastStarted_));
    }

private:
    // Generous: building a skin is slow on a busy machine, and a passing
    // run never waits this long.
    static constexpr DWORD kBoundMs = 90000;

    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        DialogDriver* self = active_;
        if (self == nullptr)
            return;
        const HWND dialog = FindThreadWindow(self->className_);
        if (::GetTickCount() - self->start_ > kBoundMs) {
            self->timedOut_ = true;
            if (dialog != nullptr)
                ::DestroyWindow(dialog);
            return;
        }
        // The first tick after the dialog appears lets it paint.
        if (dialog == nullptr || !::IsWindowVisible(dialog) || !self->seen_) {
            self->seen_ = dialog != nullptr;
            return;
        }
        if (self->next_ >= self->steps_.size())
            return;
        self->lastStarted_ = self->next_ + 1 == self->steps_.size();
        if (self->steps_[self->next_](dialog))
            ++self->next_;
    }

    static DialogDriver* active_;
    const wchar_t* className_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    DWORD start_ = 0;
    bool seen_ = false;
    bool lastStarted_ = false;
    bool timedOut_ = false;
    UINT_PTR timer_ = 0;
};

DialogDriver* DialogDriver::active_ = nullptr;

void AltF4(HWND dialog)
{
    // Context code set: the Alt key is down.
    ::PostMessageW(dialog, WM_SYSKEYDOWN, VK_F4, 0x20000001);
}

void Press(HWND dialog, WORD key)
{
    ::PostMessageW(dialog, WM_KEYDOWN, key, 0x00000001);
}

// The visible drop shadow window of a dialog, nullptr when there is none.
HWND ShadowOf(HWND dialog)
{
    for (HWND w = ::FindWindowW(SkinUI::CWndShadow::kClassName, nullptr); w != nullptr;
         w = ::FindWindowExW(nullptr, w, SkinUI::CWndShadow::kClassName, nullptr)) {
        if (::GetWindow(w, GW_OWNER) == dialog && ::IsWindowVisible(w))
            return w;
    }
    return nullptr;
}

// The dialog object behind a dialog window (the toolkit keeps it in the
// window's user data), nullptr when there is none.
CMessageBoxWnd* DialogObject(HWND dialog)
{
    auto* window = reinterpret_cast<SkinUI::CWindowWnd*>(::GetWindowLongPtrW(dialog, GWLP_USERDATA));
    return dynamic_cast<CMessageBoxWnd*>(window);
}

SkinUI::CControlUI* Control(HWND dialog, const wchar_t* name)
{
    CMessageBoxWnd* object = DialogObject(dialog);
    return object != nullptr ? object->GetManager().FindControl(name) : nullptr;
}

// Puts the pointer where no dialog of these tests shows, so that no button
// is drawn hot.
void ParkPointer()
{
    ::SetCursorPos(::GetSystemMetrics(SM_CXSCREEN) - 1, ::GetSystemMetrics(SM_CYSCREEN) - 1);
}

// Clicks the middle of the control with the mouse, as a user does: the
// pointer moves there and the button goes down and up as system input.
// false, to be tried again, while another window covers that point: another
// test program's, or the dialog's own owner (see below).
bool ClickOn(HWND dialog, const SkinUI::CControlUI& control)
{
    const RECT& rect = control.GetRect();
    POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ::ClientToScreen(dialog, &point);
    const HWND target = ::WindowFromPoint(point);
    if (target != dialog && target == ::GetWindow(dialog, GW_OWNER)) {
        // Without a window manager Wine can leave an owned window below its
        // owner (Windows keeps it above); bring the dialog up as Windows has it.
        ::SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return false;
    }
    if (target != dialog)
        return false;
    // Each event carries the point, so that the click lands there even when
    // another program moves the pointer in between.
    INPUT input[2] = {};
    for (INPUT& event : input) {
        event.type = INPUT_MOUSE;
        event.mi.dx = ::MulDiv(point.x, 65535, ::GetSystemMetrics(SM_CXSCREEN) - 1);
        event.mi.dy = ::MulDiv(point.y, 65535, ::GetSystemMetrics(SM_CYSCREEN) - 1);
    }
    input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTUP;
    EXPECT_EQ(::SendInput(2, input, sizeof(INPUT)), 2u);
    return true;
}

// Whether nothing is drawn in the rectangle: every pixel like the first.
bool Blank(const Screenshot& shot, const RECT& rect)
{
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            if (shot.At(x, y) != shot.At(rect.left, rect.top))
                return false;
        }
    }
    return true;
}

// The characters of text that the label's font has no glyph for, so that
// they would be drawn as boxes.
std::wstring MissingGlyphs(HWND dialog, SkinUI::CControlUI& control, const std::wstring& text)
{
    auto* label = static_cast<SkinUI::CLabelUI*>(control.CastTo(L"Label"));
    CMessageBoxWnd* object = DialogObject(dialog);
    if (label == nullptr || object == nullptr)
        return text;
    const HFONT font = object->GetManager().Resources().GetFont(label->GetFont());
    std::wstring missing;
    const HDC dc = ::GetDC(nullptr);
    const HGDIOBJ old = ::SelectObject(dc, font);
    for (wchar_t c : text) {
        WORD glyph = 0;
        // Line breaks are no glyphs.
        if (c >= L' ' && (::GetGlyphIndicesW(dc, &c, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) != 1 || glyph == 0xFFFF))
            missing += c;
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    return missing;
}

// The height of the lines text takes in the label's width and font.
int TextHeight(HWND dialog, SkinUI::CControlUI& control, const std::wstring& text)
{
    auto* label = static_cast<SkinUI::CLabelUI*>(control.CastTo(L"Label"));
    CMessageBoxWnd* object = DialogObject(dialog);
    if (label == nullptr || object == nullptr)
        return INT_MAX;
    const HFONT font = object->GetManager().Resources().GetFont(label->GetFont());
    const HDC dc = ::GetDC(nullptr);
    const HGDIOBJ old = ::SelectObject(dc, font);
    RECT lines = control.GetRect();
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &lines,
                DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    return lines.bottom - lines.top;
}

std::wstring ScreenshotPath(const std::wstring& name)
{
    const std::wstring folder = Utils::ModuleFolder() + L"\\screenshots";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" + name + L".png";
}

// A pixel differs when one of its channels is more than this apart (about a
// fifth of the range): the hot and pushed shades of the buttons stay within
// it, text strokes against their background do not.
constexpr int kChannelThreshold = 48;
// The share of a dialog's pixels that may differ: rounding of smoothed
// edges; a line of text drawn as boxes or moved by a pixel is far more.
constexpr double kDifferingShare = 0.002;

// Compares the dialog as it is drawn with its reference picture, keeping
// both the screenshot and, on a mismatch, the difference; with
// MELVANE_UPDATE_REFERENCES=1 the screenshot becomes the reference.
void ExpectLooksLikeReference(const Screenshot& shot, const std::wstring& name)
{
    ASSERT_FALSE(shot.Empty());
    EXPECT_TRUE(shot.Save(ScreenshotPath(name)));
    const std::wstring reference = std::wstring(MELVANE_DIALOG_REFERENCES) + L"/" + name + L".png";
    const char* update = std::getenv("MELVANE_UPDATE_REFERENCES");
    if (update != nullptr && std::string(update) == "1") {
        EXPECT_TRUE(shot.Save(reference));
        std::printf("wrote the reference %ls\n", reference.c_str());
        return;
    }
    const Screenshot expected = Screenshot::Load(reference);
    ASSERT_FALSE(expected.Empty()) << "no reference picture " << ::testing::PrintToString(reference);
    const Screenshot::Difference difference = shot.CompareWith(expected, kChannelThreshold);
    EXPECT_LE(difference.Share(), kDifferingShare)
        << difference.differing << " of " << difference.total << " pixels differ (the largest channel difference is "
        << difference.worst << (difference.sizeDiffers ? "; the sizes differ" : "") << ")";
    const std::wstring differencePath = ScreenshotPath(name + L"-diff");
    if (difference.Share() > kDifferingShare)
        EXPECT_TRUE(shot.DifferenceWith(expected, kChannelThreshold).Save(differencePath));
    else
        ::DeleteFileW(differencePath.c_str());
}

struct DialogCase {
    const wchar_t* file;
    const wchar_t* className;
    SIZE size;
    // What the installer passes (nullptr: the skin's own), and what the
    // labels then show.
    const wchar_t* text;
    const wchar_t* caption;
    const wchar_t* shownText;
    const wchar_t* shownCaption;
};

const wchar_t* const kRunningText = L"安装程序检测到Melvane\r\n正在运行，请退出程序后再安装";
const wchar_t* const kPoorNetworkText = L"当前网络环境较差，请在网络通畅时进行安装";

const DialogCase kDialogs[] = {
    {L"MessageBox1Wnd.xml", L"MessageBox1Wnd", {360, 180}, kRunningText, L"温馨提示", kRunningText, L"温馨提示"},
    {L"MessageBox2Wnd.xml", L"MessageBox2Wnd", {360, 180}, kPoorNetworkText, L"温馨提示", kPoorNetworkText,
     L"温馨提示"},
    {L"InstalledPathTipWnd.xml", L"InstalledPathTipWnd", {400, 180}, nullptr, nullptr,
     L"检测到计算机中已存在此软件，是否为您更新为最新版本？", L"温馨提示"},
    {L"NetworkTipWnd.xml", L"NetworkTipWnd", {360, 180}, nullptr, nullptr,
     L"当前网络环境较差，请在网络通畅时进行重试", L"温馨提示"},
    {L"ExitTipWnd.xml", L"ExitTipWnd", {360, 180}, nullptr, nullptr, L"您确定要退出安装吗？", L"温馨提示"},
};

// Test names carry the dialog's window class.
void PrintTo(const DialogCase& dialog, std::ostream* out)
{
    *out << Utils::ToNarrow(dialog.className, CP_UTF8);
}

const DialogCase& Dialog(const wchar_t* className)
{
    for (const DialogCase& d : kDialogs) {
        if (std::wstring(d.className) == className)
            return d;
    }
    std::abort();
}

// Shows dialogs from the skin archive in this program's resources, as the
// installer does, over a window of the main window's size.
template <typename Case>
class DialogTestBase : public ::testing::TestWithParam<Case> {
public:
    static void SetUpTestSuite()
    {
        SkinUI::CResourceSettings::SetInstance(::GetModuleHandleW(nullptr));
        SkinUI::CResourceSettings::SetUse7z(true);
        ASSERT_TRUE(SkinUI::CWndShadow::Initialize(::GetModuleHandleW(nullptr)));
    }

    // Shows the dialog with that text and caption while the steps run; its
    // result.
    static int Show(const DialogCase& dialog, const wchar_t* text, const wchar_t* caption,
                    std::vector<DialogDriver::Step> steps, HWND* ownerSeen = nullptr)
    {
        ParkPointer();
        SkinUITest::TestWindow owner(600, 400);
        if (ownerSeen != nullptr)
            *ownerSeen = owner.Handle();
        DialogDriver driver(dialog.className, std::move(steps));
        const int result =
            CMessageBoxWnd::ShowDialog(owner.Handle(), CSkinFrame::InstallerRecord(dialog.file), text, caption);
        EXPECT_TRUE(driver.Finished()) << "the steps did not all run";
        EXPECT_TRUE(::IsWindowEnabled(owner.Handle()));
        EXPECT_EQ(FindThreadWindow(dialog.className), nullptr);
        return result;
    }
};

class DialogLook : public DialogTestBase<DialogCase> {};

// One showing of each dialog for everything that needs no click: where it
// shows and its shadow, its texts and how it looks, Alt+F4.
TEST_P(DialogLook, ShowsCentredLikeItsReferenceAndAnswersAltF4WithOne)
{
    const DialogCase& d = GetParam();
    HWND owner = nullptr;
    const int result = Show(
        d, d.text, d.caption,
        {[&](HWND dialog) {
             EXPECT_FALSE(::IsWindowEnabled(owner)) << "the owner waits for the dialog";
             RECT own{};
             RECT box{};
             ::GetWindowRect(owner, &own);
             ::GetWindowRect(dialog, &box);
             EXPECT_EQ(box.right - box.left, d.size.cx);
             EXPECT_EQ(box.bottom - box.top, d.size.cy);
             EXPECT_LE(std::abs((box.left + box.right) - (own.left + own.right)), 1);
             EXPECT_LE(std::abs((box.top + box.bottom) - (own.top + own.bottom)), 1);
             EXPECT_EQ(::GetWindowLongPtrW(dialog, GWL_STYLE) & (WS_CAPTION | WS_MAXIMIZEBOX), 0);
             // Shadow size 6 at offset 1,1: six pixels round the dialog, moved
             // one pixel right and down.
             const HWND shadow = ShadowOf(dialog);
             EXPECT_NE(shadow, nullptr);
             RECT drop{};
             ::GetWindowRect(shadow, &drop);
             EXPECT_EQ(drop.left, box.left - 5);
             EXPECT_EQ(drop.top, box.top - 5);
             EXPECT_EQ(drop.right, box.right + 7);
             EXPECT_EQ(drop.bottom, box.bottom + 7);

             SkinUI::CControlUI* textLabel = Control(dialog, L"textLbl");
             SkinUI::CControlUI* captionLabel = Control(dialog, L"captionLbl");
             if (textLabel == nullptr || captionLabel == nullptr) {
                 ADD_FAILURE() << "textLbl and captionLbl are there";
                 return true;
             }
             EXPECT_EQ(textLabel->GetText(), d.shownText);
             EXPECT_EQ(captionLabel->GetText(), d.shownCaption);
             EXPECT_EQ(MissingGlyphs(dialog, *textLabel, d.shownText), L"");
             EXPECT_EQ(MissingGlyphs(dialog, *captionLabel, d.shownCaption), L"");
             const Screenshot shot = Screenshot::Capture(dialog);
             EXPECT_FALSE(Blank(shot, textLabel->GetRect())) << "the text is drawn";
             ExpectLooksLikeReference(shot, d.className);
             AltF4(dialog);
             return true;
         }},
        &owner);
    EXPECT_EQ(result, CMessageBoxWnd::kCancel);
}

std::string CaseName(const ::testing::TestParamInfo<DialogCase>& info)
{
    return Utils::ToNarrow(info.param.className, CP_UTF8);
}

INSTANTIATE_TEST_SUITE_P(Skins, DialogLook, ::testing::ValuesIn(kDialogs), CaseName);

struct ClickCase {
    const wchar_t* className;
    const wchar_t* control;
    int result;
};

const ClickCase kClicks[] = {
    {L"MessageBox1Wnd", L"closebtn", CMessageBoxWnd::kOther},
    {L"MessageBox2Wnd", L"closebtn", CMessageBoxWnd::kOther},
    {L"InstalledPathTipWnd", L"okBtn", CMessageBoxWnd::kOk},
    {L"InstalledPathTipWnd", L"cancelBtn", CMessageBoxWnd::kCancel},
    {L"InstalledPathTipWnd", L"closebtn", CMessageBoxWnd::kOther},
    {L"NetworkTipWnd", L"okBtn", CMessageBoxWnd::kOk},
    {L"NetworkTipWnd", L"cancelBtn", CMessageBoxWnd::kCancel},
    {L"NetworkTipWnd", L"closebtn", CMessageBoxWnd::kOther},
    {L"ExitTipWnd", L"okBtn", CMessageBoxWnd::kOk},
    {L"ExitTipWnd", L"cancelBtn", CMessageBoxWnd::kCancel},
    {L"ExitTipWnd", L"closebtn", CMessageBoxWnd::kOther},
};

void PrintTo(const ClickCase& click, std::ostream* out)
{
    *out << Utils::ToNarrow(std::wstring(click.className) + L"." + click.control, CP_UTF8);
}

class DialogClick : public DialogTestBase<ClickCase> {
protected:
    static constexpr DWORD kReclickMs = 3000;
};

// A click with the mouse on a button answers with its result. The dialogs
// closed with closebtn are given an empty text, which replaces the skin's
// own: nothing is drawn where it stood.
TEST_P(DialogClick, AnswersWithTheButtonsResult)
{
    const ClickCase& c = GetParam();
    const bool emptyText = std::wstring(c.control) == L"closebtn";
    std::vector<DialogDriver::Step> steps;
    if (emptyText) {
        steps.push_back([](HWND dialog) {
            SkinUI::CControlUI* textLabel = Control(dialog, L"textLbl");
            if (textLabel == nullptr) {
                ADD_FAILURE() << "the dialog has textLbl";
                return true;
            }
            EXPECT_EQ(textLabel->GetText(), L"");
            EXPECT_TRUE(Blank(Screenshot::Capture(dialog), textLabel->GetRect())) << "no text is drawn";
            return true;
        });
    }
    // Clicks again when the dialog is still open a while after a click: a
    // window of another test program may have come over it meanwhile.
    DWORD clicked = 0;
    steps.push_back([&](HWND dialog) {
        SkinUI::CControlUI* button = Control(dialog, c.control);
        if (button == nullptr) {
            ADD_FAILURE() << "the dialog has its button";
            return true;
        }
        if ((clicked == 0 || ::GetTickCount() - clicked > kReclickMs) && ClickOn(dialog, *button))
            clicked = ::GetTickCount();
        return false;
    });
    const int result = Show(Dialog(c.className), emptyText ? L"" : nullptr, nullptr, std::move(steps));
    EXPECT_EQ(result, c.result);
}

struct KeyboardCase {
    const wchar_t* className;
    // The names the focus visits, Tab after Tab, from the one it opens with.
    std::vector<std::string> tabOrder;
    // The key pressed once the focus is on that control again.
    std::size_t pressedOn;
    WORD key;
    int result;
};

const KeyboardCase kKeyboard[] = {
    {L"MessageBox1Wnd", {u8"关闭"}, 0, VK_ESCAPE, CMessageBoxWnd::kOther},
    {L"MessageBox2Wnd", {u8"关闭"}, 0, VK_RETURN, CMessageBoxWnd::kOther},
    {L"InstalledPathTipWnd", {u8"关闭", u8"打开软件", u8"安装最新版本"}, 2, VK_RETURN, CMessageBoxWnd::kOk},
    {L"NetworkTipWnd", {u8"关闭", u8"稍后再试", u8"重新安装"}, 1, VK_ESCAPE, CMessageBoxWnd::kOther},
    {L"ExitTipWnd", {u8"关闭", u8"是", u8"否"}, 2, VK_SPACE, CMessageBoxWnd::kCancel},
};

void PrintTo(const KeyboardCase& keys, std::ostream* out)
{
    *out << Utils::ToNarrow(keys.className, CP_UTF8);
}

class DialogKeyboard : public DialogTestBase<KeyboardCase> {};

// The keyboard alone: Tab visits every button in the order they show, as
// assistive technology reads the focus; Enter and Space press the focused
// button; Escape is the close button.
TEST_P(DialogKeyboard, TabReachesEveryButtonAndKeysPressThem)
{
    const KeyboardCase& c = GetParam();
    std::vector<std::string> visited;
    std::vector<DialogDriver::Step> steps;
    for (std::size_t i = 0; i < c.tabOrder.size() + c.pressedOn; ++i) {
        steps.push_back([&visited, i, &c](HWND dialog) {
            if (i < c.tabOrder.size()) {
                const std::wstring focus = AccessibleView(dialog).Focus().name;
                // The dialog takes the keyboard focus a moment after it shows.
                if (i == 0 && focus.empty())
                    return false;
                visited.push_back(Utils::ToNarrow(focus, CP_UTF8));
            }
            Press(dialog, VK_TAB);
            return true;
        });
    }
    steps.push_back([&c](HWND dialog) {
        Press(dialog, c.key);
        return true;
    });
    const int result = Show(Dialog(c.className), nullptr, nullptr, std::move(steps));
    EXPECT_EQ(visited, c.tabOrder);
    EXPECT_EQ(result, c.result);
}

INSTANTIATE_TEST_SUITE_P(Keys, DialogKeyboard, ::testing::ValuesIn(kKeyboard),
                         [](const ::testing::TestParamInfo<KeyboardCase>& info) {
                             return Utils::ToNarrow(info.param.className, CP_UTF8);
                         });

std::string ClickName(const ::testing::TestParamInfo<ClickCase>& info)
{
    return Utils::ToNarrow(std::wstring(info.param.className) + L"_" + info.param.control, CP_UTF8);
}

INSTANTIATE_TEST_SUITE_P(Buttons, DialogClick, ::testing::ValuesIn(kClicks), ClickName);

// start followed by parts 0, 1, 2 ... cut to length characters.
std::wstring Filled(std::wstring start, const std::function<std::wstring(int)>& part, std::size_t length)
{
    for (int n = 0; start.size() < length; ++n) start += part(n);
    start.resize(length);
    return start;
}

// Package error texts as long as the installer takes one (771 characters):
// sentences alone, and sentences with paths in them.
std::wstring PackageSentences()
{
    return Filled(L"安装包报告错误：",
                  [](int) { return std::wstring(L"安装程序无法完成操作，因为所需的组件缺失或已经损坏，请重新下载安装包后再试。"); },
                  771);
}

std::wstring PackageSentencesWithPaths()
{
    return Filled(L"安装包报告错误：",
                  [](int n) {
                      return L"无法写入文件 C:\\Program Files (x86)\\Melvane\\plugins\\renderer\\cache\\" +
                             std::to_wstring(n) + L".bin，请检查磁盘后重试。";
                  },
                  771);
}

// A folder path as long as Windows allows, without a blank to break at.
std::wstring LongPathText()
{
    return Filled(L"无法写入文件夹：C:\\Users\\melvane\\Downloads",
                  [](int) { return std::wstring(L"\\a_rather_long_folder_name"); }, 259);
}

struct LongTextCase {
    const wchar_t* name;
    const wchar_t* className;
    std::wstring (*text)();
    bool whole;  // shown whole in a taller dialog, else shortened at the tallest
};

const LongTextCase kLongTexts[] = {
    {L"PackageSentencesFailure", L"MessageBox2Wnd", &PackageSentences, false},
    {L"PackagePathsMessage", L"MessageBox1Wnd", &PackageSentencesWithPaths, true},
    {L"LongPathFailure", L"MessageBox2Wnd", &LongPathText, true},
};

void PrintTo(const LongTextCase& c, std::ostream* out)
{
    *out << Utils::ToNarrow(c.name, CP_UTF8);
}

class TraceCollector : public Utils::TraceSink {
public:
    TraceCollector() { Utils::SetTraceSink(this); }
    ~TraceCollector() override { Utils::RemoveTraceSink(this); }
    TraceCollector(const TraceCollector&) = delete;
    TraceCollector& operator=(const TraceCollector&) = delete;
    void Write(const wchar_t* line) override { lines_ += line; }
    const std::wstring& Lines() const { return lines_; }

private:
    std::wstring lines_;
};

class DialogLongText : public DialogTestBase<LongTextCase> {};

// A long text grows the dialog up to the skin's maximum height (400) and is
// shown whole, or ends with an ellipsis there and is traced whole; either way
// no line is cut at the text area's edges.
TEST_P(DialogLongText, IsShownWholeOrEllipsisedNeverClipped)
{
    const LongTextCase& c = GetParam();
    const std::wstring text = c.text();
    const DialogCase& d = Dialog(c.className);
    TraceCollector trace;
    Show(d, text.c_str(), nullptr, {[&](HWND dialog) {
             RECT box{};
             ::GetWindowRect(dialog, &box);
             EXPECT_EQ(box.right - box.left, d.size.cx);
             EXPECT_GT(box.bottom - box.top, d.size.cy) << "the dialog grew for the text";
             EXPECT_LE(box.bottom - box.top, 400);
             SkinUI::CControlUI* textLabel = Control(dialog, L"textLbl");
             if (textLabel == nullptr) {
                 ADD_FAILURE() << "the dialog has textLbl";
                 return true;
             }
             const std::wstring shown = textLabel->GetText();
             if (c.whole) {
                 EXPECT_EQ(shown, text);
                 EXPECT_EQ(trace.Lines().find(L"shortened"), std::wstring::npos);
             } else {
                 if (shown.size() < 100) {
                     ADD_FAILURE() << "most of the text is shown";
                     return true;
                 }
                 EXPECT_EQ(shown.back(), L'\u2026');
                 EXPECT_EQ(text.compare(0, shown.size() - 1, shown, 0, shown.size() - 1), 0) << "a beginning of the text";
                 EXPECT_NE(trace.Lines().find(text), std::wstring::npos) << "the whole text is traced";
             }
             EXPECT_EQ(MissingGlyphs(dialog, *textLabel, shown), L"");
             const Screenshot shot = Screenshot::Capture(dialog);
             EXPECT_TRUE(shot.Save(ScreenshotPath(std::wstring(L"long-") + c.name)));
             // The lines fit the label, which they fill, and no line runs
             // past its sides.
             const RECT& r = textLabel->GetRect();
             EXPECT_LE(TextHeight(dialog, *textLabel, shown), r.bottom - r.top) << "the last line is whole";
             EXPECT_FALSE(Blank(shot, RECT{r.left, r.bottom - (r.bottom - r.top) / 4, r.right, r.bottom}));
             EXPECT_TRUE(Blank(shot, RECT{r.left, r.top, r.left + 1, r.bottom}));
             EXPECT_TRUE(Blank(shot, RECT{r.right - 1, r.top, r.right, r.bottom})) << "no line runs past the edge";
             AltF4(dialog);
             return true;
         }});
}

std::string LongTextName(const ::testing::TestParamInfo<LongTextCase>& info)
{
    return Utils::ToNarrow(info.param.name, CP_UTF8);
}

INSTANTIATE_TEST_SUITE_P(Texts, DialogLongText, ::testing::ValuesIn(kLongTexts), LongTextName);

} // namespace
