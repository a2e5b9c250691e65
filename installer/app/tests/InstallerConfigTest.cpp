/*
 * Tests the configuration layers on separate InstallerConfig objects rather than on the process
 * record. The fixture gives each test its own temporary folder. Load writes a case's keys into
 * TavikInstallerConfig.ini there, constructs a record with its defaults, applies the file for a
 * setup.exe in that folder and then applies the case's switches. Each case's Expected starts from
 * the built-in defaults, so a case lists only the fields it changes, and the table test checks
 * every field for every case. Further tests cover the publisher rule, "${ROUTE}" completion, the
 * record filled before main and the README's switch table.
 */
#include "InstallerConfig.h"

#include "Utils/FileSystem.h"
#include "Utils/SystemInfo.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Same text as kDefaultDownloadUrl. It contains no "${ROUTE}", so completing it leaves it
// unchanged and it can be compared directly.
constexpr const wchar_t* kDefaultUrl = L"https://dl.melvane.example/software/385";

// These defaults mirror ApplyDefaults, which is the result when neither a file nor a switch
// applies.
struct Expected {
    std::wstring url = kDefaultUrl;
    int type = 1;
    bool checkNet = false;
    bool analytics = true;
    double scale = 0.7;
    std::wstring suffix = L".downloader";
    std::wstring version;
    std::wstring instCmd;
    int language = 0;
    bool insNew = false;
    std::wstring publisher = InstallerConfig::kDefaultPackagePublisher;
    std::wstring licenseUrl;
    std::wstring probeUrl;
    std::wstring manualUrl;
    bool earlyDownload = true;
};

struct Case {
    const char* name;
    // An empty map is not the same as nullopt: it still writes a file, and the file alone turns
    // IsCheckNet on.
    std::optional<std::map<std::wstring, std::wstring>> file;  // nullopt: no file at all
    std::wstring switches;
    Expected expected;
};

// Starts from the defaults and lets a case's lambda change only the fields its input affects.
Expected With(void (*edit)(Expected&))
{
    Expected e;
    edit(e);
    return e;
}

class InstallerConfigLayers : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        // A new GUID-named folder for each test keeps runs and tests from reading each other's
        // files.
        folder_ = std::wstring(temp) + L"config-test-" + Utils::NewGuidString();
        ASSERT_TRUE(Utils::CreateDirectories(folder_));
        // Must match InstallerConfig::kFileName, because ApplyFile looks only for that name beside
        // the executable.
        ini_ = folder_ + L"\\TavikInstallerConfig.ini";
    }
    void TearDown() override
    {
        ::DeleteFileW(ini_.c_str());
        ::RemoveDirectoryW(folder_.c_str());
    }

    // Deletes the previous case's file first, so a nullopt case runs with no file at all.
    std::unique_ptr<InstallerConfig> Load(const Case& c)
    {
        ::DeleteFileW(ini_.c_str());
        if (c.file) {
            // An empty [Install] section still makes the file exist.
            ::WritePrivateProfileStringW(L"Install", L"Placeholder", L"", ini_.c_str());
            for (const auto& [key, value] : *c.file) {
                ::WritePrivateProfileStringW(L"Install", key.c_str(), value.c_str(), ini_.c_str());
            }
        }
        // A new object starts from ApplyDefaults and leaves the process-wide record returned by
        // Get unchanged.
        auto config = std::make_unique<InstallerConfig>();
        // setup.exe need not exist, because ApplyFile only splits the path and looks for the
        // configuration file in folder_.
        config->ApplyFile(folder_ + L"\\setup.exe");
        config->ApplyCommandLine(Utils::CommandLine(L"setup.exe " + c.switches));
        return config;
    }

    std::wstring folder_;
    std::wstring ini_;
};

