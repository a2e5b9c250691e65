#pragma once

#include "SkinUI/LabelUI.h"
#include "SkinUI/SequenceControl.h"

namespace SkinUI {

// A label that plays a frame animation: on every tick of control timer
// 2100 its background image becomes the next numbered image of a series,
// 30 ms a frame and wrapping round unless told otherwise.
class CSequenceLabelUI : public CSequenceControl<CLabelUI> {
public:
    CSequenceLabelUI();
    ~CSequenceLabelUI() override;

    const wchar_t* ClassName() const override;
    void* CastTo(const wchar_t* name) override;

    // From the first frame.
    void Start();
};

} // namespace SkinUI
