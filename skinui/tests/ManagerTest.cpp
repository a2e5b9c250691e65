/*
 * Tests how CUIManager routes window messages to controls and listeners: the first paint, focus
 * moves by Tab and shortcuts, mouse enter and leave order, mouse capture, timers, queued
 * notifications and deletions, message filters, tooltips and option groups. Probe is a tab-stop
 * control that records every ControlEvent it receives, and Listener records notifications.
 * TwoProbes gives most tests a ready, painted window. Messages are either sent, which returns
 * after the manager has handled them, or posted or injected with SendInput, after which
 * TestWindow::Pump or PumpUntil must run the queue before the effect is checked.
 */
#include "TestWindow.h"
#include "TreeBuilding.h"

#include "SkinUI/ContainerUI.h"
#include "SkinUI/HorizontalLayoutUI.h"
#include "SkinUI/TabLayoutUI.h"
#include "SkinUI/VerticalLayoutUI.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace SkinUI;
using SkinUITest::Make;
using SkinUITest::TestWindow;
using SkinUITest::With;

// A control that takes the focus by Tab and records every event it gets.
class Probe : public CControlUI {
public:
    // The tab-stop flag makes Probe a focus target for Tab; the set-cursor flag lets it get cursor
    // events.
    UINT GetControlFlags() const override { return ControlFlagTabStop | ControlFlagSetCursor; }
    void HandleEvent(ControlEvent& event) override
    {
        events.push_back(event);
        // With a log attached, each event adds "name:type ", where type is the event's numeric
        // value, so one log shows the order of events across controls.
        if (log != nullptr) {
            log->append(name_);
            log->append(L":" + std::to_wstring(event.type) + L" ");
        }
        // Passing the event on keeps the base control's own handling, so recording does not change
        // behaviour.
        CControlUI::HandleEvent(event);
    }
    std::vector<ControlEvent> events;
    std::wstring* log = nullptr;

    int Count(int type) const
    {
        return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const ControlEvent& e) { return e.type == type; }));
    }
};

// Records notifications as "type:sender " text.
class Listener : public INotifyUI {
public:
    void Notify(NotifyEvent& event) override
    {
        events.push_back(event);
        // A notification without a sender is logged as "-".
        log += event.type + L":" + (event.sender != nullptr ? event.sender->GetName() : L"-") + L" ";
    }
    int Count(const wchar_t* type) const
    {
        return static_cast<int>(
            std::count_if(events.begin(), events.end(), [&](const NotifyEvent& e) { return e.type == type; }));
    }
    std::vector<NotifyEvent> events;
    std::wstring log;
};

Probe* MakeProbe(const wchar_t* attributes)
{
    return Make<Probe>(attributes);
}

// Two probes side by side in a 200 x 100 window.
struct TwoProbes {
    TwoProbes()
    {
        // a is 100 wide and b takes the remaining 100, so x 50 hits a and x 150 hits b.
        a = MakeProbe(L"name=\"a\" width=\"100\"");
        b = MakeProbe(L"name=\"b\"");
        window.Manager().AddNotifier(&listener);
        window.Manager().AttachRoot(With(Make<CHorizontalLayoutUI>(L"name=\"root\""), {a, b}));
        ::UpdateWindow(window.Handle());
    }
    // The listener is destroyed with this object, so it is taken off the manager first.
    ~TwoProbes() { window.Manager().RemoveNotifier(&listener); }

    TestWindow window{200, 100};
    Listener listener;
    Probe* a;
    Probe* b;
};

TEST(ManagerTest, FirstPaintLaysOutSendsWindowInitOnceAndFocusesTheFirstTabStop)
{
    TestWindow window(200, 100);
    Listener listener;
    window.Manager().AddNotifier(&listener);
    auto* root = With(Make<CVerticalLayoutUI>(L"name=\"root\""),
                      {MakeProbe(L"name=\"hidden\" visible=\"false\""), MakeProbe(L"name=\"off\" enabled=\"false\""),
                       MakeProbe(L"name=\"first\""), MakeProbe(L"name=\"second\"")});
    window.Manager().AttachRoot(root);
    // Attaching a root does not send "windowinit"; the first paint does.
    EXPECT_EQ(listener.Count(L"windowinit"), 0);
    ::UpdateWindow(window.Handle());
    EXPECT_EQ(listener.Count(L"windowinit"), 1);
    // Hidden and disabled probes are passed over, so the first focus goes to "first".
    EXPECT_EQ(window.Manager().GetFocus(), window.Manager().FindControl(L"first"));
    EXPECT_EQ(root->GetRect().right, 200);

    // A later layout and repaint must not send "windowinit" a second time.
    root->RequestLayout();
    ::InvalidateRect(window.Handle(), nullptr, FALSE);
    ::UpdateWindow(window.Handle());
    EXPECT_EQ(listener.Count(L"windowinit"), 1);
    window.Manager().RemoveNotifier(&listener);
}

