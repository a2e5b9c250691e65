#include "ColorChecks.h"
#include "ControlFixtures.h"
#include "ControlHost.h"

#include "SkinUI/ContainerUI.h"
#include "SkinUI/SequenceButtonUI.h"
#include "SkinUI/SequenceLabelUI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using SkinUI::CContainerUI;
using SkinUI::CControlUI;
using SkinUI::CSequenceButtonUI;
using SkinUI::CSequenceLabelUI;
using namespace SkinUITest;

std::wstring FramePattern()
{
    return ControlImage(L"frames\\%.3d.png");
}

std::wstring FrameName(int i)
{
    wchar_t name[8];
    std::swprintf(name, 8, L"%03d.png", i);
    return ControlImage(L"frames\\") + name;
}

// A window with one animated control at (10,10), 16x16; the frame it shows
// is recorded on every tick of its timer.
template <typename Control>
struct AnimationWindow {
    explicit AnimationWindow(const std::wstring& attributes) : host(40, 40)
    {
        auto* root = host.Make<CContainerUI>(L"bkcolor=\"#FFFFFFFF\"");
        control = host.Make<Control>((L"float=\"true\" pos=\"10,10,26,26\" " + attributes).c_str());
        root->Add(control);
        control->notifyListeners.push_back([this](SkinUI::NotifyEvent& event) {
            // "timer" goes out before the tick changes the frame: what
            // shows now is the frame of the tick before.
            if (event.type == L"timer") frames.push_back(Frame());
        });
        host.Attach(root);
    }

    // The number of the frame shown, -1 for none.
    int Frame() const
    {
        const std::wstring& image = control->GetBkImage();
        for (int i = 0; i < 26; ++i) {
            if (image == FrameName(i)) return i;
        }
        return -1;
    }

    // The frames shown by the first count ticks recorded (at most).
    std::vector<int> Record(std::size_t count, DWORD timeoutMs = 5000)
    {
        host.PumpUntil([&] { return frames.size() > count; }, timeoutMs);
        return std::vector<int>(frames.begin() + 1, frames.begin() + std::min(frames.size(), count + 1));
    }

    ControlHost host;
    Control* control = nullptr;
    std::vector<int> frames;
};

std::vector<int> Counting(int from, int to)
{
    std::vector<int> values;
    for (int i = from; i <= to; ++i) values.push_back(i);
    return values;
}

TEST(SequenceLabel, InstallerAnimationCyclesTwentySixFrames)
{
    AnimationWindow<CSequenceLabelUI> w(L"sequencebkimage=\"" + FramePattern() +
                                        L"\" sequencecount=\"26\" sequencespan=\"30\" autostart=\"true\" "
                                        L"sequenceround=\"false\"");
    EXPECT_STREQ(w.control->ClassName(), L"SequenceLabel");
    EXPECT_EQ(w.control->CastTo(L"Label"), w.control);
    std::vector<int> expected = Counting(0, 25);
    expected.push_back(0);
    expected.push_back(1);
    EXPECT_EQ(w.Record(28), expected);
    // Held still, the frame shown is on the screen.
    w.host.Manager().StopTimer(w.control, 2100);
    w.host.Paint();
    const int shown = w.Frame();
    ASSERT_GE(shown, 0);
    w.host.SaveScreenshot(L"sequence-label");
    EXPECT_TRUE(Near(w.host.Pixel(18, 18), FrameColor(shown)));

    // Each frame was read once and stays cached in the window's tables.
    const auto first = w.host.Manager().Resources().GetImage(FrameName(0));
    ASSERT_NE(first, nullptr);
    w.frames.clear();
    w.host.Manager().StartTimer(w.control, 2100, 30);
    w.Record(27);
    EXPECT_EQ(w.host.Manager().Resources().GetImage(FrameName(0)), first);
    for (int i = 0; i < 26; ++i) EXPECT_NE(w.host.Manager().Resources().GetImage(FrameName(i)), nullptr) << i;
}

TEST(SequenceLabel, RoundTripWithFourFrames)
{
    AnimationWindow<CSequenceLabelUI> w(L"sequencebkimage=\"" + FramePattern() +
                                        L"\" sequencecount=\"4\" sequencespan=\"10\" autostart=\"true\" "
                                        L"sequenceround=\"true\"");
    EXPECT_EQ(w.Record(8), (std::vector<int>{0, 1, 2, 3, 2, 1, 0, 1}));
}

