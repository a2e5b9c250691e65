/*
 * Draws and measures GDI text after replacing language references of the form %{number} with
 * strings from the resource tables. Drawing and measuring expand the text the same way and both
 * turn off ampersand prefixes, so a measured size matches what is drawn.
 */
#include "SkinUI/TextDrawing.h"

#include "SkinUI/ResourceTables.h"
#include "SkinUI/SelectObject.h"

#include <climits>
#include <cwctype>

namespace SkinUI {

// Copies the text, swapping each "%{digits}" whose number has a language string. An unknown
// number, a missing closing brace or an empty "%{}" is copied unchanged, and scanning goes on one
// character later. For example, "Hi %{12}!" becomes "Hi " plus language string 12 plus "!".
std::wstring ExpandLanguageReferences(const std::wstring& text)
{
    if (text.find(L"%{") == std::wstring::npos) return text;
    std::wstring result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 2, L"%{") == 0) {
            std::size_t end = i + 2;
            long long id = 0;
            // Digits stop being read once id passes INT_MAX, and the check below then rejects the
            // reference, so a long run of digits cannot overflow.
            while (end < text.size() && std::iswdigit(text[end]) && id <= INT_MAX) {
                id = id * 10 + (text[end] - L'0');
                ++end;
            }
            if (end > i + 2 && end < text.size() && text[end] == L'}' && id <= INT_MAX) {
                if (const std::wstring* replacement = CResourceTables::GetLanguageString(static_cast<int>(id))) {
                    // Inserted strings are not searched again, so a string
                    // naming its own reference cannot loop.
                    result += *replacement;
                    i = end + 1;
                    continue;
                }
            }
        }
        result += text[i];
        ++i;
    }
    return result;
}

void DrawPlainText(HDC dc, HFONT font, const RECT& rect, const std::wstring& text, DWORD color, UINT style)
{
    if (text.empty()) return;
    const std::wstring shown = ExpandLanguageReferences(text);
    const CSelectObject selectFont(dc, font);
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    // The colour is written as 0xRRGGBB. Its top byte is ignored and the channels are reordered
    // into COLORREF's layout.
    const COLORREF oldColor = ::SetTextColor(dc, RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF));
    RECT target = rect;
    ::DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &target, style | DT_NOPREFIX);
    ::SetTextColor(dc, oldColor);
    ::SetBkMode(dc, oldMode);
}

SIZE MeasurePlainText(HDC dc, HFONT font, const RECT& rect, const std::wstring& text, UINT style)
{
    const std::wstring shown = ExpandLanguageReferences(text);
    const CSelectObject selectFont(dc, font);
    RECT measured = rect;
    ::DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &measured, style | DT_NOPREFIX | DT_CALCRECT);
    return SIZE{measured.right - measured.left, measured.bottom - measured.top};
}

} // namespace SkinUI