TEST(ManagerTest, TabMovesTheFocusInTreeOrderAndWraps)
{
    TestWindow window(200, 100);
    Listener listener;
    window.Manager().AddNotifier(&listener);
    window.Manager().AttachRoot(With(Make<CVerticalLayoutUI>(),
                                     {MakeProbe(L"name=\"p1\""),
                                      With(Make<CHorizontalLayoutUI>(), {MakeProbe(L"name=\"p2\""), MakeProbe(L"name=\"p3\"")}),
                                      MakeProbe(L"name=\"p4\" visible=\"false\"")}));
    ::UpdateWindow(window.Handle());
    // The focus begins on p1, the first tab stop in tree order.
    ASSERT_EQ(window.Manager().GetFocus()->GetName(), L"p1");
    listener.log.clear();

    std::wstring order;
    for (int i = 0; i < 3; ++i) {
        ::PostMessageW(window.Handle(), WM_KEYDOWN, VK_TAB, 0);
        TestWindow::Pump(50);
        order += window.Manager().GetFocus()->GetName() + L" ";
    }
    // Tab goes into the nested horizontal layout, skips the hidden p4 and wraps from p3 back to
    // p1.
    EXPECT_EQ(order, L"p2 p3 p1 ");
    // The first 26 characters show killfocus on the old control sent before setfocus on the new
    // one.
    EXPECT_EQ(listener.log.substr(0, 26), L"killfocus:p1 setfocus:p2 k");
    window.Manager().RemoveNotifier(&listener);
}

TEST(ManagerTest, ShiftTabFromRealKeyboardInputMovesBackwards)
{
    TwoProbes t;
    ASSERT_EQ(t.window.Manager().GetFocus(), t.a);
    // Shift down, Tab down, Tab up, Shift up; the last two entries carry KEYEVENTF_KEYUP.
    INPUT keys[4] = {};
    const WORD codes[4] = {VK_SHIFT, VK_TAB, VK_TAB, VK_SHIFT};
    for (int i = 0; i < 4; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = codes[i];
        keys[i].ki.dwFlags = (i >= 2) ? KEYEVENTF_KEYUP : 0;
    }
    ::SetForegroundWindow(t.window.Handle());
    ::SetFocus(t.window.Handle());
    ASSERT_EQ(::SendInput(4, keys, sizeof(INPUT)), 4u);
    // Going backwards from a, the first of two tab stops, wraps round to b.
    EXPECT_TRUE(TestWindow::PumpUntil([&] { return t.window.Manager().GetFocus() == t.b; }));
}

TEST(ManagerTest, LeaveComesBeforeEnterWhenThePointerMovesBetweenControls)
{
    TwoProbes t;
    std::wstring log;
    t.a->log = &log;
    t.b->log = &log;
    POINT origin{0, 0};
    ::ClientToScreen(t.window.Handle(), &origin);
    ::SetCursorPos(origin.x + 50, origin.y + 50);
    ::SendMessageW(t.window.Handle(), WM_MOUSEMOVE, 0, TestWindow::At(50, 50));
    ::SetCursorPos(origin.x + 150, origin.y + 50);
    ::SendMessageW(t.window.Handle(), WM_MOUSEMOVE, 0, TestWindow::At(150, 50));
    // a's last event is logged before b's first, so a hears that the pointer left before b hears
    // that it arrived.
    EXPECT_EQ(log, L"a:11 a:9 a:10 b:11 b:9 ");
}

