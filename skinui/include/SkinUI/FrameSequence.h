#pragma once

#include <windows.h>

#include <string>

namespace SkinUI {

class CControlUI;

// The state of a frame animation: which frame of a numbered image series
// comes next, forwards or back and forth, once or looping.
class FrameSequence {
public:
    static constexpr unsigned kTimerId = 2100;

    // What one timer tick asks of the control.
    struct Step {
        bool stop = false;   // stop the timer; the frame shown stays
        int frame = -1;      // the frame to show, when not stopping
    };

    FrameSequence(int span, bool roundTrip) : span(span), roundTrip(roundTrip) {}

    // Takes one of the sequence attributes (compared ignoring letter case,
    // except "sequencebkimage"); false for any other name.
    bool SetAttribute(const wchar_t* name, const wchar_t* value);

    // Advances by one tick; with no pattern nothing happens.
    Step Tick();

    // The image name of a frame: the pattern formatted with the number. Empty
    // when the pattern is not a format of exactly one integer conversion or
    // the name does not fit 259 units.
    std::wstring FrameName(int frame) const;

    // Starts the control's timer 2100 with the span.
    void StartTimer(CControlUI& control) const;
    // One event of timer id: shows the next frame as the control's
    // background image, or stops the timer. false for other timers.
    bool OnTimer(CControlUI& control, UINT_PTR id);

    std::wstring pattern;
    bool autoStart = false;
    bool loop = true;
    bool forward = true;
    int index = 0;   // the next frame to show
    int count = 0;
    int span;        // milliseconds per frame
    bool roundTrip;
};

} // namespace SkinUI
