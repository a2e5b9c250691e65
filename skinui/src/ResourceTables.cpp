/*
 * Per-window tables of images, fonts, default attribute lists and custom attributes, backed by one
 * process-wide SharedTables object. Lookups try the window's own table first and the shared one
 * second; additions go to the shared table when asked for or when allShared_ is set. Images are
 * keyed by name plus the display scale percent, so each scale keeps its own entries, and they may
 * come from a prefetch started by Prefetch. Fonts keep their unscaled skin size, so SetScale can
 * rebuild the window's own fonts.
 */
#include "SkinUI/ResourceTables.h"

#include "Utils/Text.h"

#include <algorithm>

namespace SkinUI {

namespace {

// Never none, so that every window has a font to fall back on.
std::unique_ptr<FontEntry> MakeSharedDefaultFont()
{
    // Falls back to an empty FontEntry when no stock font can be had.
    std::unique_ptr<FontEntry> font = FontEntry::CreateStock();
    return font ? std::move(font) : std::make_unique<FontEntry>();
}

struct SharedTables {
    std::map<std::wstring, std::shared_ptr<ImageEntry>> images;
    std::map<int, std::unique_ptr<FontEntry>> fonts;
    std::unique_ptr<FontEntry> defaultFont = MakeSharedDefaultFont();
    std::map<std::wstring, std::wstring> defaultAttributeLists;
    std::map<int, std::wstring> languageStrings;
};

// Made when the first window's tables are; lives until the process ends.
SharedTables& Shared()
{
    static SharedTables tables;
    return tables;
}

// Returns the raw pointer held in a map of smart pointers, or null when the key is absent; the map
// keeps ownership.
template <typename Map>
typename Map::mapped_type::element_type* Lookup(const Map& map, const typename Map::key_type& key)
{
    const auto found = map.find(key);
    return found != map.end() ? found->second.get() : nullptr;
}

} // namespace

CResourceTables::CResourceTables()
{
    Shared();
}

void CResourceTables::SetScale(const CDisplayScale& scale)
{
    // Only a change of percent counts; an equal percent leaves fonts and prefetch alone.
    if (scale.GetPercent() == scale_.GetPercent()) return;
    scale_ = scale;
    // A pending prefetch was made for the old percent, so it is dropped.
    prefetch_.reset();
    // Shared fonts stay as the first window made them; the window's own
    // are made again from the sizes the skin gave.
    for (auto& [id, font] : fonts_) {
        // A font that cannot be remade keeps its old handle and size.
        if (std::unique_ptr<FontEntry> remade =
                MakeFont(font->face, font->skinSize, font->bold, font->underline, font->italic)) {
            font = std::move(remade);
        }
    }
    if (defaultFont_) {
        if (std::unique_ptr<FontEntry> remade = MakeFont(defaultFont_->face, defaultFont_->skinSize,
                                                         defaultFont_->bold, defaultFont_->underline,
                                                         defaultFont_->italic)) {
            defaultFont_ = std::move(remade);
        }
    }
}

// Example: "btn.png" at 150% is keyed as "btn.png|150", while at 100% the bare name is used.
std::wstring CResourceTables::ImageKey(const std::wstring& name) const
{
    // '|' never appears in a file name.
    return scale_.GetPercent() == 100 ? name : name + L"|" + Utils::DecimalText(scale_.GetPercent());
}

std::unique_ptr<FontEntry> CResourceTables::MakeFont(const std::wstring& face, int size, bool bold, bool underline,
                                                     bool italic) const
{
    // The scaled size builds the font; skinSize keeps the unscaled size for later rescaling.
    std::unique_ptr<FontEntry> font = FontEntry::Create(face, scale_.Apply(size), bold, underline, italic);
    if (font) font->skinSize = size;
    return font;
}

std::shared_ptr<const ImageEntry> CResourceTables::GetImage(const std::wstring& name) const
{
    const std::wstring key = ImageKey(name);
    auto found = images_.find(key);
    // A window entry shadows a shared entry with the same key.
    if (found != images_.end()) return found->second;
    const auto& shared = Shared().images;
    found = shared.find(key);
    if (found != shared.end()) return found->second;
    return nullptr;
}

std::shared_ptr<const ImageEntry> CResourceTables::GetImageEx(const std::wstring& name, const std::wstring& type,
                                                              DWORD mask, bool useHsl)
{
    if (auto image = GetImage(name)) return image;
    return AddImage(name, type, mask, useHsl, false);
}

std::shared_ptr<const ImageEntry> CResourceTables::AddImage(const std::wstring& name, const std::wstring& type,
                                                            DWORD mask, bool useHsl, bool shared)
{
    const ImageLoad load{name, type, mask, scale_.GetPercent()};
    std::shared_ptr<ImageEntry> image;
    // Takes the prefetched image for this exact load when there is one, else loads it now.
    if (!prefetch_ || !prefetch_->Take(load, image)) image = ImageEntry::LoadAt(name, type, mask, load.percent);
    if (!image) return nullptr;
    image->useHsl = useHsl;
    image->resourceType = type;
    // HSL images keep a copy of the original 4-byte pixels; width and height are multiplied as
    // size_t so large images do not overflow int.
    if (useHsl) {
        const std::size_t size = static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 4;
        image->originalPixels.assign(image->pixels, image->pixels + size);
    }
    // Replaces any entry with the same scaled key in the chosen table.
    ImageTable& table = shared || allShared_ ? Shared().images : images_;
    table[ImageKey(name)] = image;
    return image;
}

void CResourceTables::Prefetch(const std::vector<ImageLoad>& loads)
{
    // Any earlier prefetch is dropped first, even when nothing new is requested.
    prefetch_.reset();
    std::vector<ImageLoad> missing;
    // Each load is copied so its percent can be set to the current scale, matching the key
    // AddImage will use; empty or already cached names are skipped and duplicates are kept once.
    for (ImageLoad load : loads) {
        load.percent = scale_.GetPercent();
        if (load.name.empty() || GetImage(load.name)) continue;
        if (std::find(missing.begin(), missing.end(), load) == missing.end()) missing.push_back(std::move(load));
    }
    if (!missing.empty()) prefetch_ = std::make_unique<CImagePrefetch>(std::move(missing));
}

HFONT CResourceTables::AddFont(int id, const std::wstring& face, int size, bool bold, bool underline, bool italic,
                               bool shared)
{
    std::unique_ptr<FontEntry> font = MakeFont(face, size, bold, underline, italic);
    if (!font) return nullptr;
    const HFONT handle = font->font.Get();
    FontTable& table = shared || allShared_ ? Shared().fonts : fonts_;
    table[id] = std::move(font);
    return handle;
}

FontEntry* CResourceTables::FindFontEntry(int id)
{
    // Negative ids never match, so GetFontEntry gives them the default font.
    if (id < 0) return nullptr;
    if (FontEntry* font = Lookup(fonts_, id)) return font;
    return Lookup(Shared().fonts, id);
}

HFONT CResourceTables::GetFont(int id)
{
    return GetFontEntry(id).font.Get();
}

FontEntry& CResourceTables::GetFontEntry(int id)
{
    if (FontEntry* font = FindFontEntry(id)) return *font;
    return GetDefaultFont();
}

// Searches the window's fonts, then the shared ones, in id order, and returns the first match or
// null; no font is created.
HFONT CResourceTables::FindFont(const std::wstring& face, int size, bool bold, bool underline, bool italic) const
{
    const FontTable* const tables[] = {&fonts_, &Shared().fonts};
    for (const FontTable* table : tables) {
        for (const auto& [id, font] : *table) {
            if (font->Matches(face, size, bold, underline, italic)) return font->font.Get();
        }
    }
    return nullptr;
}

void CResourceTables::SetDefaultFont(const std::wstring& face, int size, bool bold, bool underline, bool italic,
                                     bool shared)
{
    std::unique_ptr<FontEntry> font = MakeFont(face, size, bold, underline, italic);
    // Unlike the Add methods, this ignores allShared_; GetDefaultFont uses the window's default
    // when one is set, else the shared one.
    if (!font) return;
    (shared ? Shared().defaultFont : defaultFont_) = std::move(font);
}

FontEntry& CResourceTables::GetDefaultFont()
{
    return defaultFont_ ? *defaultFont_ : *Shared().defaultFont;
}

void CResourceTables::AddDefaultAttributeList(const std::wstring& className, const std::wstring& list, bool shared)
{
    TextTable& table = shared || allShared_ ? Shared().defaultAttributeLists : defaultAttributeLists_;
    table[className] = list;
}

const std::wstring* CResourceTables::GetDefaultAttributeList(const std::wstring& className) const
{
    const TextTable* const tables[] = {&defaultAttributeLists_, &Shared().defaultAttributeLists};
    for (const TextTable* table : tables) {
        const auto found = table->find(className);
        if (found != table->end()) return &found->second;
    }
    return nullptr;
}

void CResourceTables::AddLanguageString(int id, const std::wstring& text)
{
    // Language strings are shared by all windows, and a repeated id replaces the text.
    Shared().languageStrings[id] = text;
}

const std::wstring* CResourceTables::GetLanguageString(int id)
{
    const auto& table = Shared().languageStrings;
    const auto found = table.find(id);
    return found != table.end() ? &found->second : nullptr;
}

void CResourceTables::AddCustomAttribute(const std::wstring& name, const std::wstring& value)
{
    if (name.empty() || value.empty()) return;
    // Empty names or values are ignored, and emplace keeps the first value given for a name.
    customAttributes_.emplace(name, value);
}

const std::wstring* CResourceTables::GetCustomAttribute(const std::wstring& name) const
{
    const auto found = customAttributes_.find(name);
    return found != customAttributes_.end() ? &found->second : nullptr;
}

} // namespace SkinUI
