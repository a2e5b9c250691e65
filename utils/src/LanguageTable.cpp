/*
 * Loads one language's texts from a JSON table, read through the reader callback, and passes each
 * text to the sink callback with its id. The table is an array of entries, each with an integer id
 * and one text per language name. Load picks the language by index or by name. ReadLocalConfig
 * takes the name from config.ini and then runs the reapply callback.
 */
#include "Utils/LanguageTable.h"

#include "Utils/JsonValue.h"
#include "Utils/Text.h"

#include <windows.h>

#include <utility>

namespace Utils {

namespace {

constexpr const wchar_t* kLanguageNames[LanguageTable::kLanguageCount] = {L"en-US", L"zh-CN", L"zh-TW"};

} // namespace

LanguageTable::LanguageTable(SkinReader reader, TextSink sink, Reapply reapply)
    : reader_(std::move(reader)), sink_(std::move(sink)), reapply_(std::move(reapply))
{
}

const wchar_t* LanguageTable::LanguageName(int index)
{
    return index >= 0 && index < kLanguageCount ? kLanguageNames[index] : nullptr;
}

// Returns 0 without calling the sink when the file is unreadable, empty or over kMaxFileSize. A
// known name overrides index, and an index outside the table falls back to 0. The chosen index is
// returned even if the JSON does not parse.
int LanguageTable::Load(int index, const std::wstring& name)
{
    std::vector<std::uint8_t> bytes;
    if (!reader_ || !reader_(L"language.json", kMaxFileSize, bytes) || bytes.empty() || bytes.size() > kMaxFileSize) {
        return 0;
    }
    const int named = LanguageIndex(name);
    if (named >= 0) index = named;
    if (LanguageName(index) == nullptr) index = 0;

    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    JsonValue root;
    if (!JsonValue::Parse(begin, begin + bytes.size(), root) || !root.IsArray()) return index;
    // The file is UTF-8 throughout, so every language's texts survive
    // whatever the system's code page. Entries without a text of this
    // language, or without an integer id, leave the table as it was.
    const std::string key = ToNarrow(kLanguageNames[index], kUtf8CodePage);
    for (const JsonValue& entry : root.Items()) {
        const JsonValue* text = entry.Member(key);
        const JsonValue* id = entry.Member("id");
        int number = 0;
        if (!text || !text->IsString() || !id || !id->AsInt(number)) continue;
        if (sink_) sink_(number, ToWide(text->AsString(), kUtf8CodePage));
    }
    return index;
}

int LanguageTable::LanguageIndex(const std::wstring& name)
{
    for (int i = 0; i < kLanguageCount; ++i) {
        if (name == kLanguageNames[i]) return i;
    }
    return -1;
}

// Returns empty when config.ini is missing, which Load treats as no name. Otherwise returns the
// Language value of the Install section, or en-US when that key is absent.
std::wstring LanguageTable::LocalLanguageName(const std::wstring& folder)
{
    const std::wstring config = folder + L"\\config.ini";
    if (::GetFileAttributesW(config.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
    wchar_t value[MAX_PATH + 1] = {};
    ::GetPrivateProfileStringW(L"Install", L"Language", L"en-US", value, MAX_PATH + 1, config.c_str());
    return value;
}

int LanguageTable::ReadLocalConfig(const std::wstring& folder)
{
    const int index = Load(0, LocalLanguageName(folder));
    // This runs even when Load read nothing.
    if (reapply_) reapply_();
    return index;
}

} // namespace Utils
