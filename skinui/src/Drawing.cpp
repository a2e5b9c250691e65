/*
 * Paints skinned images and colour fills onto a device context. `DrawImage` reloads the image spec
 * when needed, narrows the item rectangle by the spec's offsets and hands over to `DrawNinePart`.
 * `DrawNinePart` cuts source and destination into a centre, four edges and four corners, and
 * passes each pair to a `PartPainter`. The painter skips parts outside the paint rectangle and
 * picks alpha blending, a plain copy or a stretch. `FillColor` and `FillGradient` take ARGB
 * colours; the gradient is drawn as horizontal bands of solid fills.
 */
#include "SkinUI/Drawing.h"

#include "SkinUI/Dib.h"
#include "SkinUI/ImageDrawSpec.h"
#include "SkinUI/MemoryDC.h"
#include "SkinUI/ResourceTables.h"

#include <algorithm>

namespace SkinUI {

namespace {

int Width(const RECT& r)
{
    return r.right - r.left;
}

int Height(const RECT& r)
{
    return r.bottom - r.top;
}

// Only a non-empty overlap counts, so rectangles that merely touch at an edge do not meet.
bool Meets(const RECT& a, const RECT& b)
{
    RECT common;
    return ::IntersectRect(&common, &a, &b) != FALSE;
}

// Puts one part of the source bitmap into the target, blended or copied.
class PartPainter {
public:
    // Both DCs are only borrowed, so the caller keeps them alive while the painter is used. The
    // paint rectangle is held by value.
    PartPainter(HDC target, HDC source, const RECT& paint, bool blend, BYTE fade)
        : target_(target), source_(source), paint_(paint), blend_(blend), fade_(fade)
    {
    }

    void Draw(const RECT& dest, const RECT& source) const
    {
        const int width = Width(dest);
        const int height = Height(dest);
        const int sourceWidth = Width(source);
        const int sourceHeight = Height(source);
        // Empty or inverted parts, as come from corners larger than the rectangle, and parts
        // wholly outside the paint area are skipped.
        if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0 || !Meets(dest, paint_)) return;
        if (blend_) {
            // `fade` acts as a constant alpha for the whole part, on top of the source pixels' own
            // alpha.
            const BLENDFUNCTION blend = {AC_SRC_OVER, 0, fade_, AC_SRC_ALPHA};
            ::AlphaBlend(target_, dest.left, dest.top, width, height, source_, source.left, source.top, sourceWidth,
                         sourceHeight, blend);
        } else if (width == sourceWidth && height == sourceHeight) {
            ::BitBlt(target_, dest.left, dest.top, width, height, source_, source.left, source.top, SRCCOPY);
        } else {
            ::StretchBlt(target_, dest.left, dest.top, width, height, source_, source.left, source.top, sourceWidth,
                         sourceHeight, SRCCOPY);
        }
    }

    // Repeats source at its natural size along the tiled directions from
    // the top-left of dest, cutting the last tiles; stretches along the others.
    void Tile(const RECT& dest, const RECT& source, bool xtiled, bool ytiled) const
    {
        // A direction that is not tiled gets one step as wide as `dest`, so its loop runs once and
        // `Draw` stretches along it.
        const int stepX = xtiled ? Width(source) : Width(dest);
        const int stepY = ytiled ? Height(source) : Height(dest);
        if (stepX <= 0 || stepY <= 0) return;
        // The loops stop at the paint area's right and bottom edges, because tiles beyond them
        // would be skipped by `Draw` anyway.
        for (LONG y = dest.top; y < dest.bottom && y < paint_.bottom; y += stepY) {
            for (LONG x = dest.left; x < dest.right && x < paint_.right; x += stepX) {
                // With `dest` 0..250 and a source 100 wide, the tiles are 0-100, 100-200 and
                // 200-250. The last source part is trimmed to 50 wide, so that tile is cut, not
                // squeezed.
                const RECT tile = {x, y, std::min<LONG>(x + stepX, dest.right), std::min<LONG>(y + stepY, dest.bottom)};
                RECT part = source;
                if (xtiled) part.right = part.left + Width(tile);
                if (ytiled) part.bottom = part.top + Height(tile);
                Draw(tile, part);
            }
        }
    }

private:
    HDC target_;
    HDC source_;
    RECT paint_;
    bool blend_;
    BYTE fade_;
};

} // namespace

