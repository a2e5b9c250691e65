/*
 * Checks the archive reader and the resource settings built on it, using fixture 7z and zip files
 * whose contents match the loose skin folder. A SkinArchive is opened from bytes or from a file in
 * a stated format; its entries are then listed, found by path and read into byte vectors.
 * CResourceSettings holds static state: the resource path, module handles, and an archive source
 * set from a resource, raw bytes or a file name. ReadSkinFile serves names from whichever source
 * is current and returns a SkinReadStatus. Because that state is shared, each ResourceSettings
 * test first sets the reader and source it needs.
 */
#include "Fixtures.h"

#include "SkinUI/ResourceSettings.h"
#include "SkinUI/SkinArchive.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using SkinUI::CResourceSettings;
using SkinUI::SkinArchive;
using SkinUI::SkinReadStatus;

// A size cap of 2^30 bytes (1,073,741,824), passed to ReadSkinFile wherever a test does not mean
// to hit the TooLarge limit.
constexpr std::size_t kNoLimit = 1u << 30;

std::vector<std::uint8_t> ReadFixture(const std::wstring& path)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    // Reads the whole file as raw bytes. A file that cannot be opened yields an empty vector,
    // which is why callers assert the result is not empty.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(SkinArchive, ReadsEveryFileEntryFromBytesAndFromFile)
{
    const std::vector<std::uint8_t> bytes = ReadFixture(SkinUITest::FixtureFolder() + L"skin.7z");
    ASSERT_FALSE(bytes.empty());
    SkinArchive fromBytes;
    ASSERT_TRUE(fromBytes.Open(SkinArchive::Format::SevenZip, bytes.data(), bytes.size()));
    SkinArchive fromFile;
    ASSERT_TRUE(fromFile.OpenFile(SkinArchive::Format::SevenZip, SkinUITest::FixtureFolder() + L"skin.7z"));

    // Each check runs once against the archive opened from memory and once against the one opened
    // from disk.
    for (const SkinArchive* archive : {&fromBytes, &fromFile}) {
        std::set<std::wstring> names;
        for (std::size_t i = 0; i < archive->GetEntryCount(); ++i) {
            const SkinArchive::Entry& entry = archive->GetEntry(i);
            names.insert(entry.name);
            std::vector<std::uint8_t> data;
            EXPECT_TRUE(archive->Read(i, data)) << entry.name;
            // The size recorded in the entry table must equal the number of bytes the read
            // produced.
            EXPECT_EQ(entry.size, data.size()) << entry.name;
        }
        // Folders are not entries; names keep "/" between folders.
        EXPECT_EQ(names.count(L"res"), 0u);
        EXPECT_EQ(names.count(L"res/mainWnd"), 0u);
        EXPECT_EQ(names.count(L"res/mainWnd/bg1.png"), 1u);
        EXPECT_EQ(names.count(L"empty.xml"), 1u);

        const auto index = archive->Find(L"res/mainWnd/bg1.png");
        ASSERT_TRUE(index.has_value());
        std::vector<std::uint8_t> data;
        EXPECT_TRUE(archive->Read(*index, data));
        // The extracted bytes must equal the loose copy of the same file in the skin folder.
        EXPECT_EQ(data, ReadFixture(SkinUITest::SkinFolder() + L"res\\mainWnd\\bg1.png"));
    }
}

TEST(SkinArchive, LookupTreatsBothSlashesAlikeAndIgnoresCase)
{
    for (const auto& [file, format] : {std::make_pair(L"skin.7z", SkinArchive::Format::SevenZip),
                                       std::make_pair(L"skin.zip", SkinArchive::Format::Zip)}) {
        SkinArchive archive;
        ASSERT_TRUE(archive.OpenFile(format, SkinUITest::FixtureFolder() + file)) << file;
        const auto index = archive.Find(L"res\\mainWnd\\bg1.png");
        ASSERT_TRUE(index.has_value()) << file;
        EXPECT_EQ(archive.Find(L"res/mainWnd/bg1.png"), index) << file;
        EXPECT_EQ(archive.Find(L"RES\\MAINWND\\BG1.PNG"), index) << file;
        // Lookup matches the whole path: a truncated name, a path missing its leading folder and
        // an empty name all find nothing.
        EXPECT_FALSE(archive.Find(L"res/mainWnd/bg1.pn").has_value()) << file;
        EXPECT_FALSE(archive.Find(L"mainWnd/bg1.png").has_value()) << file;
        EXPECT_FALSE(archive.Find(L"").has_value()) << file;
    }
}

