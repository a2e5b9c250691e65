/*
 * Tests Utils::LanguageTable, which reads language.json from the skin folder, stores the texts of
 * one language column and picks that column by index, by name or from config.ini in an install
 * folder. The fixture points CResourceSettings at a temporary skin folder with no archive and
 * builds the table with three callbacks: one reads a skin file, one stores a text both in stored_
 * and in the shared CResourceTables, and one counts reapplications. Each test writes the files it
 * needs, calls ReadLocalConfig or Load, and compares the returned index and the stored texts.
 */
#include "TempFolder.h"

#include "SkinUI/ResourceSettings.h"
#include "SkinUI/ResourceTables.h"

#include "Utils/LanguageTable.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <string>

namespace {

using SkinUI::CResourceSettings;
using SkinUI::CResourceTables;

// UTF-8 bytes, as the file is written.
const char kTable[] = u8R"([
  {"id": 12, "en-US": "Install", "zh-CN": "安装", "zh-TW": "安裝"},
  {"id": 13, "en-US": "Cancel", "zh-CN": "取消", "zh-TW": "取消"},
  {"id": 14, "en-US": "English only"},
  "not an entry",
  {"id": "15", "en-US": "an id that is no number"}
])";

// Only object entries with a numeric id are stored, and an entry without the chosen column is
// skipped, so id 14 appears in English only and ids 15 and the bare string never appear.
const std::map<int, std::wstring> kEnglish = {{12, L"Install"}, {13, L"Cancel"}, {14, L"English only"}};
const std::map<int, std::wstring> kSimplified = {{12, L"安装"}, {13, L"取消"}};
const std::map<int, std::wstring> kTraditional = {{12, L"安裝"}, {13, L"取消"}};
const std::map<int, std::wstring> kNothing;

// CREATE_ALWAYS truncates an existing file. The ASSERTs end only this helper; their failure is
// still recorded for the calling test.
void WriteFile(const std::wstring& path, const std::string& bytes)
{
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    // A short write would leave a file different from the bytes the case describes.
    ASSERT_EQ(written, bytes.size());
}

// The loader wired to the toolkit as the main window wires it: skin files
// from the current skin source, texts into the shared language table.
class LanguageTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skin files are then read from the plain folder set next, not from an archive.
        CResourceSettings::SetArchiveName(L"", false);
        CResourceSettings::SetResourcePath(skin_.Path());
    }

    void WriteTable(const std::string& bytes) { WriteFile(skin_.File(L"language.json"), bytes); }
    void WriteConfig(const std::string& language)
    {
        // config.ini gets an [Install] section with one Language line, using CRLF line ends.
        WriteFile(install_.File(L"config.ini"), "[Install]\r\nLanguage=" + language + "\r\n");
    }

    // What this load stored, also checked in the toolkit's own table.
    void ExpectStored(const std::map<int, std::wstring>& texts)
    {
        // The map must match exactly. The shared table is never cleared, so it is only checked for
        // the expected ids; with kNothing it is not checked at all.
        EXPECT_EQ(stored_, texts);
        for (const auto& [id, text] : texts) {
            const std::wstring* shared = CResourceTables::GetLanguageString(id);
            ASSERT_NE(shared, nullptr) << id;
            EXPECT_EQ(*shared, text) << id;
        }
    }

    TempFolder skin_{L"skin"};
    TempFolder install_{L"install"};
    std::map<int, std::wstring> stored_;
    int reapplied_ = 0;
    Utils::LanguageTable table_{
        [](const std::wstring& name, std::size_t maxSize, std::vector<std::uint8_t>& bytes) {
            // Any read status other than Ok counts as a failed read, including a file over
            // maxSize.
            return CResourceSettings::ReadSkinFile(name, maxSize, bytes) == SkinUI::SkinReadStatus::Ok;
        },
        [this](int id, const std::wstring& text) {
            // Called once for each stored text, so stored_ holds exactly what this load produced,
            // once the test has cleared it.
            stored_[id] = text;
            CResourceTables::AddLanguageString(id, text);
        },
        [this] { ++reapplied_; }};
};

// Index 0, 1 and 2 are the en-US, zh-CN and zh-TW columns in table order. An unknown or missing
// language gives 0. A named language that is present still returns its index when the JSON is
// broken or is not an array, but nothing is stored; with no file or an empty file the index is 0.
// Every case reapplies exactly once.
TEST_F(LanguageTableTest, LocalConfigSelectsTheLanguage)
{
    // Chinese texts must survive whatever the system's code page is.
    std::printf("ANSI code page %u\n", ::GetACP());
    const struct {
        const char* what;
        const char* language;  // nullptr: no config.ini
        const char* table;     // nullptr: no language.json
        int index;
        const std::map<int, std::wstring>& texts;
    } cases[] = {
        {"zh-TW selected", "zh-TW", kTable, 2, kTraditional},
        {"zh-CN selected", "zh-CN", kTable, 1, kSimplified},
        {"unknown language", "fr-FR", kTable, 0, kEnglish},
        {"no config.ini", nullptr, kTable, 0, kEnglish},
        {"no language.json", "zh-TW", nullptr, 0, kNothing},
        {"empty language.json", "zh-TW", "", 0, kNothing},
        {"language.json no JSON", "zh-TW", "[{\"id\": 12,", 2, kNothing},
        {"language.json no array", "zh-TW", "{\"id\": 12, \"zh-TW\": \"x\"}", 2, kNothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::DeleteFileW(skin_.File(L"language.json").c_str());
        ::DeleteFileW(install_.File(L"config.ini").c_str());
        if (c.table != nullptr) WriteTable(c.table);
        if (c.language != nullptr) WriteConfig(c.language);
        stored_.clear();
        reapplied_ = 0;
        EXPECT_EQ(table_.ReadLocalConfig(install_.Path()), c.index);
        ExpectStored(c.texts);
        EXPECT_EQ(reapplied_, 1);
    }
}

TEST_F(LanguageTableTest, FileSizeLimit)
{
    // Up to 4 MiB is read; one byte more and nothing is.
    std::string table = kTable;
    // Spaces after the closing bracket pad the file to exactly kMaxFileSize bytes and keep the
    // JSON valid.
    table.append(Utils::LanguageTable::kMaxFileSize - table.size(), ' ');
    WriteTable(table);
    EXPECT_EQ(table_.Load(1, L""), 1);
    ExpectStored(kSimplified);

    stored_.clear();
    WriteTable(table + " ");
    // One byte over the limit, nothing is read: the index falls back to 0 and no text is stored.
    EXPECT_EQ(table_.Load(1, L""), 0);
    ExpectStored(kNothing);
}

// Index 7 lies outside the three columns and gives 0. A known name overrides the index, an unknown
// name keeps an index that is in range, and names match case-sensitively. Load never calls the
// reapply callback.
TEST_F(LanguageTableTest, IndexAndName)
{
    WriteTable(kTable);
    const struct {
        int index;
        const wchar_t* name;
        int expected;
    } cases[] = {
        {1, L"", 1},
        {2, L"", 2},
        {7, L"", 0},
        {-1, L"zh-TW", 2},
        {2, L"fr-FR", 2},   // an unknown name keeps the index
        {7, L"fr-FR", 0},   // ... unless it is outside the table
        {1, L"ZH-TW", 1},   // names compare exactly
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(table_.Load(cases[i].index, cases[i].name), cases[i].expected) << "case " << i;
    }
    EXPECT_EQ(reapplied_, 0);
}

} // namespace
