#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Utils {

// Loads the interface texts of one language from the skin's language.json
// (an array of objects: an integer "id" and one text per language name)
// and hands each text, by id, to the toolkit's language text table. The
// skin reader, the text table and the re-application of texts come from
// the toolkit through the constructor.
class LanguageTable {
public:
    // Reads a skin file of at most maxSize bytes; false when it is missing,
    // too large or unreadable.
    using SkinReader = std::function<bool(const std::wstring& name, std::size_t maxSize, std::vector<std::uint8_t>& bytes)>;
    using TextSink = std::function<void(int id, const std::wstring& text)>;
    using Reapply = std::function<void()>;

    static constexpr int kLanguageCount = 3;
    static constexpr std::size_t kMaxFileSize = 4u * 1024 * 1024;

    LanguageTable(SkinReader reader, TextSink sink, Reapply reapply);

    // "en-US", "zh-CN", "zh-TW" for 0, 1, 2; nullptr for any other index.
    static const wchar_t* LanguageName(int index);
    // The index of the language called name (exactly); -1 for any other name.
    static int LanguageIndex(const std::wstring& name);
    // The language folder's config.ini names (Install/Language, default
    // "en-US"); empty when the folder has no config.ini.
    static std::wstring LocalLanguageName(const std::wstring& folder);

    // Loads the texts of the language called name, or, when name is empty,
    // of index. Returns the index of the language loaded: 0 without a usable
    // language.json; an unknown name keeps index, an index outside the table
    // becomes 0.
    int Load(int index, const std::wstring& name);

    // Loads the language that folder's config.ini names, re-applies the
    // texts and returns the index Load returns.
    int ReadLocalConfig(const std::wstring& folder);

private:
    SkinReader reader_;
    TextSink sink_;
    Reapply reapply_;
};

} // namespace Utils
