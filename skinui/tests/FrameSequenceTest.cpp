/*
 * Tests FrameSequence without any window: Record ticks a sequence and collects the frame indices,
 * and Label builds one from name and value pairs. The cases cover wrapping, round trips, stopping
 * without loop, series of zero or one frame and a missing pattern. They also cover the name and
 * value rules for attributes and naming frames from printf-style patterns.
 */
#include "SkinUI/FrameSequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using SkinUI::FrameSequence;

// The frames shown over ticks; -1 marks the tick that stops the timer, after
// which recording ends.
std::vector<int> Record(FrameSequence& sequence, int ticks)
{
    std::vector<int> frames;
    for (int i = 0; i < ticks; ++i) {
        const FrameSequence::Step step = sequence.Tick();
        // A stop tick carries no frame, so -1 is recorded and the list may be shorter than ticks.
        if (step.stop) {
            frames.push_back(-1);
            break;
        }
        frames.push_back(step.frame);
    }
    return frames;
}

FrameSequence Label(const std::vector<std::pair<std::wstring, std::wstring>>& attributes)
{
    // Span 30 without round trip; EXPECT_TRUE flags any attribute the sequence refuses.
    FrameSequence sequence(30, false);
    for (const auto& [name, value] : attributes) EXPECT_TRUE(sequence.SetAttribute(name.c_str(), value.c_str()));
    return sequence;
}

TEST(FrameSequence, TwentySixFramesWrapWithoutRoundTrip)
{
    FrameSequence sequence = Label({{L"sequencebkimage", L"res\\a\\%.3d.png"},
                                    {L"sequencecount", L"26"},
                                    {L"sequencespan", L"30"},
                                    {L"autostart", L"true"},
                                    {L"sequenceround", L"false"}});
    std::vector<int> expected;
    for (int i = 0; i < 26; ++i) expected.push_back(i);
    expected.push_back(0);
    expected.push_back(1);
    // 26 frames 0..25, then ticks 27 and 28 wrap to 0 and 1.
    EXPECT_EQ(Record(sequence, 28), expected);
    EXPECT_EQ(sequence.span, 30);
    EXPECT_TRUE(sequence.autoStart);
}

TEST(FrameSequence, RoundTripOfFourFrames)
{
    FrameSequence sequence = Label({{L"sequencebkimage", L"%d.png"}, {L"sequencecount", L"4"}, {L"sequenceround", L"true"}});
    // Going 0..3 and back down to 1 makes a period of 6; the end frames are not repeated.
    EXPECT_EQ(Record(sequence, 12), (std::vector<int>{0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1}));
}

TEST(FrameSequence, WithoutLoopStopsOnTheLastFrame)
{
    FrameSequence sequence = Label({{L"sequencebkimage", L"%d.png"}, {L"sequencecount", L"26"}, {L"sequenceloop", L"false"}});
    const std::vector<int> frames = Record(sequence, 40);
    // 26 frames plus the stop tick, although 40 ticks were allowed.
    ASSERT_EQ(frames.size(), 27u);
    EXPECT_EQ(frames[25], 25);
    EXPECT_EQ(frames[26], -1);
}

TEST(FrameSequence, RoundTripWithoutLoopStopsAfterOneOnTheWayBack)
{
    // The second argument turns round trip on; the attribute names below use other letter cases
    // and still apply.
    FrameSequence sequence(60, true);
    sequence.SetAttribute(L"sequencebkimage", L"%d.png");
    sequence.SetAttribute(L"SEQUENCECOUNT", L"4");
    sequence.SetAttribute(L"SequenceLoop", L"false");
    // Without loop, the way back stops after 1 instead of returning to 0.
    EXPECT_EQ(Record(sequence, 10), (std::vector<int>{0, 1, 2, 3, 2, 1, -1}));
}

// A series of one or no frames shows frame 0 on every tick, also when it
// is played back and forth.
TEST(FrameSequence, ShortSeriesStayOnFrameZero)
{
    for (const bool roundTrip : {false, true}) {
        for (const int count : {0, 1}) {
            FrameSequence sequence(30, roundTrip);
            sequence.pattern = L"%d.png";
            sequence.count = count;
            EXPECT_EQ(Record(sequence, 5), (std::vector<int>{0, 0, 0, 0, 0})) << roundTrip << " " << count;
        }
    }
}

TEST(FrameSequence, WithoutPatternNothingHappens)
{
    FrameSequence sequence(30, false);
    sequence.count = 4;
    const FrameSequence::Step step = sequence.Tick();
    // With no pattern, Tick neither stops nor advances: frame -1, index still 0.
    EXPECT_FALSE(step.stop);
    EXPECT_EQ(step.frame, -1);
    EXPECT_EQ(sequence.index, 0);
}

// Only the exact text "false" switches a flag off; the pattern's name is
// the one attribute whose letter case counts.
TEST(FrameSequence, AttributeValuesAndNames)
{
    FrameSequence sequence(30, false);
    sequence.SetAttribute(L"autostart", L"False");
    sequence.SetAttribute(L"sequenceround", L"FALSE");
    sequence.SetAttribute(L"sequenceloop", L"no");
    EXPECT_TRUE(sequence.autoStart);
    EXPECT_TRUE(sequence.roundTrip);
    EXPECT_TRUE(sequence.loop);
    sequence.SetAttribute(L"AutoStart", L"false");
    EXPECT_FALSE(sequence.autoStart);
    // The pattern's name in another letter case is refused and leaves pattern empty.
    EXPECT_FALSE(sequence.SetAttribute(L"SequenceBkImage", L"x%d.png"));
    EXPECT_TRUE(sequence.pattern.empty());
    // Unknown names return false.
    EXPECT_FALSE(sequence.SetAttribute(L"bkimage", L"x.png"));
}

TEST(FrameSequence, FrameNames)
{
    struct Case {
        const wchar_t* pattern;
        int frame;
        const wchar_t* name;
    };
    // '%.3d' pads to three digits, '%%' gives a literal percent and '%x' gives lower-case hex.
    const Case cases[] = {
        {L"res\\mainWnd\\installBtnAnimate\\%.3d.png", 7, L"res\\mainWnd\\installBtnAnimate\\007.png"},
        {L"f%03d.png", 25, L"f025.png"},
        {L"100%% %x.png", 255, L"100% ff.png"},
        // Patterns that would read arguments that are not there give no name.
        {L"%s.png", 1, L""},
        {L"%d-%d.png", 1, L""},
        {L"%n.png", 1, L""},
        {L"frame.png", 1, L""},
        {L"%.300d", 1, L""},
    };
    for (const Case& c : cases) {
        FrameSequence sequence(30, false);
        sequence.pattern = c.pattern;
        // The pattern's length is streamed so that a failing case can be told apart.
        EXPECT_EQ(sequence.FrameName(c.frame), c.name) << std::wstring(c.pattern).size();
    }
}

} // namespace