TEST(ManagerTest, ButtonUpReachesThePressedControlAfterAReleaseOutsideTheWindow)
{
    TwoProbes t;
    POINT origin{0, 0};
    ::ClientToScreen(t.window.Handle(), &origin);
    ::SetForegroundWindow(t.window.Handle());
    ::SetCursorPos(origin.x + 50, origin.y + 50);
    TestWindow::Pump(50);

    INPUT press = {};
    press.type = INPUT_MOUSE;
    press.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    ASSERT_EQ(::SendInput(1, &press, sizeof(INPUT)), 1u);
    ASSERT_TRUE(TestWindow::PumpUntil([&] { return t.a->Count(EventButtonDown) == 1; }));
    // The button-down made the window take the mouse capture.
    EXPECT_EQ(::GetCapture(), t.window.Handle());

    ::SetCursorPos(origin.x + 400, origin.y + 300);
    INPUT release = {};
    release.type = INPUT_MOUSE;
    release.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ASSERT_EQ(::SendInput(1, &release, sizeof(INPUT)), 1u);
    ASSERT_TRUE(TestWindow::PumpUntil([&] { return t.a->Count(EventButtonUp) == 1; }));
    const auto up = std::find_if(t.a->events.begin(), t.a->events.end(),
                                 [](const ControlEvent& e) { return e.type == EventButtonUp; });
    // The coordinates stay in client terms even past the window's 200-pixel width.
    EXPECT_GT(up->mouse.x, 200) << "released outside the window";
    EXPECT_EQ(t.b->Count(EventButtonUp), 0);
    // The capture is released once the button is up.
    EXPECT_EQ(::GetCapture(), nullptr);
}

// Counts WM_TIMER messages by native id.
class TimerSpy : public IMessageFilterUI {
public:
    LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM, bool&) override
    {
        // handled is left unchanged and 0 is returned, so timers still reach the manager.
        if (message == WM_TIMER) ids.push_back(wParam);
        return 0;
    }
    std::vector<WPARAM> ids;
};

TEST(ManagerTest, TimersKeepARunningIntervalAndNumberNativeIdsFrom17)
{
    TwoProbes t;
    TimerSpy spy;
    CUIManager& manager = t.window.Manager();
    manager.AddMessageFilter(&spy);

    ASSERT_TRUE(manager.StartTimer(t.a, 5, 20));
    // The 20 ms interval stays: only that makes three ticks arrive well within 3000 ms.
    EXPECT_FALSE(manager.StartTimer(t.a, 5, 60000)) << "a running timer keeps its interval";
    EXPECT_TRUE(TestWindow::PumpUntil([&] { return t.a->Count(EventTimer) >= 3; }, 3000));
    ASSERT_FALSE(spy.ids.empty());
    // The first native timer id given out is 17.
    EXPECT_EQ(spy.ids.front(), 17u);
    EXPECT_EQ(t.a->events.back().wParam, 5u) << "the control sees its own id";
    // Each tick also sends a "timer" notification, one per control event.
    EXPECT_EQ(t.listener.Count(L"timer"), t.a->Count(EventTimer));

    EXPECT_TRUE(manager.StopTimer(t.a, 5));
    // Stopping an id that was never started returns false.
    EXPECT_FALSE(manager.StopTimer(t.a, 6));
    spy.ids.clear();
    TestWindow::Pump(60);
    const int ticks = t.a->Count(EventTimer);
    TestWindow::Pump(100);
    EXPECT_EQ(t.a->Count(EventTimer), ticks) << "a stopped timer stays quiet";
    EXPECT_TRUE(manager.StartTimer(t.a, 5, 20)) << "a stopped timer starts again";
    EXPECT_TRUE(TestWindow::PumpUntil([&] { return !spy.ids.empty(); }));
    // A restarted timer gets the native id it had before.
    EXPECT_EQ(spy.ids.front(), 17u) << "under its old native id";
    manager.StopTimer(t.a, 5);

    // Native ids 18 to 254 go to 237 more timers; the next one wraps to 0.
    for (UINT id = 100; id < 100 + 237; ++id) {
        // Each new control id gets the next native id, even though the earlier ones have been
        // stopped: 18 to 254 is 237 ids.
        ASSERT_TRUE(manager.StartTimer(t.b, id, 60000));
        manager.StopTimer(t.b, id);
    }
    spy.ids.clear();
    ASSERT_TRUE(manager.StartTimer(t.b, 1, 10));
    EXPECT_TRUE(TestWindow::PumpUntil([&] { return !spy.ids.empty(); }));
    ASSERT_FALSE(spy.ids.empty());
    // The next native id after 254 wraps to 0.
    EXPECT_EQ(spy.ids.front(), 0u);
    EXPECT_TRUE(TestWindow::PumpUntil([&] { return t.b->Count(EventTimer) > 0; }));
    EXPECT_EQ(t.b->events.back().wParam, 1u);

    manager.StopAllTimers(t.b);
    // After StopAllTimers the control has no timers left, so stopping id 1 finds nothing.
    EXPECT_FALSE(manager.StopTimer(t.b, 1)) << "stopping all forgets the records";
    manager.RemoveMessageFilter(&spy);
}