bool DrawImage(HDC dc, CResourceTables& resources, ImageDrawSpec& spec, const RECT& item, const RECT& paint)
{
    if (!spec.IsCurrent(resources)) spec.Load(resources);
    if (!spec.image) return false;
    RECT dest = item;
    const RECT& offsets = spec.dest;
    // An all-zero offset rectangle means the whole item. Otherwise all four values are offsets
    // from the item's top-left, and right and bottom are clamped to the item. For example, item
    // {10,10,110,60} with offsets {5,5,50,80} gives {15,15,60,60}.
    if (offsets.left != 0 || offsets.top != 0 || offsets.right != 0 || offsets.bottom != 0) {
        dest.left = item.left + offsets.left;
        dest.top = item.top + offsets.top;
        dest.right = std::min<LONG>(item.right, item.left + offsets.right);
        dest.bottom = std::min<LONG>(item.bottom, item.top + offsets.bottom);
    }
    if (!Meets(dest, item) || !Meets(dest, paint)) return false;
    // Blending is chosen when the image has alpha or the fade is below 255.
    DrawNinePart(dc, spec.image->bitmap.Get(), dest, paint, spec.source, spec.corner,
                 spec.image->hasAlpha || spec.fade < 255, spec.fade, spec.hole, spec.xtiled, spec.ytiled);
    return true;
}

void DrawNinePart(HDC dc, HBITMAP bitmap, const RECT& dest, const RECT& paint, const RECT& source,
                  const RECT& corners, bool alpha, BYTE fade, bool hole, bool xtiled, bool ytiled)
{
    // Returns without drawing on a missing DC or bitmap, or when nothing falls in the paint area.
    if (dc == nullptr || bitmap == nullptr || !Meets(dest, paint)) return;
    MemoryDC sourceDC(dc, bitmap);
    if (sourceDC.Get() == nullptr) return;
    // Saving the DC lets the clip region and stretch mode set next be undone at the end.
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, paint.left, paint.top, paint.right, paint.bottom);
    ::SetStretchBltMode(dc, COLORONCOLOR);
    const PartPainter painter(dc, sourceDC.Get(), paint, alpha || fade < 255, fade);

    const RECT& d = dest;
    const RECT& s = source;
    const RECT& c = corners;
    // With `hole` set the centre stays unpainted, and only the frame is drawn.
    if (!hole) {
        // Corner sizes are distances in from each side, and the same amounts cut both destination
        // and source. Edges therefore keep their natural thickness while the centre stretches.
        // With corners of 4, a 20-wide source and a 100-wide `dest`, the centre maps source 4..16
        // onto `dest` 4..96.
        const RECT centre = {d.left + c.left, d.top + c.top, d.right - c.right, d.bottom - c.bottom};
        const RECT centreSource = {s.left + c.left, s.top + c.top, s.right - c.right, s.bottom - c.bottom};
        if (xtiled || ytiled) {
            painter.Tile(centre, centreSource, xtiled, ytiled);
        } else {
            painter.Draw(centre, centreSource);
        }
    }
    // Edges: left, top, right, bottom.
    painter.Draw({d.left, d.top + c.top, d.left + c.left, d.bottom - c.bottom},
                 {s.left, s.top + c.top, s.left + c.left, s.bottom - c.bottom});
    // The left and right edges stretch only vertically; the top and bottom edges stretch only
    // horizontally.
    painter.Draw({d.left + c.left, d.top, d.right - c.right, d.top + c.top},
                 {s.left + c.left, s.top, s.right - c.right, s.top + c.top});
    painter.Draw({d.right - c.right, d.top + c.top, d.right, d.bottom - c.bottom},
                 {s.right - c.right, s.top + c.top, s.right, s.bottom - c.bottom});
    painter.Draw({d.left + c.left, d.bottom - c.bottom, d.right - c.right, d.bottom},
                 {s.left + c.left, s.bottom - c.bottom, s.right - c.right, s.bottom});
    // Corners: top-left, top-right, bottom-left, bottom-right.
    painter.Draw({d.left, d.top, d.left + c.left, d.top + c.top}, {s.left, s.top, s.left + c.left, s.top + c.top});
    painter.Draw({d.right - c.right, d.top, d.right, d.top + c.top}, {s.right - c.right, s.top, s.right, s.top + c.top});
    painter.Draw({d.left, d.bottom - c.bottom, d.left + c.left, d.bottom},
                 {s.left, s.bottom - c.bottom, s.left + c.left, s.bottom});
    painter.Draw({d.right - c.right, d.bottom - c.bottom, d.right, d.bottom},
                 {s.right - c.right, s.bottom - c.bottom, s.right, s.bottom});
    ::RestoreDC(dc, saved);
}

