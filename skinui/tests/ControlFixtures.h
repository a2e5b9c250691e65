#pragma once

#include <windows.h>

#include <string>

namespace SkinUITest {

// Images written for the control tests (make_control_fixtures.py), named
// as a skin names them: a file path.
std::wstring ControlImage(const wchar_t* name);
// name="value" followed by a space, for an attribute list.
std::wstring Attribute(const wchar_t* name, const std::wstring& value);
// An image attribute naming one of those images.
std::wstring ImageAttribute(const wchar_t* name, const wchar_t* image);

// The colours of the state images.
constexpr COLORREF kNormalColor = RGB(0, 0, 200);
constexpr COLORREF kHotColor = RGB(0, 200, 0);
constexpr COLORREF kPushedColor = RGB(200, 0, 0);
constexpr COLORREF kFocusedColor = RGB(200, 200, 0);
constexpr COLORREF kDisabledColor = RGB(120, 120, 120);
constexpr COLORREF kUncheckedColor = RGB(220, 220, 220);
constexpr COLORREF kCheckedColor = RGB(0, 120, 255);

// The colour of animation frame i.
inline COLORREF FrameColor(int i)
{
    return RGB(i * 9, 255 - i * 9, 128);
}

} // namespace SkinUITest