TEST(ManagerTest, AsynchronousNotificationsAndDeletionsWaitForTheQueue)
{
    TwoProbes t;
    CUIManager& manager = t.window.Manager();
    bool deleted = false;
    Probe* doomed = MakeProbe(L"name=\"doomed\"");
    // The flag shows when the control is finally destroyed.
    doomed->destroyListeners.push_back([&](CControlUI*) { deleted = true; });
    auto* root = static_cast<CContainerUI*>(manager.GetRoot());
    root->Add(doomed);
    EXPECT_EQ(manager.FindControl(L"doomed"), doomed);

    t.listener.log.clear();
    manager.SendNotify(t.a, L"later", 1, 0, true);
    // The trailing false lets a pending "merged" for the same sender be updated in place instead
    // of queued twice.
    manager.SendNotify(t.a, L"merged", 1, 0, true, false);
    manager.SendNotify(t.a, L"merged", 2, 0, true, false);
    manager.SendNotify(t.b, L"now");
    // The control leaves the tree at once, but it is destroyed only after the queue has been run.
    root->Remove(doomed);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(manager.FindControl(L"doomed"), nullptr);
    // Only the synchronous "now" has arrived so far.
    EXPECT_EQ(t.listener.log, L"now:b ");
    ASSERT_TRUE(TestWindow::PumpUntil([&] { return deleted; }));
    // The queued notifications arrive in order, and the two "merged" calls are delivered once.
    EXPECT_EQ(t.listener.log, L"now:b later:a merged:a ");
    EXPECT_EQ(t.listener.events.back().wParam, 2u) << "the pending copy took the new values";
}

// Swallows one message type.
class Swallow : public IMessageFilterUI {
public:
    explicit Swallow(UINT message) : message_(message) {}
    LRESULT MessageHandler(UINT message, WPARAM, LPARAM, bool& handled) override
    {
        // Other messages go on with handled untouched.
        if (message != message_) return 0;
        handled = true;
        ++seen;
        return 42;
    }
    int seen = 0;

private:
    UINT message_;
};

TEST(ManagerTest, FiltersSeeMessagesFirst)
{
    TwoProbes t;
    Swallow clicks(WM_LBUTTONDOWN);
    t.window.Manager().AddMessageFilter(&clicks);
    // SendMessageW returns the filter's 42, and the swallowed click never reaches a.
    EXPECT_EQ(::SendMessageW(t.window.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, TestWindow::At(20, 20)), 42);
    EXPECT_EQ(t.a->Count(EventButtonDown), 0);
    // The manager records the mouse position before the filter consumes the message.
    EXPECT_EQ(t.window.Manager().GetMousePos().x, 20) << "the mouse position is still kept";
    t.window.Manager().RemoveMessageFilter(&clicks);

    // A pre-message filter sees queued messages before they are dispatched.
    Swallow tabs(WM_KEYDOWN);
    t.window.Manager().AddPreMessageFilter(&tabs);
    ::PostMessageW(t.window.Handle(), WM_KEYDOWN, VK_TAB, 0);
    TestWindow::PumpUntil([&] { return tabs.seen > 0; });
    // The Tab was swallowed before it was dispatched, so the focus stays on a.
    EXPECT_EQ(t.window.Manager().GetFocus(), t.a) << "the filter consumed the Tab";
    EXPECT_EQ(t.a->Count(EventKeyDown), 0);
    t.window.Manager().RemovePreMessageFilter(&tabs);

    // Keys go to the focused control; key up to the one that got the key down.
    ::PostMessageW(t.window.Handle(), WM_KEYDOWN, 'X', 0);
    ::PostMessageW(t.window.Handle(), WM_KEYUP, 'X', 0);
    // Both keys go to a, the focused control; the key field carries the virtual-key code 'X'.
    TestWindow::PumpUntil([&] { return t.a->Count(EventKeyUp) > 0; });
    const auto down = std::find_if(t.a->events.begin(), t.a->events.end(),
                                   [](const ControlEvent& e) { return e.type == EventKeyDown; });
    ASSERT_NE(down, t.a->events.end());
    EXPECT_EQ(down->key, L'X');
}

