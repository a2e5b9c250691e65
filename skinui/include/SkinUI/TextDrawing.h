#pragma once

#include <windows.h>

#include <string>

namespace SkinUI {

// Replaces each language reference "%{n}" (n decimal) that the language
// table has a string for; references without a string stay as written.
std::wstring ExpandLanguageReferences(const std::wstring& text);

// Draws text in rect with DrawTextW: language references expanded, a
// transparent background, the red, green and blue of color (0xAARRGGBB)
// and style plus DT_NOPREFIX, so "&" is shown as it is.
void DrawPlainText(HDC dc, HFONT font, const RECT& rect, const std::wstring& text, DWORD color, UINT style);

// The size of text laid out by DrawTextW with DT_CALCRECT inside rect.
SIZE MeasurePlainText(HDC dc, HFONT font, const RECT& rect, const std::wstring& text, UINT style);

} // namespace SkinUI