TEST_F(InstallerConfigLayers, DefaultsThenFileThenSwitches)
{
    using Map = std::map<std::wstring, std::wstring>;
    // Every case that has a file but sets no IsCheckNet key expects checkNet to be true, which is
    // the file layer's fallback.
    const Case cases[] = {
        {"no file: built-in defaults", std::nullopt, L"", Expected{}},
        {"file without keys: IsCheckNet defaults to true there", Map{},
         L"", With([](Expected& e) { e.checkNet = true; })},
        {"file values", Map{{L"DownloadUrl", L"http://127.0.0.1:8080/software/385"}, {L"DownloadType", L"3"},
                            {L"IsCheckNet", L"false"}, {L"IsEnableAnalytics", L"false"},
                            {L"DlAppNameSuffix", L".dl"}, {L"m_DlAppVersion", L"2.0"},
                            {L"DownloadScale", L"0.4"}, {L"InstCmd", L"-x"}},
         L"", With([](Expected& e) {
             // checkNet stays false in this case because the file sets IsCheckNet=false
             // explicitly.
             e.url = L"http://127.0.0.1:8080/software/385"; e.type = 3; e.analytics = false;
             e.suffix = L".dl"; e.version = L"2.0"; e.scale = 0.4; e.instCmd = L"-x";
         })},
        {"switch beats file", Map{{L"DownloadType", L"3"}}, L"-downloadtype=2",
         With([](Expected& e) { e.checkNet = true; e.type = 2; })},
        {"file analytics true/TRUE", Map{{L"IsEnableAnalytics", L"TRUE"}, {L"IsCheckNet", L"true"}}, L"",
         With([](Expected& e) { e.checkNet = true; e.analytics = false; })},
        {"file malformed numbers", Map{{L"DownloadType", L"abc"}, {L"DownloadScale", L"abc"}}, L"",
         With([](Expected& e) { e.checkNet = true; e.type = 0; e.scale = 0.0; })},
        {"file out-of-range numbers", Map{{L"DownloadType", L"99999999999"}, {L"DownloadScale", L"1e999"}}, L"",
         With([](Expected& e) { e.checkNet = true; e.type = 0; e.scale = 0.0; })},
        {"file scale clamped", Map{{L"DownloadScale", L"2.5"}}, L"",
         With([](Expected& e) { e.checkNet = true; e.scale = 1.0; })},
        {"leading integer", std::nullopt, L"-downloadtype=2abc -language=2", With([](Expected& e) { e.type = 2; e.language = 2; })},
        {"integer not a number", std::nullopt, L"-downloadtype=abc -language=x", With([](Expected& e) { e.type = 0; })},
        {"integer out of range", std::nullopt, L"-downloadtype=99999999999", With([](Expected& e) { e.type = 0; })},
        {"switch and value apart set nothing", std::nullopt, L"-downloadtype 2", Expected{}},
        {"booleans only for exactly true", std::nullopt, L"-ischecknet=TRUE -isenableanalytics=1 -insnew=true",
         With([](Expected& e) { e.analytics = false; e.insNew = true; })},
        {"ischecknet true", std::nullopt, L"-ischecknet=true", With([](Expected& e) { e.checkNet = true; })},
        {"scale from switch", std::nullopt, L"-downloadscale=0.25", With([](Expected& e) { e.scale = 0.25; })},
        {"scale not a number keeps file value", Map{{L"DownloadScale", L"0.4"}}, L"-downloadscale=abc",
         With([](Expected& e) { e.checkNet = true; e.scale = 0.4; })},
        {"scale nan and huge keep", std::nullopt, L"-downloadscale=nan", Expected{}},
        {"scale out of range keeps", std::nullopt, L"-downloadscale=1e999", Expected{}},
        {"scale clamped high", std::nullopt, L"-downloadscale=1.5", With([](Expected& e) { e.scale = 1.0; })},
        {"scale clamped low", std::nullopt, L"-downloadscale=-0.2", With([](Expected& e) { e.scale = 0.0; })},
        {"texts", std::nullopt, L"-dlappnamesuffix=.x -dlappversion=3.1 \"-instcmd=a b\"",
         With([](Expected& e) { e.suffix = L".x"; e.version = L"3.1"; e.instCmd = L"a b"; })},
        {"first occurrence wins", std::nullopt, L"-downloadtype=4 -downloadtype=2", With([](Expected& e) { e.type = 4; })},
        {"switches are case-sensitive", std::nullopt, L"-DownloadType=3", Expected{}},
        {"file names the publisher", Map{{L"PackagePublisher", L"TavikSoft Ltd"}}, L"",
         With([](Expected& e) { e.checkNet = true; e.publisher = L"TavikSoft Ltd"; })},
        {"no switch for the publisher", std::nullopt, L"-packagepublisher=Else", Expected{}},
        {"file names the licence", Map{{L"LicenseUrl", L"http://127.0.0.1/licence.html"}}, L"",
         With([](Expected& e) { e.checkNet = true; e.licenseUrl = L"http://127.0.0.1/licence.html"; })},
        {"url without placeholder", std::nullopt, L"-downloadurl=http://127.0.0.1:1/a/b",
         With([](Expected& e) { e.url = L"http://127.0.0.1:1/a/b"; })},
        {"probe, manual page and early download", std::nullopt,
         L"-probeurl=http://127.0.0.1:1/p.txt -manualdownloadurl=http://127.0.0.1:1/m.html -earlydownload=no",
         With([](Expected& e) {
             e.probeUrl = L"http://127.0.0.1:1/p.txt"; e.manualUrl = L"http://127.0.0.1:1/m.html";
             e.earlyDownload = false;
         })},
    };
    // SCOPED_TRACE adds the case's name to every failure reported during this iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = Load(c);
        const InstallerConfig& config = *loaded;
        EXPECT_EQ(config.DownloadUrl, c.expected.url);
        EXPECT_EQ(config.DownloadType, c.expected.type);
        EXPECT_EQ(config.IsCheckNet, c.expected.checkNet);
        EXPECT_EQ(config.IsEnableAnalytics, c.expected.analytics);
        EXPECT_DOUBLE_EQ(config.DownloadScale, c.expected.scale);
        EXPECT_EQ(config.DlAppNameSuffix, c.expected.suffix);
        EXPECT_EQ(config.DlAppVersion, c.expected.version);
        EXPECT_EQ(config.InstCmd, c.expected.instCmd);
        EXPECT_EQ(config.LanguageIndex, c.expected.language);
        EXPECT_EQ(config.InsNew, c.expected.insNew);
        EXPECT_EQ(config.PackagePublisher, c.expected.publisher);
        EXPECT_EQ(config.LicenseUrl, c.expected.licenseUrl);
        EXPECT_EQ(config.ProbeUrl, c.expected.probeUrl);
        EXPECT_EQ(config.ManualDownloadUrl, c.expected.manualUrl);
        EXPECT_EQ(config.EarlyDownload, c.expected.earlyDownload);
        // Comes from the path passed to ApplyFile, whatever the case.
        EXPECT_EQ(config.ExeName, L"setup.exe");
        // No file key or switch sets these fields, so every case expects their defaults.
        EXPECT_EQ(config.ProductName, L"Melvane");
        EXPECT_EQ(config.ProductVersion, L"1.7.9");
        EXPECT_EQ(config.AbGroup, L"IN");
        EXPECT_TRUE(config.CurlReady);
    }
}