BOOL CALLBACK FindToolTip(HWND window, LPARAM found)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    // The window class is compared case-insensitively; windows of any other class are passed over.
    if (::lstrcmpiW(name, TOOLTIPS_CLASSW) != 0) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    // FALSE stops the enumeration at the first tooltip window, whose handle is stored.
    return FALSE;
}

TEST(ManagerTest, HoverShowsTheTooltipWithLineBreaks)
{
    TwoProbes t;
    t.b->SetAttribute(L"tooltip", L"a<n>b");
    POINT origin{0, 0};
    ::ClientToScreen(t.window.Handle(), &origin);
    ::SetCursorPos(origin.x + 150, origin.y + 50);
    ::SendMessageW(t.window.Handle(), WM_MOUSEMOVE, 0, TestWindow::At(150, 50));
    ::SendMessageW(t.window.Handle(), WM_MOUSEHOVER, 0, TestWindow::At(150, 50));
    EXPECT_EQ(t.b->Count(EventMouseHover), 1);
    HWND tooltip = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindToolTip, reinterpret_cast<LPARAM>(&tooltip));
    ASSERT_NE(tooltip, nullptr);
    EXPECT_EQ(::GetWindow(tooltip, GW_OWNER), t.window.Handle());
    EXPECT_TRUE(::IsWindowVisible(tooltip));
    wchar_t text[64] = {};
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.hwnd = t.window.Handle();
    // The tool is registered on the window with the window handle as its id, so TTM_GETTEXTW finds
    // it by these fields.
    info.uId = reinterpret_cast<UINT_PTR>(t.window.Handle());
    info.lpszText = text;
    ::SendMessageW(tooltip, TTM_GETTEXTW, 64, reinterpret_cast<LPARAM>(&info));
    // The <n> in the tooltip attribute becomes a CRLF line break.
    EXPECT_STREQ(text, L"a\r\nb");

    // Moving to another control hides it.
    ::SetCursorPos(origin.x + 50, origin.y + 50);
    ::SendMessageW(t.window.Handle(), WM_MOUSEMOVE, 0, TestWindow::At(50, 50));
    EXPECT_FALSE(::IsWindowVisible(tooltip));
}

TEST(ManagerTest, WheelShortcutsAndSetCursorReachTheirControls)
{
    TwoProbes t;
    // WM_MOUSEWHEEL carries screen coordinates, so the client point (150, 50) over b is converted
    // first.
    POINT screen{150, 50};
    ::ClientToScreen(t.window.Handle(), &screen);
    ::SendMessageW(t.window.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)),
                   MAKELPARAM(screen.x, screen.y));
    ASSERT_EQ(t.b->Count(EventScrollWheel), 1);
    const auto wheel = std::find_if(t.b->events.begin(), t.b->events.end(),
                                    [](const ControlEvent& e) { return e.type == EventScrollWheel; });
    // A negative delta, scrolling towards the user, arrives as wParam 1, with the mouse position
    // in client coordinates.
    EXPECT_EQ(wheel->wParam, 1u) << "towards the user";
    EXPECT_EQ(wheel->mouse.x, 150);

    ::SetCursorPos(screen.x, screen.y);
    EXPECT_EQ(::SendMessageW(t.window.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(t.window.Handle()),
                             MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);
    // WM_SETCURSOR goes to b, the control under the cursor.
    EXPECT_EQ(t.b->Count(EventSetCursor), 1);

    // Alt+B focuses the control whose shortcut is B.
    t.b->SetShortcut(L'B');
    LRESULT result = 0;
    // Alt+"b" in lower case matches the shortcut "B", and the handler reports the key as handled.
    EXPECT_TRUE(t.window.Manager().PreMessageHandler(WM_SYSCHAR, L'b', 0, result));
    EXPECT_EQ(t.window.Manager().GetFocus(), t.b);
}

