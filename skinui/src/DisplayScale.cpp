/*
 * Scales pixel values by a whole-number percent held in `percent_`, and works that percent out
 * from a DPI or from a window. The size, point and rectangle overloads scale each coordinate
 * separately through the int overload. `Identity` hands out one shared, default-constructed
 * instance.
 */
#include "SkinUI/DisplayScale.h"

namespace SkinUI {

int CDisplayScale::Apply(int value) const
{
    // At 100 the value passes through unchanged. Otherwise `MulDiv` multiplies and divides with
    // rounding, so 7 at 150 percent gives 10.5, rounded to 11.
    return percent_ == 100 ? value : ::MulDiv(value, percent_, 100);
}

SIZE CDisplayScale::Apply(SIZE value) const
{
    return SIZE{Apply(static_cast<int>(value.cx)), Apply(static_cast<int>(value.cy))};
}

POINT CDisplayScale::Apply(POINT value) const
{
    return POINT{Apply(static_cast<int>(value.x)), Apply(static_cast<int>(value.y))};
}

RECT CDisplayScale::Apply(const RECT& value) const
{
    return RECT{Apply(static_cast<int>(value.left)), Apply(static_cast<int>(value.top)),
                Apply(static_cast<int>(value.right)), Apply(static_cast<int>(value.bottom))};
}

int CDisplayScale::PercentOfDpi(int dpi)
{
    // A DPI of 144 against the default 96 gives 150. A zero or negative DPI falls back to 100.
    return dpi > 0 ? ::MulDiv(dpi, 100, USER_DEFAULT_SCREEN_DPI) : 100;
}

int CDisplayScale::PercentOfWindow(HWND window)
{
    // Looked up by name: systems before per-monitor scaling lack it.
    using DpiForWindow = UINT(WINAPI*)(HWND);
    // The lookup runs once, and the static keeps its result for every later call.
    static const auto dpiForWindow = reinterpret_cast<DpiForWindow>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (dpiForWindow != nullptr && window != nullptr) {
        if (const UINT dpi = dpiForWindow(window)) return PercentOfDpi(static_cast<int>(dpi));
    }
    // Without the per-window call, or when it returns zero, the screen's vertical DPI is used
    // instead.
    const HDC screen = ::GetDC(nullptr);
    if (screen == nullptr) return 100;
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return PercentOfDpi(dpi);
}

const CDisplayScale& CDisplayScale::Identity()
{
    static const CDisplayScale identity;
    return identity;
}

} // namespace SkinUI
