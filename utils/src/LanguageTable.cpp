#include "Utils/LanguageTable.h"

#include "Utils/Text.h"

#include <windows.h>

#include <json/reader.h>
#include <json/value.h>

#include <exception>
#include <memory>
#include <utility>

namespace Utils {

namespace {

constexpr const wchar_t* kLanguageNames[LanguageTable::kLanguageCount] = {L"en-US", L"zh-CN", L"zh-TW"};

bool Parse(const std::vector<std::uint8_t>& bytes, Json::Value& root)
{
    const Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    // The reader throws on nesting beyond its limit; that is bad input too.
    try {
        return reader->parse(begin, begin + bytes.size(), &root, nullptr);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

LanguageTable::LanguageTable(SkinReader reader, TextSink sink, Reapply reapply)
    : reader_(std::move(reader)), sink_(std::move(sink)), reapply_(std::move(reapply))
{
}

const wchar_t* LanguageTable::LanguageName(int index)
{
    return index >= 0 && index < kLanguageCount ? kLanguageNames[index] : nullptr;
}

int LanguageTable::Load(int index, const std::wstring& name)
{
    std::vector<std::uint8_t> bytes;
    if (!reader_ || !reader_(L"language.json", kMaxFileSize, bytes) || bytes.empty() || bytes.size() > kMaxFileSize) {
        return 0;
    }
    if (!name.empty()) {
        for (int i = 0; i < kLanguageCount; ++i) {
            if (name == kLanguageNames[i]) index = i;
        }
    }
    if (LanguageName(index) == nullptr) index = 0;

    Json::Value root;
    if (!Parse(bytes, root) || !root.isArray()) return index;
    // The file is UTF-8 throughout, so every language's texts survive
    // whatever the system's code page. Entries without a text of this
    // language, or without an integer id, leave the table as it was.
    const std::string key = ToNarrow(kLanguageNames[index], kUtf8CodePage);
    for (const Json::Value& entry : root) {
        if (!entry.isObject()) continue;
        const Json::Value& text = entry[key];
        const Json::Value& id = entry["id"];
        if (!text.isString() || !id.isInt()) continue;
        if (sink_) sink_(id.asInt(), ToWide(text.asString(), kUtf8CodePage));
    }
    return index;
}

int LanguageTable::ReadLocalConfig(const std::wstring& folder)
{
    std::wstring name;
    const std::wstring config = folder + L"\\config.ini";
    if (::GetFileAttributesW(config.c_str()) != INVALID_FILE_ATTRIBUTES) {
        wchar_t value[MAX_PATH + 1] = {};
        ::GetPrivateProfileStringW(L"Install", L"Language", L"en-US", value, MAX_PATH + 1, config.c_str());
        name = value;
    }
    const int index = Load(0, name);
    if (reapply_) reapply_();
    return index;
}

} // namespace Utils
