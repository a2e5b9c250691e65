/*
 * Narrows a device context's clip region for a scope and restores the earlier region on
 * destruction. The constructor saves the current region, intersects it with a rectangle and
 * optionally a rounded rectangle, and copies the result into own_, so UseOwn and UsePrevious can
 * switch between the two.
 */
#include "SkinUI/RenderClip.h"

namespace SkinUI {

CRenderClip::CRenderClip(HDC dc, const RECT& rect) : dc_(dc)
{
    Save();
    ::IntersectClipRect(dc_, rect.left, rect.top, rect.right, rect.bottom);
    own_.Reset(::CreateRectRgn(0, 0, 0, 0));
    // GetClipRgn returns 1 only when a region exists; otherwise the handle is emptied, and
    // selecting a null region later removes clipping.
    if (own_ && ::GetClipRgn(dc_, own_.Get()) != 1) own_.Reset();
}

CRenderClip::CRenderClip(HDC dc, const RECT& rect, const RECT& round, SIZE corner) : CRenderClip(dc, rect)
{
    const GdiHandle<HRGN> rounded(
        ::CreateRoundRectRgn(round.left, round.top, round.right + 1, round.bottom + 1, corner.cx, corner.cy));
    // If the rounded region cannot be made, only the rectangle clip applies.
    if (!rounded) return;
    ::ExtSelectClipRgn(dc_, rounded.Get(), RGN_AND);
    // Refreshes own_ so it includes the rounded corners.
    if (own_) ::GetClipRgn(dc_, own_.Get());
}

CRenderClip::~CRenderClip()
{
    UsePrevious();
}

void CRenderClip::Save()
{
    previous_.Reset(::CreateRectRgn(0, 0, 0, 0));
    if (previous_ && ::GetClipRgn(dc_, previous_.Get()) != 1) previous_.Reset();
}

void CRenderClip::UsePrevious()
{
    ::SelectClipRgn(dc_, previous_.Get());
}

void CRenderClip::UseOwn()
{
    ::SelectClipRgn(dc_, own_.Get());
}

} // namespace SkinUI