TEST(SequenceLabel, WithoutLoopStopsOnTheLastFrame)
{
    AnimationWindow<CSequenceLabelUI> w(L"sequencebkimage=\"" + FramePattern() +
                                        L"\" sequencecount=\"26\" sequencespan=\"10\" autostart=\"true\" "
                                        L"sequenceloop=\"false\"");
    // 26 ticks show the frames, the 27th stops the timer and no tick follows.
    EXPECT_EQ(w.Record(40, 1500), Counting(0, 25));
    EXPECT_EQ(w.frames.size(), 27u);
    EXPECT_EQ(w.Frame(), 25);
    // The timer was stopped: starting it again restarts a stopped record.
    EXPECT_TRUE(w.host.Manager().StartTimer(w.control, 2100, 10));
    w.host.Manager().StopTimer(w.control, 2100);
}

// Only the exact text "false" keeps the animation from starting.
TEST(SequenceLabel, AutoStartValues)
{
    struct Case {
        const wchar_t* value;
        bool runs;
    };
    for (const Case c : {Case{L"False", true}, Case{L"true", true}, Case{L"false", false}}) {
        AnimationWindow<CSequenceLabelUI> w(L"sequencebkimage=\"" + FramePattern() +
                                            L"\" sequencecount=\"3\" sequencespan=\"10\" autostart=\"" + c.value +
                                            L"\"");
        w.host.PumpUntil([&] { return w.frames.size() >= 3; }, 500);
        EXPECT_EQ(w.frames.size() >= 3, c.runs) << c.value;
    }
}

TEST(SequenceLabel, StartRestartsFromTheFirstFrame)
{
    AnimationWindow<CSequenceLabelUI> w(L"sequencebkimage=\"" + FramePattern() +
                                        L"\" sequencecount=\"26\" sequencespan=\"10\" sequenceloop=\"false\"");
    EXPECT_EQ(w.Frame(), -1);
    w.control->Start();
    EXPECT_EQ(w.Record(3), (std::vector<int>{0, 1, 2}));
    w.host.Manager().StopTimer(w.control, 2100);
    w.frames.clear();
    w.control->Start();
    EXPECT_EQ(w.Record(2), (std::vector<int>{0, 1}));
}

TEST(SequenceLabel, WithoutPatternTheBackgroundStays)
{
    const std::wstring still = ControlImage(L"normal.png");
    AnimationWindow<CSequenceLabelUI> w(L"bkimage=\"" + still + L"\" sequencecount=\"26\" sequencespan=\"10\" "
                                        L"autostart=\"true\"");
    w.host.PumpUntil([&] { return w.frames.size() >= 5; }, 2000);
    EXPECT_GE(w.frames.size(), 5u);
    EXPECT_EQ(w.control->GetBkImage(), still);
    EXPECT_TRUE(Near(w.host.Pixel(18, 18), kNormalColor));
}

// The button plays back and forth by default and keeps its state images
// over the frames.
TEST(SequenceButton, PlaysBackAndForthUnderItsStateImages)
{
    AnimationWindow<CSequenceButtonUI> w(L"sequencebkimage=\"" + FramePattern() +
                                         L"\" sequencecount=\"3\" sequencespan=\"10\" autostart=\"true\" " +
                                         ImageAttribute(L"hotimage", L"hot.png"));
    EXPECT_STREQ(w.control->ClassName(), L"SequenceButton");
    EXPECT_EQ(w.control->CastTo(L"Button"), w.control);
    EXPECT_EQ(w.control->GetSpan(), 10);
    EXPECT_EQ(w.Record(6), (std::vector<int>{0, 1, 2, 1, 0, 1}));
    w.host.MouseMove(18, 18);
    EXPECT_TRUE(Near(w.host.Pixel(18, 18), kHotColor));
    w.host.MouseMove(35, 35);
    w.host.Manager().StopTimer(w.control, 2100);
    const COLORREF shown = w.host.Pixel(18, 18);
    EXPECT_TRUE(Near(shown, FrameColor(w.Frame())));
}

} // namespace
