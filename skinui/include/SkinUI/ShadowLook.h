#pragma once

#include <windows.h>

#include <cstdint>

namespace SkinUI {

// How a computed drop shadow looks, and the computation itself. All lengths
// are pixels of the shadow bitmap.
struct ShadowLook {
    int size = 0;        // how far the shadow reaches beyond the window on each side
    int sharpness = 5;   // width of the soft border
    int darkness = 150;  // alpha of the full shadow
    int xOffset = 5;     // where the shadow sits relative to the window
    int yOffset = 5;
    COLORREF color = 0;  // 0x00BBGGRR; the top byte is not used

    // The bitmap for a window of width x height: both grown by 2 x size.
    SIZE BitmapSize(int width, int height) const;
    // Where the bitmap goes on the screen for a window at windowOrigin.
    POINT BitmapOrigin(POINT windowOrigin) const;

    // Fills pixels (BitmapSize, top-down rows, 0xAARRGGBB premultiplied)
    // with the shadow of a window of width x height whose shape is region
    // in window coordinates (none: no shape, so no shadow). The pixels the
    // window itself covers stay transparent.
    void Render(HRGN region, int width, int height, std::uint32_t* pixels) const;
};

} // namespace SkinUI