// A control of the class "Label": its shortcut leads to the next control.
class FakeLabel : public CControlUI {
public:
    // Only the class name "Label" is changed, which is enough to give this control the shortcut
    // behaviour described above.
    const wchar_t* ClassName() const override { return L"Label"; }
};

TEST(ManagerTest, ALabelsShortcutAndTabsReachTheControlsAfterIt)
{
    TestWindow window(200, 100);
    auto* tabs = With(Make<CTabLayoutUI>(), {With(Make<CVerticalLayoutUI>(), {MakeProbe(L"name=\"first\"")}),
                                             With(Make<CVerticalLayoutUI>(), {MakeProbe(L"name=\"inside\"")})});
    window.Manager().AttachRoot(With(Make<CVerticalLayoutUI>(),
                                     {Make<FakeLabel>(L"shortcut=\"n\""), MakeProbe(L"name=\"named\""), tabs}));
    ::UpdateWindow(window.Handle());
    // The label is not a tab stop, so the first focus goes to "named".
    ASSERT_EQ(window.Manager().GetFocus()->GetName(), L"named");

    LRESULT result = 0;
    window.Manager().SetFocusControl(window.Manager().FindControl(L"first"));
    EXPECT_TRUE(window.Manager().PreMessageHandler(WM_SYSCHAR, L'N', 0, result));
    // Alt+N on the label moves the focus forward to "named", the control after the label, even
    // from inside the tab layout.
    EXPECT_EQ(window.Manager().GetFocus()->GetName(), L"named");

    // Selecting a page moves the focus to the first tab stop after it.
    tabs->SelectItem(1);
    // Selecting page 1 moves the focus to "inside", the first tab stop on that page.
    EXPECT_EQ(window.Manager().GetFocus()->GetName(), L"inside");
}

TEST(ManagerTest, TabInANativeChildWindowReachesTheManagerOfItsParent)
{
    TwoProbes t;
    // A native edit control made a child of the manager's window.
    const HWND edit = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 60, 50, 20, t.window.Handle(),
                                        nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    ::PostMessageW(edit, WM_KEYDOWN, VK_TAB, 0);
    MSG message{};
    ASSERT_TRUE(::PeekMessageW(&message, edit, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    // The static PreTranslate reaches the parent window's manager, which takes the Tab, moves the
    // focus from a to b and reports the message as handled.
    EXPECT_TRUE(CUIManager::PreTranslate(&message));
    EXPECT_EQ(t.window.Manager().GetFocus(), t.b);
    ::DestroyWindow(edit);
}

TEST(ManagerTest, OptionGroupsForgetDeletedMembers)
{
    TwoProbes t;
    CUIManager& manager = t.window.Manager();
    EXPECT_TRUE(manager.AddOptionGroup(L"g", t.a));
    EXPECT_TRUE(manager.AddOptionGroup(L"g", t.b));
    // Adding a member that is already in the group returns false.
    EXPECT_FALSE(manager.AddOptionGroup(L"g", t.b));
    ASSERT_NE(manager.GetOptionGroup(L"g"), nullptr);
    EXPECT_EQ(manager.GetOptionGroup(L"g")->size(), 2u);
    static_cast<CContainerUI*>(manager.GetRoot())->Remove(t.b);
    // Removing a control from the tree also takes it out of its option group.
    EXPECT_EQ(manager.GetOptionGroup(L"g")->size(), 1u);
    manager.RemoveOptionGroup(L"g", t.a);
    // Once its last member is removed, the group itself is gone.
    EXPECT_EQ(manager.GetOptionGroup(L"g"), nullptr);
}

TEST(ManagerTest, PaintingWithoutARootFillsBlack)
{
    TestWindow window(50, 50);
    // A window whose manager has no root paints black.
    EXPECT_EQ(window.PixelAt(25, 25), RGB(0, 0, 0));
}

} // namespace
