/*
 * Holds one image attribute of a control and what it resolves to. SetAttribute stores the raw text
 * and resets everything else. Parse reads the text's space-separated key='value' pairs into draw
 * settings and a load request. Load fetches the image from the resource tables at the current
 * display scale and scales the rectangles to match. IsCurrent tells callers whether a Load has
 * happened at the present scale percentage, so a change of scale leads to a reload.
 */
#include "SkinUI/ImageDrawSpec.h"

#include "SkinUI/AttributeValues.h"
#include "SkinUI/ResourceTables.h"

#include <algorithm>
#include <cwchar>

namespace SkinUI {

namespace {

bool IsSpace(wchar_t c)
{
    // Any control character or space counts, but the terminating zero does not, so the skip loops
    // stop at the end of the text.
    return c != 0 && c <= L' ';
}

bool IsZero(const RECT& r)
{
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

} // namespace

bool ImageDrawSpec::SetAttribute(const std::wstring& value)
{
    // Setting the same text again does nothing only once an image has loaded. A true result tells
    // the caller that the spec changed.
    if (value == attribute && image) return false;
    Clear();
    attribute = value;
    return true;
}

void ImageDrawSpec::Clear()
{
    *this = ImageDrawSpec();
}

ImageDrawSpec::Request ImageDrawSpec::Parse()
{
    // The text is copied first because resetting *this also clears attribute.
    const std::wstring text = attribute;
    *this = ImageDrawSpec();
    attribute = text;
    // Without a file, res or color key, the whole text is the name, so a bare file name works as
    // an attribute.
    name = text;

    Request request;
    std::wstring resourceType;
    bool fromResource = false;
    bool fromColor = false;
    const wchar_t* p = text.c_str();
    for (;;) {
        while (IsSpace(*p)) ++p;
        const wchar_t* keyStart = p;
        while (*p != 0 && *p != L'=' && !IsSpace(*p)) ++p;
        const std::wstring key(keyStart, p);
        while (IsSpace(*p)) ++p;
        // Parsing stops at the first malformed pair, and the pairs read before it are kept. For
        // example, in "file='a.png' dest=0" only the file is taken.
        if (*p != L'=') break;
        ++p;
        while (IsSpace(*p)) ++p;
        if (*p != L'\'') break;
        const wchar_t* valueStart = ++p;
        while (*p != 0 && *p != L'\'') ++p;
        if (*p != L'\'') break;
        const std::wstring value(valueStart, p);
        ++p;

        // An empty value such as dest='' leaves that setting at its default.
        if (!value.empty()) {
            const wchar_t* v = value.c_str();
            if (key == L"file") {
                name = value;
            } else if (key == L"res") {
                name = value;
                fromResource = true;
            } else if (key == L"restype") {
                resourceType = value;
            } else if (key == L"color") {
                name = value;
                fromColor = true;
            } else if (key == L"dest") {
                dest = ParseRect(v);
            } else if (key == L"source") {
                source = ParseRect(v);
            } else if (key == L"corner" || key == L"scale9") {
                corner = ParseRect(v);
            } else if (key == L"mask") {
                request.mask = ParseColor(v);
            } else if (key == L"fade") {
                fade = static_cast<BYTE>(std::clamp<long>(std::wcstol(v, nullptr, 10), 0, 255));
            } else if (key == L"hole") {
                hole = ParseBool(v);
            } else if (key == L"xtiled") {
                xtiled = ParseBool(v);
            } else if (key == L"ytiled") {
                ytiled = ParseBool(v);
            } else if (key == L"hsl") {
                request.useHsl = ParseBool(v);
            }
        }
        // Pairs are separated by at least one space.
        if (*p != L' ') break;
    }
    if (fromColor) {
        request.type = ImageEntry::kColorType;
    } else if (fromResource) {
        request.type = resourceType;
    }
    return request;
}

bool ImageDrawSpec::IsCurrent(const CResourceTables& resources) const
{
    return loaded && percent == resources.Scale().GetPercent();
}

void ImageDrawSpec::Load(CResourceTables& resources)
{
    const Request request = Parse();
    loaded = true;
    const CDisplayScale& scale = resources.Scale();
    percent = scale.GetPercent();
    if (name.empty()) return;
    image = resources.GetImageEx(name, request.type, request.mask, request.useHsl);
    if (!image) return;
    // The skin writes these in its own pixels; the image is made at the
    // window's scale, so they are scaled alike.
    dest = scale.Apply(dest);
    corner = scale.Apply(corner);
    // A zero source means the whole image. Any other source is scaled and then clipped to the
    // image's width and height.
    source = IsZero(source) ? RECT{0, 0, image->width, image->height} : scale.Apply(source);
    source.right = std::min<LONG>(source.right, image->width);
    source.bottom = std::min<LONG>(source.bottom, image->height);
}

} // namespace SkinUI
