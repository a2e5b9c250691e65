/*
 * Tests CInstaller end to end by running a sample package, whose behaviour the MELVANE_SAMPLE
 * environment variable selects, into temporary folders and comparing every event EventLog records
 * against lists built with Begin, Then and Installed. Other suites check the text
 * BuildInstallCommandLine produces, and feed text straight to Parse to check both the events it
 * sends and the value it returns. The environment variable and InstallerConfig are process-wide,
 * so InstallerRun's TearDown resets both after each test.
 */
#include "CInstaller.h"
#include "EventLog.h"
#include "InstallerConfig.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "Utils/FileSystem.h"
#include "Utils/Text.h"
#include "Utils/UniqueHandle.h"
#include "WorkflowEventCodes.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <functional>

namespace {

// A run that has not ended by then hangs: the test fails instead of waiting on.
constexpr DWORD kRunBoundMs = 60000;

// Text expected with a failure when the package gives none of its own: a Fail state, a crash, or a
// silent exit with a code other than zero.
const std::wstring kFailedText = L"安装包安装失败";

// The sample package is looked for next to the test executable.
std::wstring PackagePath()
{
    return Utils::ModuleFolder() + L"\\sample-package.exe";
}

// CInstaller takes the package path already quoted, as the "\"p.exe\"" in the command-line tests
// also shows.
std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

class InstallerRun : public ::testing::Test {
protected:
    void TearDown() override
    {
        ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", nullptr);
        InstallerConfig::Get().InstCmd.clear();
    }

