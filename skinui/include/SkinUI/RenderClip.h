#pragma once

#include "SkinUI/GdiHandle.h"

#include <windows.h>

namespace SkinUI {

// Narrows a DC's clipping for one stretch of painting and puts the earlier
// clipping back when it ends.
class CRenderClip {
public:
    // Clips to rect within the current clipping.
    CRenderClip(HDC dc, const RECT& rect);
    // Clips to rect and to a rounded rectangle over round (right and
    // bottom one pixel further) with the ellipse size corner.
    CRenderClip(HDC dc, const RECT& rect, const RECT& round, SIZE corner);
    ~CRenderClip();
    CRenderClip(const CRenderClip&) = delete;
    CRenderClip& operator=(const CRenderClip&) = delete;

    // Goes back to the clipping from before this clip, until UseOwn.
    void UsePrevious();
    void UseOwn();

private:
    void Save();

    HDC dc_;
    GdiHandle<HRGN> previous_;   // none: the DC had no clipping
    GdiHandle<HRGN> own_;
};

} // namespace SkinUI
