/*
 * Adds button behaviour to the label: the bits in state_ (hot, pushed, captured, focused,
 * disabled) follow mouse, keyboard and enabled changes, and a release inside after a press, or
 * Space or Enter, sends a "click" notification through CanActivate. Entering or leaving the button
 * starts a fade timer that steps fadeAlpha_ towards fully hot or fully normal, and painting blends
 * the hot image by that alpha. Painting chooses one background colour and state image by priority:
 * disabled, then pushed, then hot or fading, then focused, then normal. Text colour follows the
 * same state bits.
 */
#include "SkinUI/ButtonUI.h"

#include "SkinUI/AttributeValues.h"
#include "SkinUI/Drawing.h"
#include "SkinUI/UIManager.h"

#include <oleacc.h>

#include <algorithm>
#include <cwchar>

namespace SkinUI {

namespace {

// Milliseconds between fade steps.
constexpr UINT kFadeInterval = 30;

} // namespace

CButtonUI::CButtonUI()
{
    // Buttons draw one line of text, centred both ways, unless the attributes change the style.
    textStyle_ = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
}

const wchar_t* CButtonUI::ClassName() const
{
    return L"Button";
}

void* CButtonUI::CastTo(const wchar_t* name)
{
    if (std::wcscmp(name, L"Button") == 0) return this;
    // Other names are passed down the label's chain.
    return CLabelUI::CastTo(name);
}

UINT CButtonUI::GetControlFlags() const
{
    UINT flags = 0;
    if (IsKeyboardEnabled()) flags |= ControlFlagTabStop;
    // Only an enabled button asks for EventSetCursor, which shows the hand cursor.
    if (IsEnabled()) flags |= ControlFlagSetCursor;
    return flags;
}

bool CButtonUI::CanActivate()
{
    // The click is sent only when the label's own check allows activation.
    if (!CLabelUI::CanActivate()) return false;
    Notify(L"click");
    return true;
}

LONG CButtonUI::AccessibleRole() const
{
    return ROLE_SYSTEM_PUSHBUTTON;
}

void CButtonUI::SetEnabled(bool enabled)
{
    CLabelUI::SetEnabled(enabled);
    // A button disabled under the pointer must not come back hot or pushed.
    if (!enabled) state_ &= ~(kHot | kPushed | kCaptured);
}

bool CButtonUI::Contains(POINT point) const
{
    const RECT item = GetRect();
    return ::PtInRect(&item, point) != FALSE;
}

void CButtonUI::HandleEvent(ControlEvent& event)
{
    // Mouse events that PassMouseToParent takes are not handled here.
    if (PassMouseToParent(event)) return;
    CUIManager* manager = GetManager();
    switch (event.type) {
    case EventKeyDown:
        if ((event.key == VK_SPACE || event.key == VK_RETURN) && IsEnabled() && IsKeyboardEnabled()) {
            CanActivate();
            return;
        }
        break;
    case EventButtonDown:
    case EventDoubleClick:
        if (Contains(event.mouse) && IsEnabled()) {
            // Captured marks that the press started on this button; later moves and the release
            // are handled only while it is set.
            state_ |= kPushed | kCaptured;
            Invalidate();
        }
        return;
    case EventMouseMove:
        if ((state_ & kCaptured) != 0) {
            // While captured, pushed follows the pointer, so dragging out shows the button raised
            // and dragging back shows it pushed again.
            const UINT pushed = Contains(event.mouse) ? kPushed : 0;
            if ((state_ & kPushed) != pushed) {
                state_ = (state_ & ~kPushed) | pushed;
                Invalidate();
            }
        }
        return;
    case EventButtonUp:
        if ((state_ & kCaptured) != 0) {
            state_ &= ~(kPushed | kCaptured);
            Invalidate();
            // Releasing outside the button, or after it was disabled, cancels the click.
            if (Contains(event.mouse) && IsEnabled()) CanActivate();
        }
        return;
    case EventContextMenu:
        // With the menu enabled, the event stops here even on a disabled button, which then sends
        // nothing.
        if (IsMenuEnabled()) {
            if (IsEnabled()) Notify(L"menu", event.wParam, event.lParam);
            return;
        }
        break;
    case EventMouseEnter:
        if (Contains(event.mouse) && IsEnabled()) {
            state_ |= kHot;
            Invalidate();
            StartFade();
            Notify(L"mouseenter");
        }
        return;
    case EventMouseLeave:
        if (!Contains(event.mouse)) {
            state_ &= ~kHot;
            Invalidate();
            StartFade();
            Notify(L"mouseleave");
        } else if (manager != nullptr) {
            // Still inside, over a child window: the leave comes later.
            manager->AddMouseLeaveNeeded(this);
        }
        return;
    case EventSetCursor:
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
        return;
    case EventTimer:
        // Other timers are passed on to the label.
        if (event.wParam == kFadeTimerId) {
            StepFade();
            return;
        }
        break;
    default:
        break;
    }
    CLabelUI::HandleEvent(event);
}

void CButtonUI::StartFade()
{
    CUIManager* manager = GetManager();
    // A fade delta of 0 turns fading off; the hot state then changes at once.
    if (fadeDelta_ == 0 || manager == nullptr) return;
    // A new fade starts at 0 when turning hot and at 255 when leaving; a fade reversed midway
    // continues from the current alpha.
    if (!fading_) fadeAlpha_ = (state_ & kHot) != 0 ? 0 : 255;
    fading_ = true;
    manager->StartTimer(this, kFadeTimerId, kFadeInterval);
}

void CButtonUI::StepFade()
{
    const bool hot = (state_ & kHot) != 0;
    // Example: with delta 40 turning hot from 0, the steps are 40, 80, 120, 160, 200, 240 and then
    // 255 by the clamp, where the timer stops: seven steps of 30 ms.
    const int next = hot ? std::min(255, fadeAlpha_ + fadeDelta_) : std::max(0, fadeAlpha_ - fadeDelta_);
    fadeAlpha_ = static_cast<BYTE>(next);
    if (next == (hot ? 255 : 0)) {
        fading_ = false;
        if (CUIManager* manager = GetManager()) manager->StopTimer(this, kFadeTimerId);
    }
    Invalidate();
}

void CButtonUI::SetFiveStatusImage(const std::wstring& value)
{
    CUIManager* manager = GetManager();
    if (manager == nullptr) return;
    ImageDrawSpec whole;
    whole.SetAttribute(value);
    whole.Load(manager->Resources());
    if (!whole.image) return;
    const int width = whole.image->width;
    const int height = whole.image->height;
    // The image is cut into five equal columns: normal, pushed, hot, focused and disabled. A 500
    // by 30 image gives 100-pixel parts, and pushed takes {100, 0, 200, 30}; any remainder columns
    // when the width is not a multiple of 5 are never drawn.
    const int part = width / 5;
    ImageDrawSpec* const states[] = {&normalImage_, &pushedImage_, &hotImage_, &focusedImage_, &disabledImage_};
    for (int i = 0; i < 5; ++i) {
        *states[i] = whole;
        states[i]->source = RECT{part * i, 0, part * (i + 1), height};
    }
    // A floating button with no fixed size takes the size of one part.
    if (IsFloat() && GetFixedWidth() == 0 && GetFixedHeight() == 0) {
        SetFixedWidth(part);
        SetFixedHeight(height);
    }
    Invalidate();
}

void CButtonUI::SetAttribute(const wchar_t* name, const wchar_t* value)
{
    const std::wstring_view key(name);
    if (key == L"normalimage") {
        SetImage(normalImage_, value);
    } else if (key == L"hotimage") {
        SetImage(hotImage_, value);
    } else if (key == L"pushedimage") {
        SetImage(pushedImage_, value);
    } else if (key == L"focusedimage") {
        SetImage(focusedImage_, value);
    } else if (key == L"disabledimage") {
        SetImage(disabledImage_, value);
    } else if (key == L"foreimage") {
        SetImage(foreImage_, value);
    } else if (key == L"hotforeimage") {
        SetImage(hotForeImage_, value);
    } else if (key == L"fivestatusimage") {
        SetFiveStatusImage(value);
    } else if (key == L"fadedelta") {
        // Out-of-range numbers are clamped: "300" gives 255 and "-5" gives 0.
        SetFadeDelta(static_cast<BYTE>(std::clamp<long>(std::wcstol(value, nullptr, 10), 0, 255)));
    } else if (key == L"hotbkcolor") {
        hotBkColor_ = ParseColor(value);
    } else if (key == L"pushedbkcolor") {
        pushedBkColor_ = ParseColor(value);
    } else if (key == L"disabledbkcolor") {
        disabledBkColor_ = ParseColor(value);
    } else if (key == L"hottextcolor") {
        hotTextColor_ = ParseColor(value);
    } else if (key == L"pushedtextcolor") {
        pushedTextColor_ = ParseColor(value);
    } else if (key == L"focusedtextcolor") {
        focusedTextColor_ = ParseColor(value);
    } else {
        CLabelUI::SetAttribute(name, value);
    }
}

SIZE CButtonUI::Measure(SIZE available)
{
    return MeasureOneLine(available);
}

void CButtonUI::ListImages(std::vector<ImageDrawSpec*>& shown)
{
    CLabelUI::ListImages(shown);
    // The disabled image is added only while disabled and the focused image only while focused;
    // normal and fore are added in every state. The hot, pushed and hot fore images are not added
    // here.
    if (!IsEnabled()) shown.push_back(&disabledImage_);
    if (IsFocused()) shown.push_back(&focusedImage_);
    shown.push_back(&normalImage_);
    shown.push_back(&foreImage_);
}

void CButtonUI::PaintStateImages(HDC dc)
{
    // The focused and disabled bits are taken from the live control before each paint, since
    // nothing else keeps them current.
    state_ = IsFocused() ? state_ | kFocused : state_ & ~kFocused;
    state_ = IsEnabled() ? state_ & ~kDisabled : state_ | kDisabled;

    bool hotForeDrawn = false;
    if ((state_ & kDisabled) != 0) {
        FillStateColor(dc, disabledBkColor_);
        if (!DrawStateImage(dc, disabledImage_)) DrawStateImage(dc, normalImage_);
    } else if ((state_ & kPushed) != 0) {
        FillStateColor(dc, pushedBkColor_);
        if (!DrawStateImage(dc, pushedImage_)) DrawStateImage(dc, normalImage_);
    } else if ((state_ & kHot) != 0 || fading_) {
        FillStateColor(dc, hotBkColor_);
        if (fading_ && HasImage(hotImage_)) {
            // The hot image comes in (or goes) over the normal one.
            DrawStateImage(dc, normalImage_);
            const BYTE fade = hotImage_.fade;
            // Scales the hot image's own fade by the fade progress, for example 200 at alpha 128
            // gives 200 * 128 / 255 = 100; it is restored afterwards so the configured fade is
            // kept.
            hotImage_.fade = static_cast<BYTE>(fade * fadeAlpha_ / 255);
            DrawStateImage(dc, hotImage_);
            hotImage_.fade = fade;
        } else if (!DrawStateImage(dc, hotImage_)) {
            DrawStateImage(dc, normalImage_);
        }
        // The hot fore image, when it draws, takes the place of the fore image.
        if ((state_ & kHot) != 0) hotForeDrawn = DrawStateImage(dc, hotForeImage_);
    } else if ((state_ & kFocused) == 0 || !DrawStateImage(dc, focusedImage_)) {
        DrawStateImage(dc, normalImage_);
    }
    if (!hotForeDrawn) DrawStateImage(dc, foreImage_);
}

void CButtonUI::PaintTextContent(HDC dc)
{
    if (GetText().empty()) return;
    DWORD color = IsEnabled() ? EnabledTextColor() : DisabledTextColor();
    // A colour of 0 in any of these leaves the default colour; pushed wins over hot, and hot over
    // focused.
    if ((state_ & kPushed) != 0 && pushedTextColor_ != 0) {
        color = pushedTextColor_;
    } else if ((state_ & kHot) != 0 && hotTextColor_ != 0) {
        color = hotTextColor_;
    } else if ((state_ & kFocused) != 0 && focusedTextColor_ != 0) {
        color = focusedTextColor_;
    }
    DrawTextContent(dc, TextRect(), GetText(), color, textStyle_);
}

} // namespace SkinUI