    // Runs the sample package in sample mode into folder and returns every event.
    static std::vector<Event> Run(const std::wstring& mode, const std::wstring& folder,
                                  const std::wstring& package = Quoted(PackagePath()))
    {
        ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", mode.empty() ? nullptr : mode.c_str());
        EventLog log;
        {
            // The installer lives in an inner scope so that its destruction, which waits for the
            // run, comes before the events are copied out of the log.
            CInstaller installer(log.Callback(), package, folder, true, false, false);
            installer.RunInstall();
            EXPECT_TRUE(installer.WaitForRun(kRunBoundMs));
        }
        return log.Events();
    }
};

// Every run opens with a start event and a progress of 0, followed by the given values;
// Begin({0.1}) gives start, progress 0, progress 0.1.
std::vector<Event> Begin(std::initializer_list<double> progress)
{
    std::vector<Event> events{{IST_CODE_START, 0.0, L""}, {IST_CODE_PROGRESS, 0.0, L""}};
    for (double value : progress) events.push_back({IST_CODE_PROGRESS, value, L""});
    return events;
}

// Takes events by value, so a list from Begin can be extended and handed back in one expression.
std::vector<Event> Then(std::vector<Event> events, std::initializer_list<Event> more)
{
    events.insert(events.end(), more);
    return events;
}

// What a complete installation into folder reports.
std::vector<Event> Installed(const std::wstring& folder, double startupStyle = 2.0, bool message = false)
{
    // The sample reports progress from 0.1 to 0.8 and, in message mode, a message before the
    // paths; the default startupStyle of 2.0 is what Parse gives UserStartup in the StartupStyles
    // case.
    std::vector<Event> events = Begin({0.1, 0.3, 0.5, 0.8});
    if (message) events.push_back({IST_CODE_MESSAGE, 0.0, L"欢迎使用 Melvane"});
    return Then(events, {{IST_CODE_INSTALL_PATH, 0.0, folder},
                         {IST_CODE_START_EXE, 0.0, folder + L"\\Melvane.exe"},
                         {IST_CODE_UNINSTALL_EP, 0.0, folder + L"\\uninst.ep"},
                         {IST_CODE_STARTUP_STYLE, startupStyle, L""},
                         {IST_CODE_TOP_SHOW, 3000.0, L""},
                         {IST_CODE_FINISH_CLOSE, 0.0, L""},
                         {IST_CODE_PROGRESS, 1.0, L""},
                         {IST_CODE_SUCCESS, 0.0, L""}});
}

// mode goes into MELVANE_SAMPLE, with an empty one leaving it unset; expected builds the events
// from the folder's path; productInstalled says whether Melvane.exe and uninst.ep must exist
// afterwards.
struct RunCase {
    const char* name;
    const wchar_t* mode;
    const wchar_t* folderName;
    std::function<std::vector<Event>(const std::wstring& folder)> expected;
    bool productInstalled;
};

// Lets gtest print a failing case by its name.
void PrintTo(const RunCase& c, std::ostream* out)
{
    *out << c.name;
}

class InstallerRunCases : public InstallerRun, public ::testing::WithParamInterface<RunCase> {};

TEST_P(InstallerRunCases, ReportsExactlyTheEventsOfThePackage)
{
    const RunCase& c = GetParam();
    TempFolder folder(c.folderName);
    EXPECT_EQ(Run(c.mode, folder.Path()), c.expected(folder.Path()));
    EXPECT_EQ(Utils::FileExists(folder.File(L"Melvane.exe")), c.productInstalled);
    EXPECT_EQ(Utils::FileExists(folder.File(L"uninst.ep")), c.productInstalled);
}

// The last argument names each instance after RunCase::name. In the fail and error modes the
// product files still exist afterwards, while after a crash or a silent exit they do not.
INSTANTIATE_TEST_SUITE_P(
    SamplePackage, InstallerRunCases,
    ::testing::Values(
        RunCase{"Success", L"", L"Melvane", [](const std::wstring& f) { return Installed(f); }, true},
        RunCase{"Fail", L"fail", L"Melvane",
                [](const std::wstring&) { return Then(Begin({0.1, 0.3, 0.5}), {{IST_CODE_FAIL, 0.0, kFailedText}}); },
                true},
        RunCase{"Error", L"error", L"Melvane",
                [](const std::wstring&) {
                    // An Error line sends a failure with value 1000 and the package's own text in
                    // place of kFailedText.
                    return Then(Begin({0.1, 0.3, 0.5}), {{IST_CODE_FAIL, 1000.0, L"磁盘写入失败"}});
                },
                true},
        // Both lines of one read are handled: the later success decides.
        RunCase{"ErrorThenSuccessInOneWrite", L"error-success", L"Melvane",
                [](const std::wstring&) {
                    return Then(Begin({0.1, 0.3, 0.5}),
                                {{IST_CODE_FAIL, 1000.0, L"磁盘写入失败"}, {IST_CODE_SUCCESS, 0.0, L""}});
                },
                true},
        RunCase{"CrashIsAFailureWithItsExitCode", L"crash", L"Melvane",
                [](const std::wstring&) {
                    // A crash reports the process exit code, here the access violation status, as
                    // the value of the failure.
                    const double accessViolation = static_cast<double>(EXCEPTION_ACCESS_VIOLATION);
                    return Then(Begin({0.1}), {{IST_CODE_FAIL, accessViolation, kFailedText}});
                },
                false},
        RunCase{"SilentExitWithCodeZeroIsASuccess", L"exit:0", L"Melvane",
                [](const std::wstring&) { return Then(Begin({}), {{IST_CODE_SUCCESS, 1.0, L""}}); }, false},
        RunCase{"SilentExitWithAnotherCodeIsAFailure", L"exit:1", L"Melvane",
                [](const std::wstring&) { return Then(Begin({}), {{IST_CODE_FAIL, 1.0, kFailedText}}); }, false},
        RunCase{"CodePage936", L"cp936", L"安装 目录",
                [](const std::wstring& f) { return Installed(f); }, true},
        RunCase{"LinesSplitAcrossWrites", L"split", L"安装 目录",
                [](const std::wstring& f) { return Installed(f); }, true},
        RunCase{"StandardErrorBurst", L"stderr", L"Melvane",
                [](const std::wstring& f) { return Installed(f); }, true},
        RunCase{"Message", L"message", L"Melvane",
                [](const std::wstring& f) { return Installed(f, 2.0, true); }, true},
        RunCase{"UnlistedStartupStyle", L"startup:Sometimes", L"Melvane",
                [](const std::wstring& f) { return Installed(f, 0.0); }, true},
        RunCase{"AutoStartup", L"startup:AutoStartup", L"Melvane",
                [](const std::wstring& f) { return Installed(f, 1.0); }, true}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

TEST_F(InstallerRun, SlowProgressArrivesInOrder)
{
    TempFolder folder;
    std::vector<double> progress;
    for (const Event& event : Run(L"slow", folder.Path())) {
        if (event.code == IST_CODE_PROGRESS) progress.push_back(event.value);
    }
    // The slow mode's values fall back from 0.9 to 0.3 and climb again; they must arrive as sent,
    // neither sorted nor merged.
    EXPECT_EQ(progress, (std::vector<double>{0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.3, 0.5, 0.8, 1.0}));
}

TEST_F(InstallerRun, PackageReceivesEverySwitch)
{
    // A nested folder with a blank in its name, to check that the path reaches the package whole.
    TempFolder folder(L"My Apps\\Melvane");
    EventLog log;
    {
        CInstaller installer(log.Callback(), Quoted(PackagePath()), folder.Path(), true, false, false);
        // These show up below as -adminact=false and -authorizationact=true.
        installer.SetAccountFlags(false, true);
        installer.SetLanguage(L"zh-CN");
        installer.RunInstall();
        EXPECT_TRUE(installer.WaitForRun(kRunBoundMs));
    }
    ASSERT_EQ(log.Events().back(), (Event{IST_CODE_SUCCESS, 0.0, L""}));
    const std::string narrowFolder = Utils::ToNarrow(folder.Path(), Utils::kUtf8CodePage);
    // install.log holds the switches as the package received them: sorted by name, with the quotes
    // around zh-CN and the folder gone, and /S with an empty value.
    EXPECT_EQ(ReadFile(folder.File(L"install.log")),
              "-adminact=false\r\n-authorizationact=true\r\n-console=show\r\n-dsc=true\r\n-inslang=zh-CN\r\n"
              "-instdir=" + narrowFolder + "\r\n-ssc=false\r\n-version=1.0.0\r\n/D=" + narrowFolder + "\r\n/S=\r\n");
}

// Joins the two 32-bit halves of the size, so a high part of 1 and a low part of 0 give
// 4294967296; returns 0 when the attributes cannot be read.
unsigned long long FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

TEST_F(InstallerRun, InstalledProductOpensItsWindowAndCloses)
{
    TempFolder folder;
    // An empty mode leaves MELVANE_SAMPLE unset, so the package takes its default, successful
    // path.
    ASSERT_EQ(Run(L"", folder.Path()).back(), (Event{IST_CODE_SUCCESS, 0.0, L""}));
    // The package is as large as a real one and carries its payload.
    EXPECT_GE(FileSize(PackagePath()), 1024ull * 1024);
    EXPECT_EQ(FileSize(folder.File(L"Melvane.dat")), 1572864ull);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    std::wstring commandLine = Quoted(folder.File(L"Melvane.exe"));
    ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &info));
    Utils::UniqueHandle process(info.hProcess);
    Utils::UniqueHandle thread(info.hThread);
    HWND window = nullptr;
    // Polls for the window up to 200 times at 50 ms, 10 seconds in all, since the new process
    // needs time to create it.
    for (int i = 0; i < 200 && !window; ++i) {
        window = ::FindWindowW(L"MelvaneDemoWindow", L"Melvane");
        if (!window) ::Sleep(50);
    }
    ASSERT_NE(window, nullptr);
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_EQ(::WaitForSingleObject(process.Get(), 10000), WAIT_OBJECT_0);
    // Starts at 1 so that a failed GetExitCodeProcess cannot pass as a clean exit.
    DWORD exitCode = 1;
    ::GetExitCodeProcess(process.Get(), &exitCode);
    EXPECT_EQ(exitCode, 0u);
}

TEST_F(InstallerRun, EmptyInstallFolderLeavesTheChoiceToThePackage)
{
    wchar_t programFiles[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, programFiles)));
    const std::wstring folder = std::wstring(programFiles) + L"\\Melvane";
    // An empty folder puts no -instdir or /D on the command line, so the package picks Program
    // Files\Melvane, and the install path event must name that folder.
    const std::vector<Event> events = Run(L"", L"");
    Utils::RemoveDirectoryTree(folder);
    EXPECT_EQ(events, Installed(folder));
}

