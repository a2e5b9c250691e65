/*
 * Loads skin images into premultiplied 32-bit DIB sections. Load reads bytes from a module
 * resource when a type is given; otherwise it reads from the skin's files and then from the plain
 * file path. It decodes them to RGBA, and FromRgba converts that to premultiplied BGRA and turns
 * pixels equal to the mask transparent. The colour type instead builds a 1x1 image from a parsed
 * colour. Above 100 percent, LoadAt prefers an "@2x" skin file, and it resamples to the target
 * percentage through Resized, a separable filter built from Taps.
 */
#include "SkinUI/ImageEntry.h"

#include "SkinUI/AttributeValues.h"
#include "SkinUI/Dib.h"
#include "SkinUI/ResourceSettings.h"

#include "FileReading.h"

#include "Utils/Trace.h"

#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwctype>

namespace SkinUI {

namespace {

// A skin image beyond this is not a skin image.
constexpr std::size_t kMaxImageFileSize = 256u * 1024 * 1024;

// name must not be empty, which Load ensures. A name starting with a digit is taken as a numeric
// resource id, any other as a resource name. The bytes are copied out of the locked resource.
bool ReadResource(const std::wstring& name, const std::wstring& type, std::vector<std::uint8_t>& bytes)
{
    const HMODULE module = CResourceSettings::GetResourceInstance();
    const wchar_t* id = std::iswdigit(name[0]) ? MAKEINTRESOURCEW(std::wcstoul(name.c_str(), nullptr, 10))
                                               : name.c_str();
    const HRSRC resource = ::FindResourceW(module, id, type.c_str());
    if (resource == nullptr) return false;
    const DWORD size = ::SizeofResource(module, resource);
    // An empty resource is treated like a missing one.
    const HGLOBAL loaded = size != 0 ? ::LoadResource(module, resource) : nullptr;
    const auto* data = static_cast<const std::uint8_t*>(loaded != nullptr ? ::LockResource(loaded) : nullptr);
    if (data == nullptr) return false;
    bytes.assign(data, data + size);
    return true;
}

bool ReadImageBytes(const std::wstring& name, const std::wstring& type, std::vector<std::uint8_t>& bytes)
{
    // A resource type selects the module's resources. Otherwise the skin's own files are tried
    // before the plain file path.
    if (!type.empty()) return ReadResource(name, type, bytes);
    return CResourceSettings::ReadSkinFile(name, kMaxImageFileSize, bytes) == SkinReadStatus::Ok ||
           detail::ReadWholeFile(name, kMaxImageFileSize, bytes) == SkinReadStatus::Ok;
}

// An image of width x height pixels, all zero, in a DIB section of its own.
std::shared_ptr<ImageEntry> Blank(int width, int height, DWORD mask)
{
    void* bits = nullptr;
    // pixels points into the DIB section's memory, so it stays valid only while the entry keeps
    // its bitmap.
    GdiHandle<HBITMAP> bitmap = CreateDib32(width, height, &bits);
    if (!bitmap) return nullptr;
    auto image = std::make_shared<ImageEntry>();
    image->bitmap = std::move(bitmap);
    image->pixels = static_cast<std::uint8_t*>(bits);
    image->width = width;
    image->height = height;
    image->mask = mask;
    return image;
}

std::shared_ptr<ImageEntry> Decode(const std::wstring& name, const std::vector<std::uint8_t>& bytes, DWORD mask)
{
    int width = 0;
    int height = 0;
    int channels = 0;
    // stb_image takes an int length, so larger buffers are refused. Asking for 4 channels forces
    // RGBA output whatever the file holds.
    stbi_uc* rgba = bytes.size() <= static_cast<std::size_t>(INT_MAX)
                        ? stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                                                &channels, 4)
                        : nullptr;
    if (rgba == nullptr) {
        TRACE(L"image %ls cannot be decoded\r\n", name.c_str());
        return nullptr;
    }
    auto image = ImageEntry::FromRgba(rgba, width, height, mask);
    // FromRgba writes into its own DIB, so the decoder's buffer is freed here.
    stbi_image_free(rgba);
    return image;
}

// The skin file name of the variant drawn at 200 percent: "@2x" before the
// extension of the file name.
std::wstring DoubleSizeName(const std::wstring& name)
{
    const std::size_t folder = name.find_last_of(L"\\/");
    const std::size_t dot = name.rfind(L'.');
    const std::size_t at = dot != std::wstring::npos && (folder == std::wstring::npos || dot > folder) ? dot
                                                                                                          : name.size();
    return name.substr(0, at) + L"@2x" + name.substr(at);
}

// One output pixel's share of the input along one axis.
struct Tap {
    // first is the first input index used; weights[k] applies to input pixel first + k.
    int first = 0;
    std::vector<float> weights;
};

// Going down each output pixel averages the input pixels it covers (in
// part at its edges); going up it interpolates between the two nearest.
std::vector<Tap> Taps(int from, int to)
{
    std::vector<Tap> taps(static_cast<std::size_t>(to));
    // A ratio of 1 or more means the image shrinks or keeps its size.
    const double ratio = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        Tap& tap = taps[static_cast<std::size_t>(i)];
        if (ratio >= 1.0) {
            const double begin = i * ratio;
            const double end = begin + ratio;
            tap.first = static_cast<int>(begin);
            for (int x = tap.first; x < from && x < end; ++x) {
                // For example, going from 4 to 3 gives a ratio of 1.333. Output 1 spans 1.333 to
                // 2.667, inputs 1 and 2 each cover 0.667 of it, and each gets weight 0.5.
                const double covered = std::min<double>(x + 1, end) - std::max<double>(x, begin);
                tap.weights.push_back(static_cast<float>(covered / ratio));
            }
        } else {
            // For example, going from 2 to 4 gives a ratio of 0.5. Output 1 centres at 0.25,
            // giving weights 0.75 and 0.25 on inputs 0 and 1. Output 0 centres at -0.25, which is
            // clamped to 0.
            const double centre = std::clamp((i + 0.5) * ratio - 0.5, 0.0, static_cast<double>(from - 1));
            tap.first = static_cast<int>(centre);
            const float next = static_cast<float>(centre - tap.first);
            tap.weights.push_back(1.0f - next);
            // At the last input the second weight would be zero, because the centre is clamped to
            // from - 1, so it is left out and the read stays in range.
            if (tap.first + 1 < from) tap.weights.push_back(next);
        }
    }
    return taps;
}

} // namespace

