#include "SkinUI/ShadowLook.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace SkinUI {

namespace {

// Columns [left, right) of one row of a shape; empty when left >= right.
struct Span {
    int left;
    int right;
};

// Far enough outside any bitmap that shrinking never brings it back.
constexpr Span kEmptySpan = {1 << 20, -(1 << 20)};

bool IsEmpty(const Span& span)
{
    return span.left >= span.right;
}

// The first and last column inside region of each row of a width x height
// window.
std::vector<Span> RegionRows(HRGN region, int width, int height)
{
    std::vector<Span> rows(static_cast<size_t>(height), kEmptySpan);
    if (region == nullptr) return rows;
    const DWORD bytes = ::GetRegionData(region, 0, nullptr);
    if (bytes == 0) return rows;
    std::vector<std::uint8_t> buffer(bytes);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    if (::GetRegionData(region, bytes, data) == 0) return rows;
    // A region is a union of rectangles, so a row's ends are the outermost
    // ends of the rectangles crossing it.
    const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
    for (DWORD i = 0; i < data->rdh.nCount; ++i) {
        const int left = std::max<int>(rects[i].left, 0);
        const int right = std::min<int>(rects[i].right, width);
        if (left >= right) continue;
        for (int y = std::max<int>(rects[i].top, 0); y < std::min<int>(rects[i].bottom, height); ++y) {
            Span& row = rows[static_cast<size_t>(y)];
            row.left = std::min(row.left, left);
            row.right = std::max(row.right, right);
        }
    }
    return rows;
}

std::uint32_t Premultiplied(COLORREF color, unsigned alpha)
{
    const unsigned red = GetRValue(color) * alpha / 255;
    const unsigned green = GetGValue(color) * alpha / 255;
    const unsigned blue = GetBValue(color) * alpha / 255;
    return alpha << 24 | red << 16 | green << 8 | blue;
}

// Writes into a bitmap, ignoring everything outside it.
class Canvas {
public:
    Canvas(std::uint32_t* pixels, int width, int height) : pixels_(pixels), width_(width), height_(height) {}

    void Fill(int y, int left, int right, std::uint32_t value)
    {
        if (y < 0 || y >= height_) return;
        std::uint32_t* row = pixels_ + static_cast<size_t>(y) * width_;
        for (int x = std::max(left, 0); x < std::min(right, width_); ++x) row[x] = value;
    }

    // Centres the square kernel on (x, y), keeping the larger value in
    // every pixel; with alpha in the top byte the darker one wins.
    void Stamp(int x, int y, const std::vector<std::uint32_t>& kernel, int radius)
    {
        const int side = 2 * radius + 1;
        for (int ky = 0; ky < side; ++ky) {
            const int py = y - radius + ky;
            if (py < 0 || py >= height_) continue;
            std::uint32_t* row = pixels_ + static_cast<size_t>(py) * width_;
            const std::uint32_t* stamp = kernel.data() + static_cast<size_t>(ky) * side;
            for (int kx = 0; kx < side; ++kx) {
                const int px = x - radius + kx;
                if (px >= 0 && px < width_ && row[px] < stamp[kx]) row[px] = stamp[kx];
            }
        }
    }

private:
    std::uint32_t* pixels_;
    int width_;
    int height_;
};

} // namespace

SIZE ShadowLook::BitmapSize(int width, int height) const
{
    return {width + 2 * size, height + 2 * size};
}

POINT ShadowLook::BitmapOrigin(POINT windowOrigin) const
{
    return {windowOrigin.x + xOffset - size, windowOrigin.y + yOffset - size};
}

void ShadowLook::Render(HRGN region, int width, int height, std::uint32_t* pixels) const
{
    const SIZE bitmap = BitmapSize(width, height);
    if (width <= 0 || height <= 0 || bitmap.cx <= 0 || bitmap.cy <= 0) return;
    std::memset(pixels, 0, sizeof(std::uint32_t) * bitmap.cx * bitmap.cy);
    const std::vector<Span> window = RegionRows(region, width, height);

    // The window's shape centred in the bitmap (window row r is bitmap row
    // r + size), over every row of either, with an empty row beyond each end.
    const int first = std::min(0, size) - 1;
    const int last = std::max<int>(bitmap.cy, height + size);
    std::vector<Span> shape(static_cast<size_t>(last - first + 1), kEmptySpan);
    auto shapeRow = [&](int y) -> Span& { return shape[static_cast<size_t>(y - first)]; };
    for (int r = 0; r < height; ++r) {
        const Span& row = window[static_cast<size_t>(r)];
        if (!IsEmpty(row)) shapeRow(r + size) = {row.left + size, row.right + size};
    }

    // Shrink the shape so that the soft border, sharpness wide, ends size
    // pixels beyond the window.
    std::vector<Span> shrunk(shape.size(), kEmptySpan);
    for (int pass = 0; pass < sharpness - size; ++pass) {
        for (size_t i = 1; i + 1 < shape.size(); ++i) {
            shrunk[i].left = std::max({shape[i - 1].left, shape[i].left, shape[i + 1].left}) + 1;
            shrunk[i].right = std::min({shape[i - 1].right, shape[i].right, shape[i + 1].right}) - 1;
        }
        shape.swap(shrunk);
    }

    // Full darkness within hard of the centre, then fading out to radius.
    const int radius = std::max(size, sharpness);
    const int hard = size > sharpness ? size - sharpness : 0;
    const int side = 2 * radius + 1;
    std::vector<std::uint32_t> kernel(static_cast<size_t>(side) * side);
    for (int ky = 0; ky < side; ++ky) {
        for (int kx = 0; kx < side; ++kx) {
            const double distance = std::hypot(kx - radius, ky - radius);
            unsigned alpha = 0;
            if (distance < hard) {
                alpha = static_cast<unsigned>(darkness);
            } else if (distance <= radius) {
                alpha = static_cast<unsigned>((1.0 - (distance - hard) / (sharpness + 1)) * darkness);
            }
            kernel[static_cast<size_t>(ky) * side + kx] = Premultiplied(color, alpha);
        }
    }

    // Blur the border: stamp the kernel on every pixel of the shrunk shape's
    // edge, that is the part of a row that sticks out beyond a neighbour row.
    Canvas canvas(pixels, bitmap.cx, bitmap.cy);
    for (int y = 0; y < bitmap.cy; ++y) {
        const Span& row = shapeRow(y);
        if (IsEmpty(row)) continue;
        const Span& above = shapeRow(y - 1);
        const Span& below = shapeRow(y + 1);
        int x = row.left;
        for (const int end = std::min(std::max(above.left, below.left) + 1, row.right); x < end; ++x) {
            canvas.Stamp(x, y, kernel, radius);
        }
        for (x = std::max(x, std::min(above.right, below.right) - 1); x < row.right; ++x) {
            canvas.Stamp(x, y, kernel, radius);
        }
    }

    // Fill the inside, then clear what the window covers where it actually
    // sits: the shadow is behind the window, never over it.
    const std::uint32_t full = Premultiplied(color, static_cast<unsigned>(darkness));
    const int windowLeft = size - xOffset;
    const int windowTop = size - yOffset;
    for (int y = 0; y < bitmap.cy; ++y) {
        const Span& row = shapeRow(y);
        if (!IsEmpty(row)) canvas.Fill(y, row.left, row.right, full);
        const int r = y - windowTop;
        if (r < 0 || r >= height) continue;
        const Span& covered = window[static_cast<size_t>(r)];
        if (!IsEmpty(covered)) canvas.Fill(y, covered.left + windowLeft, covered.right + windowLeft, 0);
    }
}

} // namespace SkinUI
