#pragma once

#include <windows.h>

#include <string>

namespace SkinUI {

class CResourceTables;

// Draws text with inline markup: <b>, <i>, <u> (each closed by </b>, </i>,
// </u>), <c #AARRGGBB> ... </c> for a colour, <f n> ... </f> for font id n
// and <n> for a line break; "<<" is a literal "<". Unknown tags are dropped.
// Lines are placed in rect by the DrawText alignment bits of style; with
// DT_SINGLELINE the text stays on one line, as DrawText keeps it.
void DrawMarkupText(HDC dc, CResourceTables& resources, const RECT& rect, const std::wstring& text, DWORD color,
                    int font, UINT style);

} // namespace SkinUI
