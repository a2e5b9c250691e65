/*
 * Captures a window's pixels or reads a PNG into a buffer of 0x00RRGGBB values, writes such a
 * buffer back as PNG, and compares two buffers channel by channel. Capture copies the window's
 * device context into a 32-bit DIB and blacks out pixels outside the window region. Load and Save
 * each open a GDI+ session that lasts only for that call. CompareWith counts the pixels whose
 * largest channel gap exceeds a threshold, and DifferenceWith paints those same pixels red.
 */
#include "Screenshot.h"

#include "SkinUI/Dib.h"
#include "SkinUI/GdiHandle.h"
#include "SkinUI/GdiplusSession.h"
#include "SkinUI/MemoryDC.h"

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace DialogTest {

namespace {

// GDI+'s PNG encoder.
const CLSID kPngEncoder = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

// Shifts 0, 8 and 16 read blue, green and red, so the top byte is ignored. For example, 0x00102030
// against 0x00152010 gives red 5, green 0 and blue 32, so the result is 32.
int ChannelDistance(std::uint32_t a, std::uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int one = static_cast<int>((a >> shift) & 0xFF);
        const int two = static_cast<int>((b >> shift) & 0xFF);
        worst = std::max(worst, std::abs(one - two));
    }
    return worst;
}

} // namespace

double Screenshot::Difference::Share() const
{
    // A total of zero means two empty pictures of equal size, which also report 1 instead of
    // dividing by zero.
    if (sizeDiffers || total == 0) return 1.0;
    return static_cast<double>(differing) / total;
}

Screenshot Screenshot::Capture(HWND window)
{
    Screenshot shot;
    RECT bounds{};
    if (!::GetWindowRect(window, &bounds)) return shot;
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    if (width <= 0 || height <= 0) return shot;

    ::UpdateWindow(window);
    void* bits = nullptr;
    const SkinUI::GdiHandle<HBITMAP> bitmap = SkinUI::CreateDib32(width, height, &bits);
    if (!bitmap) return shot;
    const SkinUI::MemoryDC memory(nullptr, bitmap.Get());
    // GetWindowDC spans the whole window, frame included, which matches the size taken from
    // GetWindowRect.
    const HDC source = ::GetWindowDC(window);
    if (source == nullptr) return shot;
    const BOOL copied = ::BitBlt(memory.Get(), 0, 0, width, height, source, 0, 0, SRCCOPY);
    ::ReleaseDC(window, source);
    if (!copied) return shot;
    ::GdiFlush();

    // The GdiFlush above makes the BitBlt's output land in bits before they are copied.
    shot.width_ = width;
    shot.height_ = height;
    shot.pixels_.resize(static_cast<std::size_t>(width) * height);
    std::memcpy(shot.pixels_.data(), bits, shot.pixels_.size() * sizeof(std::uint32_t));
    const SkinUI::GdiHandle<HRGN> region(::CreateRectRgn(0, 0, 0, 0));
    // GetWindowRgn returns ERROR when the window has no region, and then no pixel is masked.
    // Region coordinates are relative to the window's top-left, as x and y are.
    const bool shaped = region && ::GetWindowRgn(window, region.Get()) != ERROR;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t& pixel = shot.pixels_[static_cast<std::size_t>(y) * width + x];
            // The top byte is cleared so that comparisons never depend on what BitBlt left there.
            pixel = shaped && !::PtInRegion(region.Get(), x, y) ? 0 : pixel & 0x00FFFFFF;
        }
    }
    return shot;
}

Screenshot Screenshot::Load(const std::wstring& path)
{
    Screenshot shot;
    const SkinUI::GdiplusSession session;
    if (!SkinUI::GdiplusSession::IsStarted()) return shot;
    Gdiplus::Bitmap picture(path.c_str());
    if (picture.GetLastStatus() != Gdiplus::Ok) return shot;
    const int width = static_cast<int>(picture.GetWidth());
    const int height = static_cast<int>(picture.GetHeight());
    Gdiplus::Rect whole(0, 0, width, height);
    Gdiplus::BitmapData data{};
    // LockBits converts any source format to 32bppARGB, and the alpha byte is dropped below.
    if (picture.LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) != Gdiplus::Ok) return shot;
    shot.width_ = width;
    shot.height_ = height;
    shot.pixels_.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by Stride, which may be larger than width times 4.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const BYTE*>(data.Scan0) + y * data.Stride);
        for (int x = 0; x < width; ++x) shot.pixels_[static_cast<std::size_t>(y) * width + x] = row[x] & 0x00FFFFFF;
    }
    picture.UnlockBits(&data);
    return shot;
}

bool Screenshot::Save(const std::wstring& path) const
{
    if (Empty()) return false;
    const SkinUI::GdiplusSession session;
    if (!SkinUI::GdiplusSession::IsStarted()) return false;
    // GDI+ only reads the pixels while saving.
    Gdiplus::Bitmap picture(width_, height_, width_ * static_cast<int>(sizeof(std::uint32_t)), PixelFormat32bppRGB,
                            reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(pixels_.data())));
    // PixelFormat32bppRGB ignores the top byte. The stride is width times 4 because pixels_ has no
    // row padding.
    return picture.GetLastStatus() == Gdiplus::Ok && picture.Save(path.c_str(), &kPngEncoder, nullptr) == Gdiplus::Ok;
}

Screenshot::Difference Screenshot::CompareWith(const Screenshot& other, int threshold) const
{
    Difference difference;
    // A size mismatch leaves differing and total at 0, and Share then reports 1.
    if (width_ != other.width_ || height_ != other.height_) {
        difference.sizeDiffers = true;
        return difference;
    }
    difference.total = static_cast<int>(pixels_.size());
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
        const int distance = ChannelDistance(pixels_[i], other.pixels_[i]);
        difference.worst = std::max(difference.worst, distance);
        // Only a distance strictly above the threshold counts, so a threshold of 0 flags any
        // change.
        if (distance > threshold) ++difference.differing;
    }
    return difference;
}

Screenshot Screenshot::DifferenceWith(const Screenshot& other, int threshold) const
{
    Screenshot picture = *this;
    // When the sizes differ, the result is an unchanged copy of this picture rather than a
    // difference map.
    if (width_ != other.width_ || height_ != other.height_) return picture;
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
        picture.pixels_[i] = ChannelDistance(pixels_[i], other.pixels_[i]) > threshold ? 0x00FF0000 : 0;
    }
    return picture;
}

} // namespace DialogTest
