#pragma once

#include <windows.h>

#include <string>

namespace SkinUI {

// The GDI+ text effects of a label: a glow, an outline, a gradient shadow
// and a gradient fill of the glyphs.
class TextEffects {
public:
    // Takes one of the effect attributes; false for any other name.
    bool SetAttribute(const wchar_t* name, const wchar_t* value);

    // Draws text in rect aligned by the DrawText style bits; color is the
    // text colour 0xAARRGGBB. Language references are expanded first.
    void Draw(HDC dc, HFONT font, const RECT& rect, const std::wstring& text, DWORD color, UINT style) const;

    bool enabled = false;    // "enabledeffect": draw the text with these effects
    bool luminous = false;
    bool stroke = false;
    bool shadow = false;
    float luminousFuzzy = 3.0f;
    int gradientAngle = 0;
    int gradientLength = 0;   // 0: the gradient spans the text rectangle
    POINT shadowOffset{};
    DWORD textColor1 = 0;              // 0: the text colour
    DWORD shadowColorA = 0xFF000000;
    DWORD shadowColorB = 0;            // 0: shadowColorA
    DWORD strokeColor = 0;
};

} // namespace SkinUI