std::shared_ptr<ImageEntry> ImageEntry::LoadAt(const std::wstring& name, const std::wstring& type, DWORD mask,
                                               int percent)
{
    // Images at 100 percent and colour images are never resampled.
    if (percent == 100 || type == kColorType) return Load(name, type, mask);
    std::shared_ptr<ImageEntry> image;
    // Only skin files above 100 percent look for an @2x variant; resources and plain paths never
    // do.
    if (percent > 100 && type.empty()) {
        // Skin files only: a missing variant is not worth a trace line.
        std::vector<std::uint8_t> bytes;
        const std::wstring variant = DoubleSizeName(name);
        if (CResourceSettings::ReadSkinFile(variant, kMaxImageFileSize, bytes) == SkinReadStatus::Ok) {
            image = Decode(variant, bytes, mask);
            if (image) {
                // A variant is taken as drawn at 200 percent, which sets the ratio used below.
                image->percent = 200;
                TRACE(L"image %ls at %d%% from %ls\r\n", name.c_str(), percent, variant.c_str());
            }
        }
    }
    if (!image) image = Load(name, type, mask);
    if (!image) return nullptr;
    // Sizes scale from the image's own percent. For example, a 40-pixel variant at 200 percent
    // drawn at 150 percent becomes MulDiv(40, 150, 200) = 30. A side never drops below 1.
    const int width = std::max(1, ::MulDiv(image->width, percent, image->percent));
    const int height = std::max(1, ::MulDiv(image->height, percent, image->percent));
    // When the size already matches, the decoded image is relabelled and returned without
    // resampling.
    if (width == image->width && height == image->height) {
        image->percent = percent;
        return image;
    }
    std::shared_ptr<ImageEntry> scaled = image->Resized(width, height);
    // If resampling fails, the result is null rather than the unscaled image.
    if (scaled) scaled->percent = percent;
    return scaled;
}