TEST_F(InstallerRun, InstCmdReachesThePackage)
{
    // No sample mode is set here: the package fails because InstCmd puts -sample=fail on its
    // command line.
    InstallerConfig::Get().InstCmd = L"-sample=fail";
    TempFolder folder;
    EventLog log;
    {
        CInstaller installer(log.Callback(), Quoted(PackagePath()), folder.Path(), true, true, true);
        installer.RunInstall();
        EXPECT_TRUE(installer.WaitForRun(kRunBoundMs));
    }
    EXPECT_EQ(log.Events().back(), (Event{IST_CODE_FAIL, 0.0, kFailedText}));
}

TEST_F(InstallerRun, PackageThatCannotStartIsReportedWithTwo)
{
    TempFolder folder;
    // A package that cannot be started ends the run with value 2 and no text, right after the
    // opening start and progress 0.
    EXPECT_EQ(Run(L"", folder.Path(), Quoted(folder.File(L"missing.exe"))),
              Then(Begin({}), {{IST_CODE_FAIL, 2.0, L""}}));
}

TEST_F(InstallerRun, CommandLineTooLongStartsNoChild)
{
    // A 503-character folder that appears twice on the command line; the run must fail with value
    // 2, as for an unstartable package, and the folder must not be created.
    const std::wstring folder = L"C:\\" + std::wstring(500, L'a');
    EXPECT_EQ(Run(L"", folder), Then(Begin({}), {{IST_CODE_FAIL, 2.0, L""}}));
    EXPECT_FALSE(Utils::DirectoryExists(folder));
}

