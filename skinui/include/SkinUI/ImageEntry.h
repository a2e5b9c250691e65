#pragma once

#include "SkinUI/GdiHandle.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace SkinUI {

// A decoded image: a 32-bit top-down DIB section whose pixels are blue,
// green, red, alpha with the colours premultiplied by alpha.
class ImageEntry {
public:
    static constexpr const wchar_t* kColorType = L"*COLOR*";

    // type: empty for a skin file (or, failing that, a file path as
    // written), "*COLOR*" for a 1x1 image of the colour named, else a
    // resource type of the resource instance. Pixels whose 32-bit value
    // equals mask become fully transparent. nullptr when loading fails.
    static std::shared_ptr<ImageEntry> Load(const std::wstring& name, const std::wstring& type, DWORD mask);
    // The image for a window at percent scale: a skin file's variant drawn
    // at twice the size ("name@2x.png" beside "name.png") when the scale is
    // above 100 and the skin has one, else the file itself, resampled to
    // the scale (areas averaged going down, bilinear going up).
    static std::shared_ptr<ImageEntry> LoadAt(const std::wstring& name, const std::wstring& type, DWORD mask,
                                              int percent);
    // rgba: width x height pixels, 8 bits each of red, green, blue, alpha.
    static std::shared_ptr<ImageEntry> FromRgba(const std::uint8_t* rgba, int width, int height, DWORD mask);

    // A copy resampled to width x height; nullptr when it cannot be made.
    std::shared_ptr<ImageEntry> Resized(int newWidth, int newHeight) const;

    GdiHandle<HBITMAP> bitmap;
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int percent = 100;           // image pixels per 100 skin pixels
    bool hasAlpha = false;       // some pixel is not fully opaque
    bool useHsl = false;         // follows the window's hue/saturation/lightness adjustment
    std::wstring resourceType;
    DWORD mask = 0;
    std::vector<std::uint8_t> originalPixels;   // unadjusted pixels, kept when useHsl
};

} // namespace SkinUI