void FillColor(HDC dc, const RECT& rect, DWORD color)
{
    // The colour is ARGB, with alpha in the top byte. Zero alpha draws nothing.
    const BYTE alpha = static_cast<BYTE>(color >> 24);
    if (alpha == 0 || ::IsRectEmpty(&rect)) return;
    const BYTE red = static_cast<BYTE>(color >> 16);
    const BYTE green = static_cast<BYTE>(color >> 8);
    const BYTE blue = static_cast<BYTE>(color);
    // Fully opaque fills use `ETO_OPAQUE`, which paints the rectangle with the background colour.
    // The old background colour is then put back.
    if (alpha == 255) {
        const COLORREF old = ::SetBkColor(dc, RGB(red, green, blue));
        ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
        ::SetBkColor(dc, old);
        return;
    }
    // A translucent fill builds a single 32-bit pixel and lets `AlphaBlend` stretch it over the
    // rectangle.
    void* bits = nullptr;
    const GdiHandle<HBITMAP> pixel = CreateDib32(1, 1, &bits);
    if (!pixel) return;
    // Blending expects premultiplied colour channels.
    auto* bgra = static_cast<BYTE*>(bits);
    // For example, blue 200 at alpha 128 is stored as 100.
    bgra[0] = static_cast<BYTE>(blue * alpha / 255);
    bgra[1] = static_cast<BYTE>(green * alpha / 255);
    bgra[2] = static_cast<BYTE>(red * alpha / 255);
    bgra[3] = alpha;
    MemoryDC source(dc, pixel.Get());
    if (source.Get() == nullptr) return;
    const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::AlphaBlend(dc, rect.left, rect.top, Width(rect), Height(rect), source.Get(), 0, 0, 1, 1, blend);
}

void FillGradient(HDC dc, const RECT& rect, DWORD from, DWORD to, int steps)
{
    const int height = Height(rect);
    if (steps < 1 || height <= 0) return;
    // The step count is capped at the height, so every band is at least one pixel tall.
    steps = std::min(steps, height);
    const auto channel = [](DWORD color, int shift) { return static_cast<int>((color >> shift) & 0xFF); };
    for (int i = 0; i < steps; ++i) {
        // Integer division places the band edges so the bands cover the height without gaps. A
        // height of 10 in 3 steps gives 0-3, 3-6 and 6-10.
        const RECT band = {rect.left, rect.top + height * i / steps, rect.right, rect.top + height * (i + 1) / steps};
        // The first band has the first colour and the last band the second.
        const int weight = steps > 1 ? i : 0;
        // With 3 steps the weights are 0, 1 and 2 over a span of 2, so the middle band sits
        // halfway. A single step uses the first colour only.
        const int span = steps > 1 ? steps - 1 : 1;
        DWORD color = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const int a = channel(from, shift);
            const int b = channel(to, shift);
            // Each of the four bytes, alpha included, is interpolated separately.
            color |= static_cast<DWORD>(a + (b - a) * weight / span) << shift;
        }
        FillColor(dc, band, color);
    }
}

} // namespace SkinUI
