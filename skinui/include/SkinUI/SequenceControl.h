#pragma once

#include "SkinUI/ControlEvent.h"
#include "SkinUI/FrameSequence.h"

#include <windows.h>

#include <string>

namespace SkinUI {

// What both frame-sequence controls add to their base control: the
// sequence attributes, the start on initialisation and the frame change on
// every tick of timer 2100.
template <typename Base>
class CSequenceControl : public Base {
public:
    void HandleEvent(ControlEvent& event) override
    {
        Base::HandleEvent(event);
        if (event.type == EventTimer) sequence_.OnTimer(*this, event.wParam);
    }

    void SetAttribute(const wchar_t* name, const wchar_t* value) override
    {
        if (!sequence_.SetAttribute(name, value)) Base::SetAttribute(name, value);
    }

    void DoInit() override
    {
        Base::DoInit();
        if (sequence_.autoStart) sequence_.StartTimer(*this);
    }

    virtual void SetPattern(const std::wstring& pattern) { sequence_.pattern = pattern; }
    virtual const std::wstring& GetPattern() const { return sequence_.pattern; }
    virtual void SetCount(int count) { sequence_.count = count; }
    virtual int GetCount() const { return sequence_.count; }
    virtual void SetSpan(int span) { sequence_.span = span; }
    virtual int GetSpan() const { return sequence_.span; }

protected:
    CSequenceControl(int span, bool roundTrip) : sequence_(span, roundTrip) {}

    FrameSequence sequence_;
};

} // namespace SkinUI
