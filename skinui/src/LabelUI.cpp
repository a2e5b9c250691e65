/*
 * Implements a text label control. Attributes set text style bits, colours, font and padding.
 * Measure sizes the control from its text and caches the result until the text, style, font or
 * padding changes, or, for multi-line text, until the available size changes. Painting draws
 * through the effects, markup or plain text path. SetTextWithin fits text into the current text
 * area plus an allowed extra height, cutting it at the longest beginning that fits with an
 * ellipsis. Helpers here also draw state images and fill state colours.
 */
#include "SkinUI/LabelUI.h"

#include "SkinUI/AttributeValues.h"
#include "SkinUI/Drawing.h"
#include "SkinUI/MarkupText.h"
#include "SkinUI/TextDrawing.h"
#include "SkinUI/UIManager.h"

#include <oleacc.h>

#include <cwchar>
#include <cwctype>
#include <string_view>

namespace SkinUI {

CLabelUI::CLabelUI() = default;

const wchar_t* CLabelUI::ClassName() const
{
    return L"Label";
}

void* CLabelUI::CastTo(const wchar_t* name)
{
    if (std::wcscmp(name, L"Label") == 0) return this;
    return CControlUI::CastTo(name);
}

void CLabelUI::SetText(const std::wstring& text)
{
    // Unchanged text keeps the cached measurement.
    if (text == GetText()) return;
    measureNeeded_ = true;
    CControlUI::SetText(text);
}

// Returns how many pixels taller than the text area the shown text needs, or 0 when it fits. extra
// is the growth the caller accepts.
int CLabelUI::SetTextWithin(const std::wstring& text, int extra)
{
    CUIManager* manager = GetManager();
    if (manager == nullptr) {
        SetText(text);
        return 0;
    }
    const RECT area = TextRect();
    // The width is fixed to the text area and the height left nearly unbounded, so only wrapping
    // decides the height.
    const RECT room = {0, 0, area.right - area.left, 0x7FFF};
    const HDC dc = manager->GetPaintDC();
    // Alignment and single-line are dropped so that the text wraps and is measured from the left.
    const UINT style = textStyle_ & ~(DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM | DT_SINGLELINE);
    const int height = area.bottom - area.top;
    auto needed = [&](const std::wstring& lines) {
        return MeasurePlainText(dc, Font(), room, lines, style).cy - height;
    };
    int need = needed(text);
    if (need <= extra) {
        SetText(text);
        return need > 0 ? need : 0;
    }
    // The longest beginning that fits with the ellipsis: lines only grow
    // with the characters in them, so a binary search finds it.
    auto shortened = [&text](std::size_t length) {
        // A cut between a surrogate pair would leave half a character, so one more unit is
        // dropped.
        if (length > 0 && IS_HIGH_SURROGATE(text[length - 1])) --length;
        std::wstring part = text.substr(0, length);
        while (!part.empty() && std::iswspace(part.back())) part.pop_back();
        // Trailing spaces are trimmed so the ellipsis follows the last word.
        return part + L"\u2026";
    };
    std::size_t fits = 0;
    std::size_t tooLong = text.size();
    // fits is the longest length known to fit, starting at 0, and tooLong is the shortest known
    // not to. With 10 characters the search tries 5, then 2 or 7, until the two differ by one.
    while (tooLong - fits > 1) {
        const std::size_t middle = fits + (tooLong - fits) / 2;
        if (needed(shortened(middle)) <= extra)
            fits = middle;
        else
            tooLong = middle;
    }
    const std::wstring shown = shortened(fits);
    // When even the bare ellipsis needs more than extra, fits stays 0 and the returned overflow
    // exceeds extra.
    need = needed(shown);
    SetText(shown);
    return need > 0 ? need : 0;
}

void CLabelUI::SetTextStyle(UINT style)
{
    textStyle_ = style;
    measureNeeded_ = true;
    Invalidate();
}

void CLabelUI::SetTextColor(DWORD color)
{
    textColor_ = color;
    Invalidate();
}

void CLabelUI::SetDisabledTextColor(DWORD color)
{
    disabledTextColor_ = color;
    Invalidate();
}

void CLabelUI::SetFont(int id)
{
    font_ = id;
    measureNeeded_ = true;
    Invalidate();
}

void CLabelUI::SetTextPadding(const RECT& padding)
{
    textPadding_ = padding;
    measureNeeded_ = true;
    Invalidate();
}

void CLabelUI::SetShowHtml(bool show)
{
    if (showHtml_ == show) return;
    showHtml_ = show;
    Invalidate();
}

void CLabelUI::SetAttribute(const wchar_t* name, const wchar_t* value)
{
    const std::wstring_view key(name);
    const std::wstring_view text(value);
    if (key == L"align") {
        // Each word found is applied in this order and replaces the one
        // before: DrawText centres when both DT_CENTER and DT_RIGHT are set,
        // and "center right" is meant to end right-aligned.
        UINT style = textStyle_;
        // For example, "center right" ends with DT_RIGHT only.
        if (text.find(L"left") != text.npos) style &= ~(DT_CENTER | DT_RIGHT);
        if (text.find(L"center") != text.npos) style = (style & ~DT_RIGHT) | DT_CENTER;
        if (text.find(L"right") != text.npos) style = (style & ~DT_CENTER) | DT_RIGHT;
        SetTextStyle(style);
    } else if (key == L"valign") {
        UINT style = textStyle_;
        if (text.find(L"top") != text.npos) style &= ~(DT_VCENTER | DT_BOTTOM);
        if (text.find(L"vcenter") != text.npos) style = (style & ~DT_BOTTOM) | DT_VCENTER;
        if (text.find(L"bottom") != text.npos) style = (style & ~DT_VCENTER) | DT_BOTTOM;
        SetTextStyle(style);
    } else if (key == L"endellipsis") {
        SetTextStyle(ParseBool(value) ? textStyle_ | DT_END_ELLIPSIS : textStyle_ & ~DT_END_ELLIPSIS);
    } else if (key == L"font") {
        SetFont(static_cast<int>(std::wcstol(value, nullptr, 10)));
    } else if (key == L"textcolor") {
        SetTextColor(ParseColor(value));
    } else if (key == L"disabledtextcolor") {
        SetDisabledTextColor(ParseColor(value));
    } else if (key == L"textpadding") {
        // The unscaled text goes to RememberScaled, while the padding stored is scaled to window
        // pixels.
        RememberScaled(name, value);
        SetTextPadding(Scale().Apply(ParseRect(value)));
    } else if (key == L"multiline") {
        // Turning multi-line on drops DT_SINGLELINE and adds word breaks. Turning it off adds
        // DT_SINGLELINE and leaves DT_WORDBREAK as it was.
        SetTextStyle(ParseBool(value) ? (textStyle_ & ~DT_SINGLELINE) | DT_WORDBREAK : textStyle_ | DT_SINGLELINE);
    } else if (key == L"showhtml") {
        SetShowHtml(ParseBool(value));
    } else if (!effects_.SetAttribute(name, value)) {
        CControlUI::SetAttribute(name, value);
    }
}

bool CLabelUI::PassMouseToParent(ControlEvent& event)
{
    // Only a label that does not take the mouse passes mouse events, those strictly between
    // EventMouseBegin and EventMouseEnd, to its parent. It reports them handled even when it has
    // no parent.
    if (IsMouseEnabled() || event.type <= EventMouseBegin || event.type >= EventMouseEnd) return false;
    if (CControlUI* parent = GetParent()) parent->HandleEvent(event);
    return true;
}

HFONT CLabelUI::Font() const
{
    return GetManager()->Resources().GetFont(font_);
}

int CLabelUI::LineHeight() const
{
    // Line height is the font's tmHeight plus 8 pixels scaled to the window.
    return GetManager()->Resources().GetFontEntry(font_).Metrics().tmHeight + Scale().Apply(8);
}

SIZE CLabelUI::MeasureOneLine(SIZE available)
{
    // A fixed height or a missing manager defers to the base control's measuring.
    if (GetFixedHeight() > 0 || GetManager() == nullptr) return CControlUI::Measure(available);
    return SIZE{GetFixedWidth(), LineHeight()};
}

SIZE CLabelUI::Measure(SIZE available)
{
    const SIZE fixed = {GetFixedWidth(), GetFixedHeight()};
    if (fixed.cx > 0 && fixed.cy > 0) return fixed;
    CUIManager* manager = GetManager();
    if (manager == nullptr) return fixed;
    const bool singleLine = (textStyle_ & DT_SINGLELINE) != 0;
    // Single-line size does not depend on the available size, so only multi-line text is
    // remeasured when that size changes.
    if (!singleLine && (available.cx != lastAvailable_.cx || available.cy != lastAvailable_.cy)) measureNeeded_ = true;
    if (!measureNeeded_) return measured_;
    measureNeeded_ = false;
    lastAvailable_ = available;

    const HDC dc = manager->GetPaintDC();
    const int horizontalPadding = textPadding_.left + textPadding_.right;
    const int verticalPadding = textPadding_.top + textPadding_.bottom;
    // Measuring only wants the extent, so alignment that would move the text is dropped.
    const UINT style = textStyle_ & ~(DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM);
    // Fixed dimensions are kept, and only a zero one is measured.
    measured_ = fixed;
    if (singleLine) {
        if (measured_.cy == 0) {
            measured_.cy = LineHeight() + verticalPadding;
        }
        if (measured_.cx == 0) {
            // The wide room keeps the single line from wrapping or clipping while it is measured.
            const RECT room = {0, 0, 9999, measured_.cy};
            measured_.cx = MeasurePlainText(dc, Font(), room, GetText(), style).cx + horizontalPadding;
        }
    } else {
        // Multi-line text without a fixed width takes the whole available width and wraps within
        // it.
        if (measured_.cx == 0) measured_.cx = available.cx;
        // A height written in the skin is kept; only a free height follows the text.
        if (measured_.cy == 0) {
            const RECT room = {0, 0, measured_.cx - horizontalPadding, 9999};
            measured_.cy = MeasurePlainText(dc, Font(), room, GetText(), style).cy + verticalPadding;
        }
    }
    return measured_;
}

DWORD CLabelUI::EnabledTextColor() const
{
    // A colour of 0 means unset, so the resource tables' default text colour is used.
    return textColor_ != 0 ? textColor_ : GetManager()->Resources().Colors().defaultText;
}

DWORD CLabelUI::DisabledTextColor() const
{
    return disabledTextColor_ != 0 ? disabledTextColor_ : GetManager()->Resources().Colors().disabledText;
}

RECT CLabelUI::TextRect() const
{
    const RECT item = GetRect();
    return RECT{item.left + textPadding_.left, item.top + textPadding_.top, item.right - textPadding_.right,
                item.bottom - textPadding_.bottom};
}

void CLabelUI::DrawTextContent(HDC dc, const RECT& rect, const std::wstring& text, DWORD color, UINT style)
{
    if (effects_.enabled) {
        effects_.Draw(dc, Font(), rect, text, color, style);
    } else if (showHtml_) {
        DrawMarkupText(dc, GetManager()->Resources(), rect, text, color, font_, style);
    } else {
        DrawPlainText(dc, Font(), rect, text, color, style);
    }
}

void CLabelUI::SetImage(ImageDrawSpec& spec, const std::wstring& value)
{
    if (spec.SetAttribute(value)) Invalidate();
}

bool CLabelUI::HasImage(ImageDrawSpec& spec)
{
    // The spec is loaded on first use, and again after the display scale changes.
    if (!spec.attribute.empty() && !spec.IsCurrent(GetManager()->Resources())) spec.Load(GetManager()->Resources());
    return spec.image != nullptr;
}

bool CLabelUI::DrawStateImage(HDC dc, ImageDrawSpec& spec)
{
    if (!HasImage(spec)) return false;
    DrawImage(dc, spec);
    return true;
}

void CLabelUI::FillStateColor(HDC dc, DWORD color)
{
    // An alpha byte of 0xFF fills GetPaintRect(); any other alpha fills the whole GetRect().
    FillColor(dc, (color >> 24) == 0xFF ? GetPaintRect() : GetRect(), color);
}

void CLabelUI::PaintTextContent(HDC dc)
{
    if (GetText().empty()) return;
    RECT rect = TextRect();
    if ((textStyle_ & DT_SINGLELINE) == 0 && (textStyle_ & (DT_VCENTER | DT_BOTTOM)) != 0) {
        // DrawText places only single lines vertically; a text block is moved down here.
        const RECT room = {rect.left, rect.top, rect.right, rect.top + 9999};
        const int textHeight =
            MeasurePlainText(dc, Font(), room, GetText(), textStyle_ & ~(DT_VCENTER | DT_BOTTOM)).cy;
        const int free = (rect.bottom - rect.top) - textHeight;
        // For example, with an area 100 high and text 40 high, vcenter moves the text down 30 and
        // bottom moves it down 60. Text taller than the area stays at the top.
        if (free > 0) rect.top += (textStyle_ & DT_VCENTER) != 0 ? free / 2 : free;
    }
    DrawTextContent(dc, rect, GetText(), IsEnabled() ? EnabledTextColor() : DisabledTextColor(), textStyle_);
}

LONG CLabelUI::AccessibleRole() const
{
    // An empty label takes the base control's role.
    return GetText().empty() ? CControlUI::AccessibleRole() : ROLE_SYSTEM_STATICTEXT;
}

} // namespace SkinUI