TEST(SkinArchive, DamagedEntryFailsAloneAndGarbageIsNoArchive)
{
    for (const auto& [file, format] : {std::make_pair(L"broken.7z", SkinArchive::Format::SevenZip),
                                       std::make_pair(L"broken.zip", SkinArchive::Format::Zip)}) {
        SkinArchive archive;
        // Opening succeeds even though one entry is damaged; the failure shows only when that
        // entry is read.
        ASSERT_TRUE(archive.OpenFile(format, SkinUITest::FixtureFolder() + file)) << file;
        const auto good = archive.Find(L"good.txt");
        const auto bad = archive.Find(L"bad.txt");
        ASSERT_TRUE(good && bad) << file;
        std::vector<std::uint8_t> data;
        EXPECT_FALSE(archive.Read(*bad, data)) << file;
        // The failed read leaves the output vector empty.
        EXPECT_TRUE(data.empty()) << file;
        EXPECT_TRUE(archive.Read(*good, data)) << file;
        const std::vector<std::uint8_t> expected = {'G', 'O', 'O', 'D', '-', 'E', 'N', 'T', 'R', 'Y'};
        EXPECT_EQ(data, expected) << file;
        // Reading the damaged entry still fails after a good read, so the successful read in
        // between changes nothing for it.
        EXPECT_FALSE(archive.Read(*bad, data)) << file;
    }

    const std::vector<std::uint8_t> zip = ReadFixture(SkinUITest::FixtureFolder() + L"skin.zip");
    const std::vector<std::uint8_t> sevenZip = ReadFixture(SkinUITest::FixtureFolder() + L"skin.7z");
    const char garbage[] = "not an archive at all, just some text that is long enough";
    SkinArchive archive;
    // Each archive is rejected when opened as the other format. Plain text is rejected in either
    // format, and so is a 7z cut to half its length.
    EXPECT_FALSE(archive.Open(SkinArchive::Format::SevenZip, zip.data(), zip.size()));
    EXPECT_FALSE(archive.Open(SkinArchive::Format::Zip, sevenZip.data(), sevenZip.size()));
    EXPECT_FALSE(archive.Open(SkinArchive::Format::SevenZip, garbage, sizeof(garbage)));
    EXPECT_FALSE(archive.Open(SkinArchive::Format::Zip, garbage, sizeof(garbage)));
    EXPECT_FALSE(archive.Open(SkinArchive::Format::SevenZip, sevenZip.data(), sevenZip.size() / 2));
    EXPECT_FALSE(archive.OpenFile(SkinArchive::Format::SevenZip, SkinUITest::FixtureFolder() + L"missing.7z"));
    // After only failed opens, the archive reports no entries.
    EXPECT_EQ(archive.GetEntryCount(), 0u);
}

