/*
 * A label that paints a fore image filling the control in proportion to its value between min and
 * max, from the left when horizontal and from the bottom otherwise. The setters only store and
 * invalidate; the range is repaired and the value clamped when the fill rectangle is computed
 * during painting. Value changes are reported to accessibility clients, and an announcement within
 * kAnnounceInterval of the last one is deferred to a manager timer.
 */
#include "SkinUI/ProgressUI.h"

#include "SkinUI/AttributeValues.h"
#include "SkinUI/UIManager.h"
#include "Utils/Text.h"

#include <oleacc.h>

#include <algorithm>
#include <climits>
#include <cwchar>

namespace SkinUI {

// Defaults to one centred line of text and a fixed height of 12.
CProgressUI::CProgressUI()
{
    textStyle_ = DT_SINGLELINE | DT_CENTER;
    SetFixedHeight(12);
}

const wchar_t* CProgressUI::ClassName() const
{
    return L"Progress";
}

void* CProgressUI::CastTo(const wchar_t* name)
{
    if (std::wcscmp(name, L"Progress") == 0) return this;
    return CLabelUI::CastTo(name);
}

void CProgressUI::SetHorizontal(bool horizontal)
{
    if (horizontal_ == horizontal) return;
    horizontal_ = horizontal;
    Invalidate();
}

void CProgressUI::SetMinValue(int value)
{
    // Not checked against max here; ForeDestination repairs a range where min is not below max.
    min_ = value;
    Invalidate();
}

void CProgressUI::SetMaxValue(int value)
{
    max_ = value;
    Invalidate();
}

void CProgressUI::SetValue(int value)
{
    value_ = value;
    Invalidate();
    AnnounceValue();
}

void CProgressUI::AnnounceValue()
{
    CUIManager* manager = GetManager();
    if (manager == nullptr || announcePending_) return;
    // DWORD subtraction stays correct when the tick count wraps around.
    const DWORD since = ::GetTickCount() - announcedAt_;
    // Example: 30 ms after the last announcement, the timer is set for kAnnounceInterval - 30 ms;
    // further SetValue calls before it fires return early on announcePending_.
    if (since < kAnnounceInterval) {
        announcePending_ = manager->StartTimer(this, kAnnounceTimerId, kAnnounceInterval - since);
        // If no timer can be started, the change is announced at once rather than dropped.
        if (announcePending_) return;
    }
    announcedAt_ = ::GetTickCount();
    NotifyAccessible(EVENT_OBJECT_VALUECHANGE);
}

void CProgressUI::HandleEvent(ControlEvent& event)
{
    // Other timers and all other events go to the label.
    if (event.type != EventTimer || event.wParam != kAnnounceTimerId) {
        CLabelUI::HandleEvent(event);
        return;
    }
    // Stopping the timer here makes each deferred announcement fire once.
    if (CUIManager* manager = GetManager()) manager->StopTimer(this, kAnnounceTimerId);
    announcePending_ = false;
    announcedAt_ = ::GetTickCount();
    NotifyAccessible(EVENT_OBJECT_VALUECHANGE);
}

LONG CProgressUI::AccessibleRole() const
{
    return ROLE_SYSTEM_PROGRESSBAR;
}

std::wstring CProgressUI::GetAccessibleValue() const
{
    // A range of at least 1 avoids division by zero when max is not above min, and 64-bit math
    // keeps max - min from overflowing. Example: min 0, max 200, value 50 gives "25%"; a value
    // above max reports "100%".
    const long long range = std::max(1LL, static_cast<long long>(max_) - min_);
    const long long reached = std::clamp(static_cast<long long>(value_), static_cast<long long>(min_),
                                         static_cast<long long>(min_) + range) - min_;
    return Utils::DecimalText(reached * 100 / range) + L"%";
}

void CProgressUI::SetAttribute(const wchar_t* name, const wchar_t* value)
{
    const std::wstring_view key(name);
    if (key == L"foreimage") {
        if (foreImage_.SetAttribute(value)) Invalidate();
    } else if (key == L"hor") {
        SetHorizontal(ParseBool(value));
    } else if (key == L"min") {
        SetMinValue(static_cast<int>(std::wcstol(value, nullptr, 10)));
    } else if (key == L"max") {
        SetMaxValue(static_cast<int>(std::wcstol(value, nullptr, 10)));
    } else if (key == L"value") {
        SetValue(static_cast<int>(std::wcstol(value, nullptr, 10)));
    } else {
        CLabelUI::SetAttribute(name, value);
    }
}

RECT CProgressUI::ForeDestination(int width, int height)
{
    // Forces max above min, storing both: min 10 with max 5 becomes max 11, and min INT_MAX
    // becomes INT_MAX - 1 with max INT_MAX, since min + 1 would overflow.
    if (min_ >= max_) max_ = min_ == INT_MAX ? (min_ = INT_MAX - 1) + 1 : min_ + 1;
    value_ = std::clamp(value_, min_, max_);
    // 64-bit products: a wide range times the control size overflows 32 bits.
    const long long range = static_cast<long long>(max_) - min_;
    if (horizontal_) {
        // Example: width 200, min 0, max 100, value 25 gives a fill 50 wide from the left.
        return RECT{0, 0, static_cast<LONG>(width * (static_cast<long long>(value_) - min_) / range), height};
    }
    // The fill grows from the bottom: at value max its top is 0, at value min its top is height.
    return RECT{0, static_cast<LONG>((static_cast<long long>(max_) - value_) * height / range), width, height};
}

void CProgressUI::ListImages(std::vector<ImageDrawSpec*>& shown)
{
    CLabelUI::ListImages(shown);
    shown.push_back(&foreImage_);
}

void CProgressUI::PaintStateImages(HDC dc)
{
    CUIManager* manager = GetManager();
    // Only the fore image is painted here; the label's own state painting is not called, and
    // nothing is drawn without a manager.
    if (manager == nullptr) return;
    if (!foreImage_.IsCurrent(manager->Resources())) foreImage_.Load(manager->Resources());
    const RECT item = GetRect();
    foreImage_.dest = ForeDestination(item.right - item.left, item.bottom - item.top);
    DrawImage(dc, foreImage_);
}

} // namespace SkinUI