std::shared_ptr<ImageEntry> ImageEntry::Resized(int newWidth, int newHeight) const
{
    // Empty targets and images without pixel memory give null.
    if (newWidth <= 0 || newHeight <= 0 || pixels == nullptr) return nullptr;
    std::shared_ptr<ImageEntry> image = Blank(newWidth, newHeight, mask);
    if (!image) return nullptr;
    image->percent = percent;
    image->hasAlpha = hasAlpha;

    // Premultiplied channels average without dark fringes at transparent
    // edges. Rows first, into a float buffer, then columns.
    const std::vector<Tap> across = Taps(width, newWidth);
    const std::vector<Tap> down = Taps(height, newHeight);
    // rows holds height rows of newWidth pixels with four float channels each. The vector starts
    // zero-filled, so the taps can add into it.
    std::vector<float> rows(static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        // Input rows are width * 4 bytes apart, so the pixel memory is read as tightly packed.
        const std::uint8_t* in = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        float* out = rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(newWidth) * 4;
        for (int x = 0; x < newWidth; ++x) {
            const Tap& tap = across[static_cast<std::size_t>(x)];
            for (std::size_t k = 0; k < tap.weights.size(); ++k) {
                const std::uint8_t* p = in + (static_cast<std::size_t>(tap.first) + k) * 4;
                for (int c = 0; c < 4; ++c) out[x * 4 + c] += tap.weights[k] * p[c];
            }
        }
    }
    for (int y = 0; y < newHeight; ++y) {
        const Tap& tap = down[static_cast<std::size_t>(y)];
        std::uint8_t* out = image->pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(newWidth) * 4;
        for (int x = 0; x < newWidth; ++x) {
            float sum[4] = {};
            for (std::size_t k = 0; k < tap.weights.size(); ++k) {
                const float* p =
                    rows.data() + ((static_cast<std::size_t>(tap.first) + k) * static_cast<std::size_t>(newWidth) +
                                   static_cast<std::size_t>(x)) * 4;
                for (int c = 0; c < 4; ++c) sum[c] += tap.weights[k] * p[c];
            }
            // Adding 0.5 rounds to the nearest value before the cast truncates.
            const float alpha = std::clamp(sum[3] + 0.5f, 0.0f, 255.0f);
            out[x * 4 + 3] = static_cast<std::uint8_t>(alpha);
            // A colour channel never exceeds its alpha in premultiplied form.
            for (int c = 0; c < 3; ++c) out[x * 4 + c] = static_cast<std::uint8_t>(std::clamp(sum[c] + 0.5f, 0.0f, alpha));
        }
    }
    return image;
}

std::shared_ptr<ImageEntry> ImageEntry::Load(const std::wstring& name, const std::wstring& type, DWORD mask)
{
    if (name.empty()) return nullptr;
    if (type == kColorType) {
        const DWORD color = ParseColor(name.c_str());
        // The parsed colour is read as ARGB (bits 16 to 23 red, 8 to 15 green, 0 to 7 blue, 24 to
        // 31 alpha) and repacked here as RGBA for FromRgba.
        const std::uint8_t rgba[4] = {static_cast<std::uint8_t>(color >> 16), static_cast<std::uint8_t>(color >> 8),
                                      static_cast<std::uint8_t>(color), static_cast<std::uint8_t>(color >> 24)};
        return FromRgba(rgba, 1, 1, mask);
    }

    std::vector<std::uint8_t> bytes;
    if (!ReadImageBytes(name, type, bytes)) {
        TRACE(L"image %ls not found\r\n", name.c_str());
        return nullptr;
    }
    return Decode(name, bytes, mask);
}

std::shared_ptr<ImageEntry> ImageEntry::FromRgba(const std::uint8_t* rgba, int width, int height, DWORD mask)
{
    // A null buffer or a non-positive size gives null.
    if (rgba == nullptr || width <= 0 || height <= 0) return nullptr;
    std::shared_ptr<ImageEntry> image = Blank(width, height, mask);
    if (!image) return nullptr;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* in = rgba + i * 4;
        std::uint8_t* out = image->pixels + i * 4;
        const unsigned alpha = in[3];
        // RGBA becomes BGRA, the DIB's byte order. Opaque pixels skip the multiply.
        if (alpha == 255) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        } else {
            // For example, red 200 at alpha 128 is stored as 200 * 128 / 255 = 100.
            out[0] = static_cast<std::uint8_t>(in[2] * alpha / 255);
            out[1] = static_cast<std::uint8_t>(in[1] * alpha / 255);
            out[2] = static_cast<std::uint8_t>(in[0] * alpha / 255);
            // hasAlpha records whether any pixel is not fully opaque, and masked pixels count as
            // well.
            image->hasAlpha = true;
        }
        out[3] = static_cast<std::uint8_t>(alpha);
        // The mask is compared with the whole pixel value, alpha included.
        DWORD value = 0;
        std::memcpy(&value, out, sizeof(value));
        // On Windows' little-endian layout the stored bytes B, G, R, A read as 0xAARRGGBB, so an
        // opaque magenta mask is 0xFFFF00FF. Translucent pixels are compared in their
        // premultiplied form.
        if (value == mask) {
            std::memset(out, 0, 4);
            image->hasAlpha = true;
        }
    }
    return image;
}

} // namespace SkinUI