TEST(ResourceSettings, ResourcePathEndsInASeparator)
{
    // A path without a trailing separator gets a backslash appended. A path already ending in
    // either slash is stored as given, and an empty path stays empty.
    const struct {
        const wchar_t* given;
        const wchar_t* stored;
    } cases[] = {
        {L"C:\\skin", L"C:\\skin\\"},
        {L"C:\\skin\\", L"C:\\skin\\"},
        {L"C:/skin/", L"C:/skin/"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        CResourceSettings::SetResourcePath(c.given);
        EXPECT_EQ(CResourceSettings::GetResourcePath(), c.stored) << c.given;
    }
}

TEST(ResourceSettings, ResourceInstanceFallsBackToTheInstance)
{
    // Until a resource instance is set, GetResourceInstance returns the plain instance. Setting
    // one afterwards leaves GetInstance unchanged.
    const HINSTANCE exe = ::GetModuleHandleW(nullptr);
    const HINSTANCE other = ::GetModuleHandleW(L"kernel32.dll");
    CResourceSettings::SetInstance(exe);
    EXPECT_EQ(CResourceSettings::GetResourceInstance(), exe);
    CResourceSettings::SetResourceInstance(other);
    EXPECT_EQ(CResourceSettings::GetResourceInstance(), other);
    EXPECT_EQ(CResourceSettings::GetInstance(), exe);
}

TEST(ResourceSettings, ArchiveResourceServesSkinFiles)
{
    CResourceSettings::SetUse7z(true);
    // A resource id that fails to load leaves no archive name behind.
    EXPECT_FALSE(CResourceSettings::SetArchiveResource(MAKEINTRESOURCEW(999)));
    EXPECT_EQ(CResourceSettings::GetArchiveName(), L"");

    ASSERT_TRUE(CResourceSettings::SetArchiveResource(MAKEINTRESOURCEW(147)));
    // An archive taken from a resource is named membuffer and kept open.
    EXPECT_EQ(CResourceSettings::GetArchiveName(), L"membuffer");
    EXPECT_TRUE(CResourceSettings::IsArchiveKeptOpen());

    const std::vector<std::uint8_t> expected = ReadFixture(SkinUITest::SkinFolder() + L"res\\mainWnd\\bg1.png");
    std::vector<std::uint8_t> bytes;
    // Backslashes, forward slashes and upper case all reach the same entry.
    for (const wchar_t* name : {L"res\\mainWnd\\bg1.png", L"res/mainWnd/bg1.png", L"RES\\MAINWND\\BG1.PNG"}) {
        EXPECT_EQ(CResourceSettings::ReadSkinFile(name, kNoLimit, bytes), SkinReadStatus::Ok) << name;
        EXPECT_EQ(bytes, expected) << name;
    }
    // Each failure has its own status: an absent entry, an entry of zero bytes, and a file larger
    // than the cap (here 10 bytes). The absent entry also leaves the buffer empty.
    EXPECT_EQ(CResourceSettings::ReadSkinFile(L"res\\mainWnd\\bg2.png", kNoLimit, bytes), SkinReadStatus::EntryMissing);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(CResourceSettings::ReadSkinFile(L"empty.xml", kNoLimit, bytes), SkinReadStatus::Empty);
    EXPECT_EQ(CResourceSettings::ReadSkinFile(L"red.png", 10, bytes), SkinReadStatus::TooLarge);

    // A second archive in memory is ignored while the first is open.
    const char garbage[] = "garbage";
    // The garbage bytes do not displace the archive that is already open, so the next read still
    // succeeds.
    CResourceSettings::SetArchiveBytes(garbage, sizeof(garbage));
    EXPECT_EQ(CResourceSettings::ReadSkinFile(L"res/mainWnd/bg1.png", kNoLimit, bytes), SkinReadStatus::Ok);
}

TEST(ResourceSettings, ZipResourceWhenThe7zReaderIsOff)
{
    CResourceSettings::SetUse7z(false);
    // With the 7z reader off, the resource still opens, and lookup still ignores case.
    ASSERT_TRUE(CResourceSettings::SetArchiveResource(MAKEINTRESOURCEW(148)));
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(CResourceSettings::ReadSkinFile(L"RES\\mainWnd\\BG1.png", kNoLimit, bytes), SkinReadStatus::Ok);
    EXPECT_EQ(bytes, ReadFixture(SkinUITest::SkinFolder() + L"res\\mainWnd\\bg1.png"));
}

TEST(ResourceSettings, ArchiveBytesThatAreNoArchiveCanBeReplaced)
{
    CResourceSettings::SetUse7z(true);
    const char garbage[] = "garbage";
    CResourceSettings::SetArchiveBytes(garbage, sizeof(garbage));
    std::vector<std::uint8_t> bytes;
    // Bytes that are no archive fail at the first read with ArchiveOpenFailed; a later
    // SetArchiveResource replaces them.
    EXPECT_EQ(CResourceSettings::ReadSkinFile(L"red.png", kNoLimit, bytes), SkinReadStatus::ArchiveOpenFailed);
    ASSERT_TRUE(CResourceSettings::SetArchiveResource(MAKEINTRESOURCEW(147)));
    EXPECT_EQ(CResourceSettings::ReadSkinFile(L"red.png", kNoLimit, bytes), SkinReadStatus::Ok);
}

TEST(ResourceSettings, ArchiveFileKeptOpenOrOpenedPerRead)
{
    CResourceSettings::SetUse7z(true);
    CResourceSettings::SetResourcePath(SkinUITest::FixtureFolder());
    std::vector<std::uint8_t> bytes;
    // The same entry reads identically whether the archive file stays open or is reopened for each
    // read.
    for (bool keepOpen : {true, false}) {
        // The archive file name is resolved against the resource path set just above.
        CResourceSettings::SetArchiveName(L"skin.7z", keepOpen);
        EXPECT_EQ(CResourceSettings::IsArchiveKeptOpen(), keepOpen);
        EXPECT_EQ(CResourceSettings::ReadSkinFile(L"red.png", kNoLimit, bytes), SkinReadStatus::Ok);
        EXPECT_EQ(bytes, ReadFixture(SkinUITest::SkinFolder() + L"red.png"));
    }
    // Back to folder mode.
    CResourceSettings::SetArchiveName(L"", true);
    CResourceSettings::SetResourcePath(SkinUITest::SkinFolder());
    EXPECT_EQ(CResourceSettings::ReadSkinFile(L"res\\mainWnd\\bg1.png", kNoLimit, bytes), SkinReadStatus::Ok);
    // In folder mode a missing file reports OpenFailed rather than EntryMissing.
    EXPECT_EQ(CResourceSettings::ReadSkinFile(L"res\\mainWnd\\none.png", kNoLimit, bytes),
              SkinReadStatus::OpenFailed);
}

} // namespace
