#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace DialogTest {

// The pixels of a window as it drew itself, for comparison with a
// reference picture: 0x00RRGGBB, rows top-down.
class Screenshot {
public:
    // How far one picture is from another.
    struct Difference {
        int differing = 0;  // pixels with a channel further apart than the threshold
        int total = 0;
        int worst = 0;      // the largest difference of one channel
        bool sizeDiffers = false;
        // Share of differing pixels, 1 when the sizes differ.
        double Share() const;
    };

    // The window's own pixels, read from its drawing surface, so that other
    // windows over it do not matter. What lies outside the window's region
    // (its cut-off corners) reads as black. Empty when it cannot be read.
    static Screenshot Capture(HWND window);
    // A PNG file read through GDI+; empty when it cannot be read.
    static Screenshot Load(const std::wstring& path);

    bool Empty() const { return pixels_.empty(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    std::uint32_t At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

    // Writes a PNG file through GDI+; false when it cannot be written.
    bool Save(const std::wstring& path) const;
    Difference CompareWith(const Screenshot& other, int threshold) const;
    // Red where the two differ by more than the threshold, black where they
    // agree: a picture of what changed.
    Screenshot DifferenceWith(const Screenshot& other, int threshold) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

} // namespace DialogTest