// The configuration file lies where anybody may put one: neither an empty
// publisher nor another one replaces a built-in publisher.
TEST_F(InstallerConfigLayers, TheFileNeverReplacesABuiltInPublisher)
{
    // Writes an empty value in one pass and another name in the next. The built-in value is set
    // before ApplyFile, and it must survive both passes.
    for (const wchar_t* named : {L"", L"Somebody Else Ltd"}) {
        ::WritePrivateProfileStringW(L"Install", L"PackagePublisher", named, ini_.c_str());
        InstallerConfig config;
        config.PackagePublisher = L"Built In";
        config.ApplyFile(folder_ + L"\\setup.exe");
        EXPECT_EQ(config.PackagePublisher, L"Built In");
    }
}

TEST_F(InstallerConfigLayers, UrlPlaceholderIsCompletedForFileAndSwitch)
{
    std::wstring osName, osVersion;
    Utils::GetOsVersion(osName, osVersion);
    // The 64-bit route is left out of the expected value because 589 is not among the ids with a
    // 64-bit package.
    const std::wstring route = osVersion.find(L"XP") != std::wstring::npos ? L"download_silent_xp" : L"download_silent";

    const Case fromFile{"file", std::map<std::wstring, std::wstring>{{L"DownloadUrl", L"http://h/${ROUTE}/385"}}, L"", {}};
    // Checks that the file layer fills the single placeholder.
    EXPECT_EQ(Load(fromFile)->DownloadUrl, L"http://h/" + route + L"/385");
    const Case fromSwitch{"switch", std::nullopt, L"-downloadurl=http://h/${ROUTE}/x/${ROUTE}", {}};
    // Checks that the switch layer fills both placeholders.
    EXPECT_EQ(Load(fromSwitch)->DownloadUrl, L"http://h/" + route + L"/x/" + route);
}

