#pragma once

#include "SkinUI/ImageDrawSpec.h"
#include "SkinUI/LabelUI.h"

#include <string>
#include <vector>

namespace SkinUI {

// A bar: the fore image is stretched over the share of the control that
// the value takes of the range, horizontally or vertically.
class CProgressUI : public CLabelUI {
public:
    CProgressUI();

    const wchar_t* ClassName() const override;
    void* CastTo(const wchar_t* name) override;
    void SetAttribute(const wchar_t* name, const wchar_t* value) override;
    void ListImages(std::vector<ImageDrawSpec*>& shown) override;
    void PaintStateImages(HDC dc) override;
    void HandleEvent(ControlEvent& event) override;
    // The share of the range reached, as "35%".
    std::wstring GetAccessibleValue() const override;

    bool IsHorizontal() const { return horizontal_; }
    void SetHorizontal(bool horizontal);
    int GetMinValue() const { return min_; }
    void SetMinValue(int value);
    int GetMaxValue() const { return max_; }
    void SetMaxValue(int value);
    int GetValue() const { return value_; }
    // Assistive technology hears of the new value at most a few times a second.
    void SetValue(int value);

    // Where the fore image goes, relative to the control's top-left, for a
    // control of that size; repairs the range and value first.
    RECT ForeDestination(int width, int height);

protected:
    LONG AccessibleRole() const override;

private:
    static constexpr UINT kAnnounceTimerId = 12;
    static constexpr DWORD kAnnounceInterval = 250;

    void AnnounceValue();

    bool horizontal_ = true;
    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
    ImageDrawSpec foreImage_;
    DWORD announcedAt_ = 0;
    // A change came too soon after the last one: the timer tells of it.
    bool announcePending_ = false;
};

} // namespace SkinUI