TEST_F(InstallerRun, SecondRunWaitsForTheFirst)
{
    TempFolder folder;
    EventLog log;
    {
        CInstaller installer(log.Callback(), Quoted(PackagePath()), folder.Path(), true, false, false);
        installer.RunInstall();
        // The second call comes while the first run is still on; the log must hold two complete
        // installs one after the other, never interleaved.
        installer.RunInstall();
        EXPECT_TRUE(installer.WaitForRun(kRunBoundMs));
    }
    std::vector<Event> twice = Installed(folder.Path());
    const std::vector<Event> once = twice;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(log.Events(), twice);
}

// The owner going away during a run (the window closed mid-install) waits for
// the package, but hears nothing more from it.
TEST_F(InstallerRun, DestroyedRunnerSendsNoFurtherEvent)
{
    TempFolder folder;
    EventLog log;
    ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", L"slow");
    size_t atDestruction = 0;
    {
        CInstaller installer(log.Callback(), Quoted(PackagePath()), folder.Path(), true, false, false);
        installer.RunInstall();
        const DWORD deadline = ::GetTickCount() + kRunBoundMs;
        while (log.WithCode(IST_CODE_PROGRESS).size() < 3 && ::GetTickCount() < deadline) ::Sleep(10);
        // Taken once three progress events have come, while the slow run is still in its middle.
        atDestruction = log.Events().size();
    }
    const std::vector<Event> events = log.Events();
    ASSERT_GE(atDestruction, 3u);
    // At most an event already on its way when the destructor began.
    EXPECT_LE(events.size(), atDestruction + 1);
    EXPECT_TRUE(log.WithCode(IST_CODE_SUCCESS).empty());
}

// Command line.

TEST(InstallerCommandLine, CarriesEveryOptionInOrder)
{
    // The InstCmd text goes in as is, unquoted, between -inslang and -instdir.
    InstallerConfig::Get().InstCmd = L"-channel=beta";
    CInstaller installer(nullptr, L"\"C:\\tmp\\__Package_Melvane.exe\"", L"D:\\Apps\\Melvane", true, false, true);
    installer.SetAccountFlags(true, true);
    installer.SetLanguage(L"zh-CN");
    // Language and folder are quoted after -inslang= and -instdir=, while /D takes the folder
    // unquoted and comes last.
    EXPECT_EQ(installer.BuildInstallCommandLine(),
              L"\"C:\\tmp\\__Package_Melvane.exe\" /S -console=show -version=1.0.0 -adminact=true "
              L"-authorizationact=true -dsc=true -ssc=false -inslang=\"zh-CN\" -channel=beta "
              L"-instdir=\"D:\\Apps\\Melvane\" /D=D:\\Apps\\Melvane");
    // Cleared by hand, since this suite has no TearDown to do it.
    InstallerConfig::Get().InstCmd.clear();
}

TEST(InstallerCommandLine, EmptyFolderAndLanguageAreLeftOut)
{
    // The fourth and fifth arguments become -dsc and -ssc, and without SetAccountFlags both
    // account switches are false.
    CInstaller installer(nullptr, L"\"p.exe\"", L"", false, true, false);
    EXPECT_EQ(installer.BuildInstallCommandLine(),
              L"\"p.exe\" /S -console=show -version=1.0.0 -adminact=false -authorizationact=false -dsc=false "
              L"-ssc=true");
}

TEST(InstallerCommandLine, TrailingBackslashDoesNotEscapeTheQuote)
{
    CInstaller installer(nullptr, L"\"p.exe\"", L"D:\\", false, false, false);
    const std::wstring line = installer.BuildInstallCommandLine();
    // "D:\" ends in a backslash that would escape the closing quote, so -instdir doubles it; /D is
    // not quoted and keeps it single.
    EXPECT_NE(line.find(L" -instdir=\"D:\\\\\" /D=D:\\"), std::wstring::npos) << line.c_str();
}

