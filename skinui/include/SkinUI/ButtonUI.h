/*
 * Declares CButtonUI, a CLabelUI with a word of state bits, an image and colour for each state,
 * and fields for a fade between images advanced by StartFade and StepFade. Skin attributes reach
 * it through SetAttribute, while HandleEvent and SetEnabled are the overrides that take input and
 * the enabled flag.
 */
#pragma once

#include "SkinUI/ImageDrawSpec.h"
#include "SkinUI/LabelUI.h"

#include <windows.h>

#include <string>
#include <vector>

namespace SkinUI {

// A clickable label: images and colours for its normal, hot, pushed,
// focused and disabled states; "click" when released inside after a press.
class CButtonUI : public CLabelUI {
public:
    // State bits.
    static constexpr UINT kFocused = 0x01;
    // Each constant is a separate bit and may be ORed with the others into state_.
    static constexpr UINT kSelected = 0x02;
    static constexpr UINT kDisabled = 0x04;
    static constexpr UINT kHot = 0x08;
    static constexpr UINT kPushed = 0x10;
    static constexpr UINT kCaptured = 0x40;
    // A timer identifier, not a state bit, even though it is listed with them.
    static constexpr UINT kFadeTimerId = 11;

    CButtonUI();

    const wchar_t* ClassName() const override;
    void* CastTo(const wchar_t* name) override;
    UINT GetControlFlags() const override;
    // Sends "click".
    bool CanActivate() override;
    void SetEnabled(bool enabled) override;
    void HandleEvent(ControlEvent& event) override;
    void SetAttribute(const wchar_t* name, const wchar_t* value) override;
    SIZE Measure(SIZE available) override;
    void ListImages(std::vector<ImageDrawSpec*>& shown) override;
    void PaintStateImages(HDC dc) override;
    void PaintTextContent(HDC dc) override;

    // The raw bits; test one with a mask such as GetState() & kHot.
    UINT GetState() const { return state_; }
    void SetFiveStatusImage(const std::wstring& value);
    void SetFadeDelta(BYTE delta) { fadeDelta_ = delta; }
    BYTE GetFadeDelta() const { return fadeDelta_; }

protected:
    LONG AccessibleRole() const override;

    // Starts with no bits set: not focused, hot, pushed or disabled.
    UINT state_ = 0;
    ImageDrawSpec normalImage_;
    ImageDrawSpec hotImage_;
    // Drawn over the hot state, apart from hotImage_.
    ImageDrawSpec hotForeImage_;
    ImageDrawSpec pushedImage_;
    ImageDrawSpec focusedImage_;
    ImageDrawSpec disabledImage_;
    ImageDrawSpec foreImage_;
    DWORD hotBkColor_ = 0;
    DWORD pushedBkColor_ = 0;
    DWORD disabledBkColor_ = 0;
    DWORD hotTextColor_ = 0;
    DWORD pushedTextColor_ = 0;
    DWORD focusedTextColor_ = 0;

private:
    bool Contains(POINT point) const;
    void StartFade();
    void StepFade();

    // Counts in bytes, 0 to 255, so fadeDelta_ is the step per fade tick.
    BYTE fadeAlpha_ = 255;   // share of the hot image while fading
    BYTE fadeDelta_ = 0;
    bool fading_ = false;
};

} // namespace SkinUI
