/*
 * Tests how ResolveDataLocation picks the data folder and settings file, and how NativeTrackLogger
 * reads its log. Without a TKAnalyticsIni entry in the executable folder's Set.ini, the settings
 * file sits in the 8.3-form local application data folder. With an entry that names a folder, that
 * entry sets both paths. Each fixture test gets a unique app name and two temporary folders, so
 * runs never share a default folder.
 */
#include "TrackerTestSupport.h"

#include "tracker/DataLocation.h"
#include "tracker/NativeTrackLogger.h"
#include "tracker/TrackerContext.h"

#include "Utils/FileSystem.h"

#include <gtest/gtest.h>

namespace {

using tavik::tracking::DataLocation;
using tavik::tracking::ResolveDataLocation;

class DataLocationTest : public ::testing::Test {
protected:
    // Resolving may create the default folder even in tests that expect another one, so the
    // fixture removes it for this app name.
    ~DataLocationTest() override { Utils::RemoveDirectoryTree(ToWide(DefaultDataFolder(app_))); }

    // WritePrivateProfileString creates Set.ini if it is missing; calling this again overwrites
    // the one [Install] value.
    void WriteSetIni(const std::string& value) { WriteIni(exe_.Path() + "Set.ini", "Install", "TKAnalyticsIni", value); }
    DataLocation Resolve() { return ResolveDataLocation(exe_.WidePath(), app_); }

    TempFolder exe_;    // plays the folder of the running executable
    TempFolder data_;
    std::string app_ = UniqueName("Location");
};

TEST_F(DataLocationTest, WithoutSetIniTheFilesLiveUnderShortLocalAppData)
{
    const DataLocation location = Resolve();
    EXPECT_EQ(location.dataFolder, DefaultDataFolder(app_));
    EXPECT_EQ(location.settingsPath, DefaultDataFolder(app_) + app_ + "_TKSConfigure.ini");
    EXPECT_TRUE(Utils::DirectoryExists(ToWide(location.dataFolder)));
}

TEST_F(DataLocationTest, SetIniNamesTheSettingsFileWithEitherSlash)
{
    // data_ is "<temp>\name\": name the file with forward slashes, two new folders down.
    std::string named = data_.Path() + "one/two/an.ini";
    // Only the separators change, so the resolver must accept forward slashes and still report the
    // folder with backslashes.
    for (char& c : named) {
        if (c == '\\') c = '/';
    }
    WriteSetIni(named);
    const std::string folder = data_.Path() + "one\\two\\";
    // The first run has to create one\two\; the second checks that a folder that already exists is
    // accepted as it is.
    for (int run = 0; run < 2; ++run) {  // the second run finds the folder made
        const DataLocation location = Resolve();
        EXPECT_EQ(location.settingsPath, folder + "an.ini");
        EXPECT_EQ(location.dataFolder, folder);
        EXPECT_TRUE(Utils::DirectoryExists(ToWide(folder)));
    }
    // A usable Set.ini entry means the default folder is never created.
    EXPECT_FALSE(Utils::DirectoryExists(ToWide(DefaultDataFolder(app_))));
}

TEST_F(DataLocationTest, SetIniWithoutAFolderOrValueFallsBackToTheDefault)
{
    // A bare file name has no folder to use, and an empty value names nothing, so both fall back
    // to the default.
    for (const char* value : {"an.ini", ""}) {
        WriteSetIni(value);
        EXPECT_EQ(Resolve().dataFolder, DefaultDataFolder(app_)) << value;
    }
}

// The installer records its analytics INI in the product's set.ini, with an
// [Init] section of its own; the identity goes into the same file beside it.
TEST_F(DataLocationTest, TheInstallersAnalyticsIniHoldsTheIdentityBesideItsOwnKeys)
{
    const std::string analyticsIni = data_.Path() + "TavikData\\Melvane\\TKAnalytics.ini";
    ASSERT_TRUE(Utils::CreateDirectories(ToWide(data_.Path() + "TavikData\\Melvane")));
    WriteIni(analyticsIni, "Init", "UpdateTime", "2026-12-11 10:00:00");
    // The lower-case name reaches the same Set.ini, because Windows file names ignore case.
    WriteIni(exe_.Path() + "set.ini", "Install", "TKAnalyticsIni", analyticsIni);

    const DataLocation location = Resolve();
    ASSERT_EQ(location.settingsPath, analyticsIni);
    EXPECT_EQ(location.dataFolder, data_.Path() + "TavikData\\Melvane\\");

    tavik::tracking::TrackerContext context;
    context.settingsPath = location.settingsPath;
    context.LoadIdentity();
    context.WriteUninstallInfo("setup.exe", "Melvane.downloader", "1.7.9");

    // The identity and uninstall writes must leave the installer's existing [Init] key as it was.
    EXPECT_EQ(ReadIni(analyticsIni, "Init", "UpdateTime"), "2026-12-11 10:00:00");
    EXPECT_EQ(ReadIni(analyticsIni, "Base", "DistinctId"), context.distinctId);
    EXPECT_EQ(ReadIni(analyticsIni, "UninstallInfo", "AppName"), "Melvane.downloader");
}

} // namespace

namespace {

TEST(NativeTrackLogger, ReadsNonEmptyLinesWithoutTheirEndsAndClears)
{
    const TempFolder folder;
    const std::string path = folder.Path() + "log.txt";
    tavik::tracking::NativeTrackLogger logger(path);
    // Reading before any log file exists gives no entries rather than failing.
    EXPECT_TRUE(logger.ReadEntries().empty());

    // Binary mode keeps the C runtime from rewriting line ends, so the exact bytes below reach the
    // file.
    FILE* file = _wfopen(ToWide(path).c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    // Expected trace: "first\r\n" gives "first", the empty lines are dropped, "third\r\r\n" loses
    // only its final "\r\n" and so keeps one "\r", and "last" counts even without a line end.
    std::fputs("first\r\n\r\nsecond\n\nthird\r\r\nlast", file);
    std::fclose(file);
    EXPECT_EQ(logger.ReadEntries(), (std::vector<std::string>{"first", "second", "third\r", "last"}));

    logger.Clear();
    EXPECT_TRUE(logger.ReadEntries().empty());
}

} // namespace
