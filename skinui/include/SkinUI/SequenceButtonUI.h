#pragma once

#include "SkinUI/ButtonUI.h"
#include "SkinUI/SequenceControl.h"

#include <windows.h>

namespace SkinUI {

// A button whose background plays a frame animation (60 ms a frame, back
// and forth unless told otherwise) under its state images; its text can
// shift while it is pushed.
class CSequenceButtonUI : public CSequenceControl<CButtonUI> {
public:
    CSequenceButtonUI();

    const wchar_t* ClassName() const override;
    void* CastTo(const wchar_t* name) override;
    void PaintTextContent(HDC dc) override;

    // Added to the text rectangle's left and top, taken from its right and
    // bottom, while the button is pushed.
    virtual RECT GetTextOffset() const { return textOffset_; }
    virtual void SetTextOffset(const RECT& offset);

private:
    RECT textOffset_{};
};

} // namespace SkinUI