TEST(InstallerConfig, CompleteDownloadUrlByOsName)
{
    struct Row {
        const wchar_t* os;
        bool is64;
        const wchar_t* url;
        const wchar_t* expected;
    };
    // These rows use the overload that takes the system's details as arguments, so the results do
    // not depend on the machine running the tests. "XP+" on 64-bit shows that XP takes precedence
    // over the 64-bit route.
    const Row rows[] = {
        {L"XP", false, L"http://h/${ROUTE}/385", L"http://h/download_silent_xp/385"},
        {L"XP-", false, L"http://h/${ROUTE}/385", L"http://h/download_silent_xp/385"},
        {L"XP+", true, L"http://h/${ROUTE}/385", L"http://h/download_silent_xp/385"},
        {L"2K", false, L"http://h/${ROUTE}/385", L"http://h/download_silent/385"},
        {L"Server 2003", false, L"http://h/${ROUTE}/385", L"http://h/download_silent/385"},
        // 589 has no 64-bit package, so a 64-bit Windows 10 gets the plain route.
        {L"10", true, L"http://h/${ROUTE}/385", L"http://h/download_silent/385"},
        {L"7", false, L"http://h/${ROUTE}/a/${ROUTE}", L"http://h/download_silent/a/download_silent"},
        {L"XP", false, L"http://h/software/385", L"http://h/software/385"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(InstallerConfig::CompleteDownloadUrl(r.url, r.os, r.is64), r.expected) << r.os << " " << r.url;
    }
}

// Passes only because g_configInitialised has already run Get with the test program's path, and
// only while no configuration file giving a DownloadUrl lies beside the test program.
TEST(InstallerConfig, ProcessRecordIsFilledBeforeMain)
{
    const std::wstring exe = Utils::ModulePath();
    // A path with no backslash gives npos + 1, which is 0, so the whole path is compared.
    EXPECT_EQ(InstallerConfig::Get().ExeName, exe.substr(exe.find_last_of(L'\\') + 1));
    EXPECT_EQ(InstallerConfig::Get().DownloadUrl, kDefaultUrl);
}

// The README's table of configuration switches names exactly the switches
// the installer applies and its silent mode accepts.
TEST(InstallerConfig, TheReadmeTableListsEverySwitch)
{
    // MELVANE_README gives the path of the README for this build.
    std::ifstream readme(MELVANE_README);
    ASSERT_TRUE(readme) << MELVANE_README;
    std::vector<std::string> documented;
    bool inTable = false;
    for (std::string line; std::getline(readme, line);) {
        // The table starts at a line beginning "| switch |". Other lines beginning with "|" but
        // not with "| `", such as a separator, are skipped.
        if (line.rfind("| switch |", 0) == 0) {
            inTable = true;
        } else if (inTable && line.rfind("| `", 0) == 0) {
            // "| `-name=<value>` | ..." gives "-name".
            documented.push_back(line.substr(3, line.find_first_of("=`", 3) - 3));
        } else if (inTable && line.rfind("|", 0) != 0) {
            break;
        }
    }
    std::vector<std::string> switches;
    // Each wide character is narrowed to char, which keeps the names intact because they are all
    // plain ASCII.
    for (const std::wstring& name : InstallerConfig::SwitchNames()) switches.emplace_back(name.begin(), name.end());
    // Sorting makes the comparison ignore order, while a missing, extra or repeated name still
    // fails it.
    std::sort(documented.begin(), documented.end());
    std::sort(switches.begin(), switches.end());
    EXPECT_EQ(documented, switches);
}

} // namespace
