/*
 * Draws text as a GDI+ path in up to four layers: a blurred glow, an offset gradient shadow, an
 * outline and a gradient fill, all configured from skin attributes through SetAttribute. Draw
 * builds the glyph path once from the GDI font, the DT_ alignment flags and the rect. It then
 * fills or strokes that same path for each enabled layer in that order, so later layers cover
 * earlier ones. Nothing is drawn unless the GDI+ session has been started.
 */
#include "SkinUI/TextEffects.h"

#include "SkinUI/AttributeValues.h"
#include "SkinUI/GdiplusSession.h"
#include "SkinUI/SelectObject.h"
#include "SkinUI/TextDrawing.h"

#include "GdiplusHeaders.h"

#include <algorithm>
#include <cwchar>
#include <memory>
#include <string_view>

namespace SkinUI {

namespace {

// The plain text path ignores alpha, so a colour written without one is
// drawn opaque here too.
Gdiplus::Color ToColor(DWORD color)
{
    return Gdiplus::Color((color >> 24) == 0 ? (color | 0xFF000000) : color);
}

// Horizontal alignment checks DT_CENTER before DT_RIGHT, and vertical alignment checks DT_VCENTER
// before DT_BOTTOM, so when both flags are set the centred choice wins. With neither flag set, the
// text sits at the near (top left) edges.
void ApplyAlignment(Gdiplus::StringFormat& format, UINT style)
{
    format.SetAlignment((style & DT_CENTER) != 0  ? Gdiplus::StringAlignmentCenter
                        : (style & DT_RIGHT) != 0 ? Gdiplus::StringAlignmentFar
                                                  : Gdiplus::StringAlignmentNear);
    format.SetLineAlignment((style & DT_VCENTER) != 0  ? Gdiplus::StringAlignmentCenter
                            : (style & DT_BOTTOM) != 0 ? Gdiplus::StringAlignmentFar
                                                       : Gdiplus::StringAlignmentNear);
    if ((style & DT_SINGLELINE) != 0) format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
    if ((style & DT_END_ELLIPSIS) != 0) format.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
}

// The em height of a GDI font in pixels.
float EmHeight(HDC dc, HFONT font)
{
    TEXTMETRICW metrics{};
    const CSelectObject selectFont(dc, font);
    ::GetTextMetricsW(dc, &metrics);
    // GDI+ takes an em size, not a cell height, so the internal leading is removed: a tmHeight of
    // 16 with 3 of leading gives 13.
    return static_cast<float>(metrics.tmHeight - metrics.tmInternalLeading);
}

} // namespace

// Returns false for names it does not know, leaving them to the caller. Every known name returns
// true, even a luminousfuzzy value that is too small and is therefore ignored.
bool TextEffects::SetAttribute(const wchar_t* name, const wchar_t* value)
{
    const std::wstring_view key(name);
    if (key == L"enabledeffect") {
        enabled = ParseBool(value);
    } else if (key == L"enabledluminous") {
        luminous = ParseBool(value);
    } else if (key == L"enabledstroke") {
        stroke = ParseBool(value);
    } else if (key == L"enabledshadow") {
        shadow = ParseBool(value);
    } else if (key == L"luminousfuzzy") {
        const float fuzzy = std::wcstof(value, nullptr);
        // The threshold keeps positive the divisor that sets the glow bitmap's size.
        if (fuzzy >= 0.0001f) luminousFuzzy = fuzzy;
    } else if (key == L"gradientangle") {
        gradientAngle = static_cast<int>(std::wcstol(value, nullptr, 10));
    } else if (key == L"gradientlength") {
        gradientLength = static_cast<int>(std::wcstol(value, nullptr, 10));
    } else if (key == L"shadowoffset") {
        const RECT pair = ParseRect(value);
        shadowOffset = POINT{pair.left, pair.top};
    } else if (key == L"textcolor1") {
        textColor1 = ParseColor(value);
    } else if (key == L"textshadowcolora") {
        shadowColorA = ParseColor(value);
    } else if (key == L"textshadowcolorb") {
        shadowColorB = ParseColor(value);
    } else if (key == L"strokecolor") {
        strokeColor = ParseColor(value);
    } else {
        return false;
    }
    return true;
}

void TextEffects::Draw(HDC dc, HFONT font, const RECT& rect, const std::wstring& text, DWORD color, UINT style) const
{
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Empty text, an empty or inverted rect, or no GDI+ session leaves the DC untouched.
    if (text.empty() || width <= 0 || height <= 0 || !GdiplusSession::IsStarted()) return;
    const std::wstring shown = ExpandLanguageReferences(text);

    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    const Gdiplus::Font gdiplusFont(dc, font);
    Gdiplus::FontFamily family;
    gdiplusFont.GetFamily(&family);
    Gdiplus::StringFormat format;
    ApplyAlignment(format, style);
    const Gdiplus::RectF box(static_cast<float>(rect.left), static_cast<float>(rect.top), static_cast<float>(width),
                             static_cast<float>(height));
    Gdiplus::GraphicsPath path;
    path.AddString(shown.c_str(), static_cast<INT>(shown.size()), &family, gdiplusFont.GetStyle(), EmHeight(dc, font),
                   box, &format);

    if (luminous) {
        // The glyphs drawn small and scaled back up come out blurred.
        const int smallWidth = std::max(1, static_cast<int>(width / luminousFuzzy));
        const int smallHeight = std::max(1, static_cast<int>(height / luminousFuzzy));
        Gdiplus::Bitmap glow(smallWidth, smallHeight, PixelFormat32bppPARGB);
        {
            Gdiplus::Graphics glowGraphics(&glow);
            glowGraphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
            // The translate is prepended after the scale, so each path point is first moved so
            // that the box's corner sits at the origin, and then shrunk to the bitmap's size.
            glowGraphics.ScaleTransform(static_cast<float>(smallWidth) / width, static_cast<float>(smallHeight) / height);
            glowGraphics.TranslateTransform(-box.X, -box.Y);
            const Gdiplus::SolidBrush glowBrush(ToColor(strokeColor != 0 ? strokeColor : color));
            glowGraphics.FillPath(&glowBrush, &path);
        }
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        // Stretching the small bitmap back over the box with bicubic interpolation spreads each
        // glyph pixel over its neighbours, which produces the blur.
        graphics.DrawImage(&glow, box, 0.0f, 0.0f, static_cast<float>(smallWidth), static_cast<float>(smallHeight),
                           Gdiplus::UnitPixel);
    }
    if (shadow) {
        const std::unique_ptr<Gdiplus::GraphicsPath> shadowPath(path.Clone());
        Gdiplus::Matrix offset;
        offset.Translate(static_cast<float>(shadowOffset.x), static_cast<float>(shadowOffset.y));
        shadowPath->Transform(&offset);
        // The gradient spans the unshifted box at gradientAngle degrees. A zero colour B falls
        // back to colour A, which gives a solid shadow.
        const Gdiplus::LinearGradientBrush shadowBrush(box, ToColor(shadowColorA),
                                                       ToColor(shadowColorB != 0 ? shadowColorB : shadowColorA),
                                                       static_cast<float>(gradientAngle));
        graphics.FillPath(&shadowBrush, shadowPath.get());
    }
    if (stroke) {
        // The 2-pixel pen is centred on the outline, and the fill drawn afterwards covers its
        // inner half, so only the outer part shows around the glyphs.
        Gdiplus::Pen pen(ToColor(strokeColor), 2.0f);
        pen.SetLineJoin(Gdiplus::LineJoinRound);
        graphics.DrawPath(&pen, &path);
    }
    Gdiplus::RectF gradientBox = box;
    // A positive gradientLength narrows the gradient to that many pixels from the box's left edge;
    // beyond that, the brush's wrap mode decides the colour.
    if (gradientLength > 0) gradientBox.Width = static_cast<float>(gradientLength);
    // A zero textColor1 makes both ends use the text colour, giving a solid fill.
    const Gdiplus::LinearGradientBrush fill(gradientBox, ToColor(color), ToColor(textColor1 != 0 ? textColor1 : color),
                                            static_cast<float>(gradientAngle));
    graphics.FillPath(&fill, &path);
}

} // namespace SkinUI
