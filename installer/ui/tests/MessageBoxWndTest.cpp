#include "CMessageBoxWnd.h"
#include "TestWindow.h"

#include "SkinUI/ResourceSettings.h"
#include "SkinUI/WndShadow.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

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

// Runs steps on a dialog while its modal loop runs, one step per tick of a
// thread timer of the test's own thread, once the dialog of that window
// class shows; a dialog still open after the bound is destroyed.
class DialogDriver {
public:
    using Step = std::function<void(HWND dialog)>;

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

    bool Finished() const { return next_ == steps_.size() && !timedOut_; }

private:
    // Building a skin and drawing its shadow is slow on a busy machine.
    static constexpr DWORD kBoundMs = 30000;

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
        if (self->next_ < self->steps_.size())
            self->steps_[self->next_++](dialog);
    }

    static DialogDriver* active_;
    const wchar_t* className_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    DWORD start_ = 0;
    bool seen_ = false;
    bool timedOut_ = false;
    UINT_PTR timer_ = 0;
};

DialogDriver* DialogDriver::active_ = nullptr;

void AltF4(HWND dialog)
{
    // Context code set: the Alt key is down.
    ::PostMessageW(dialog, WM_SYSKEYDOWN, VK_F4, 0x20000001);
}

void Escape(HWND dialog)
{
    ::PostMessageW(dialog, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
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

struct DialogCase {
    const wchar_t* file;
    const wchar_t* className;
    SIZE size;
};

const DialogCase kDialogs[] = {
    {L"MessageBox1Wnd.xml", L"MessageBox1Wnd", {360, 180}},
    {L"MessageBox2Wnd.xml", L"MessageBox2Wnd", {360, 180}},
    {L"InstalledPathTipWnd.xml", L"InstalledPathTipWnd", {400, 180}},
    {L"NetworkTipWnd.xml", L"NetworkTipWnd", {360, 180}},
    {L"ExitTipWnd.xml", L"ExitTipWnd", {360, 180}},
};

class Dialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SkinUI::CResourceSettings::SetInstance(::GetModuleHandleW(nullptr));
        SkinUI::CResourceSettings::SetUse7z(true);
        ASSERT_TRUE(SkinUI::CWndShadow::Initialize(::GetModuleHandleW(nullptr)));
    }

    // Shows the dialog over a window of the main window's size.
    static int Show(const DialogCase& dialog, std::vector<DialogDriver::Step> steps, HWND* ownerSeen = nullptr)
    {
        SkinUITest::TestWindow owner(600, 400);
        if (ownerSeen != nullptr)
            *ownerSeen = owner.Handle();
        DialogDriver driver(dialog.className, std::move(steps));
        const int result =
            CMessageBoxWnd::ShowDialog(owner.Handle(), CSkinFrame::InstallerRecord(dialog.file), nullptr, nullptr);
        EXPECT_TRUE(driver.Finished()) << "the steps did not all run";
        EXPECT_TRUE(::IsWindowEnabled(owner.Handle()));
        EXPECT_EQ(FindThreadWindow(dialog.className), nullptr);
        return result;
    }
};

TEST_F(Dialogs, ShowCentredOverTheOwnerWithTheSkinsShadowAndAltF4AnswersOne)
{
    for (const DialogCase& d : kDialogs) {
        SCOPED_TRACE(::testing::Message() << d.className);
        HWND owner = nullptr;
        const int result = Show(
            d,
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
                 ASSERT_NE(shadow, nullptr);
                 RECT drop{};
                 ::GetWindowRect(shadow, &drop);
                 EXPECT_EQ(drop.left, box.left - 5);
                 EXPECT_EQ(drop.top, box.top - 5);
                 EXPECT_EQ(drop.right, box.right + 7);
                 EXPECT_EQ(drop.bottom, box.bottom + 7);
             },
             [](HWND dialog) { AltF4(dialog); }},
            &owner);
        EXPECT_EQ(result, CMessageBoxWnd::kCancel);
    }
}

TEST_F(Dialogs, EscapeDoesNothing)
{
    for (const DialogCase& d : kDialogs) {
        SCOPED_TRACE(::testing::Message() << d.className);
        bool stillOpen = false;
        const int result = Show(d, {[](HWND dialog) { Escape(dialog); },
                                    [&](HWND dialog) {
                                        stillOpen = ::IsWindowVisible(dialog) != FALSE;
                                        AltF4(dialog);
                                    }});
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(result, CMessageBoxWnd::kCancel);
    }
}

} // namespace