// Output lines, handed to Parse directly.

struct ParseCase {
    const char* name;
    std::wstring text;
    std::vector<Event> events;
    int result;
};

void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.name;
}

class InstallerParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(InstallerParse, SendsTheEventsOfEachLine)
{
    EventLog log;
    CInstaller installer(log.Callback(), L"\"p.exe\"", L"", false, false, false);
    // Parse returns 0 when no line decides, 1 after a success state, and 1000 after a failure
    // state or an Error line; the last deciding line sets the value.
    EXPECT_EQ(installer.Parse(GetParam().text), GetParam().result);
    EXPECT_EQ(log.Events(), GetParam().events);
}

// Tags match case-sensitively and only at the start of a line, and InstallVersion and Encode lines
// send no event. A value that is not a number reads as 0, as with Progress=abc and
// TopShowDetention=soon, while a detention of -1 comes out as 4294967295, its 32-bit unsigned
// form. ExePath and StartExe share one code, as do UninstExePath and UninstExe, and an
// 800-character value is cut to 771.
INSTANTIATE_TEST_SUITE_P(
    Lines, InstallerParse,
    ::testing::Values(
        ParseCase{"Progress", L"Progress=0.25\nProgress=abc\n", {{2002, 0.25, L""}, {2002, 0.0, L""}}, 0},
        ParseCase{"SuccessWithCarriageReturn", L"State=Success\r\n", {{2003, 0.0, L""}}, 1},
        ParseCase{"StateIsTrimmed", L"State=  Fail \r\n", {{2004, 0.0, kFailedText}}, 1000},
        ParseCase{"OtherStateIsIgnored", L"State=Running", {}, 0},
        ParseCase{"LaterDecisiveLineWins", L"Error=disk full\nState=Success\n",
                  {{2004, 1000.0, L"disk full"}, {2003, 0.0, L""}}, 1},
        ParseCase{"FailureAfterSuccess", L"State=Success\nState=Fail", {{2003, 0.0, L""}, {2004, 0.0, kFailedText}},
                  1000},
        ParseCase{"Paths",
                  L"InstPath=C:\\P\r\nExePath=C:\\P\\m.exe\r\nStartExe=C:\\s.exe\nUninstExePath=C:\\u.exe\n"
                  L"UninstExe=C:\\v.exe\nUninstEp=C:\\P\\uninst.ep\nStartUrl=https://melvane.example/welcome",
                  {{3000, 0.0, L"C:\\P"},
                   {3001, 0.0, L"C:\\P\\m.exe"},
                   {3001, 0.0, L"C:\\s.exe"},
                   {3002, 0.0, L"C:\\u.exe"},
                   {3002, 0.0, L"C:\\v.exe"},
                   {3003, 0.0, L"C:\\P\\uninst.ep"},
                   {3004, 0.0, L"https://melvane.example/welcome"}},
                  0},
        ParseCase{"EmptyValue", L"InstPath=\nError=", {{3000, 0.0, L""}, {2004, 1000.0, L""}}, 1000},
        ParseCase{"StartupStyles",
                  L"StartupStyle=NonStartup\nStartupStyle= AutoStartup \nStartupStyle=UserStartup\n"
                  L"StartupStyle=Later",
                  {{3005, 0.0, L""}, {3005, 1.0, L""}, {3005, 2.0, L""}, {3005, 0.0, L""}}, 0},
        ParseCase{"Detentions", L"TopShowDetention=5000\nFinsihCloseDetention=-1\nTopShowDetention=soon",
                  {{3007, 5000.0, L""}, {3008, 4294967295.0, L""}, {3007, 0.0, L""}}, 0},
        ParseCase{"Message", L"Message=请重启电脑", {{3009, 0.0, L"请重启电脑"}}, 0},
        ParseCase{"SilentOrUnknownLines",
                  L"InstallVersion=1.2.3\nEncode=UTF8\nhello\n Progress=0.5\nprogress=0.5\nState\n", {}, 0},
        ParseCase{"LongValueIsCut", L"InstPath=" + std::wstring(800, L'x'), {{3000, 0.0, std::wstring(771, L'x')}}, 0}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

} // namespace
