/*
 * Tests UnInstaller against a sample package that each fixture installs into a temporary folder
 * with CInstaller. The uninstaller is copied into a folder whose name has a blank, and the events
 * the runner reports are compared with exact lists. The environment variable
 * MELVANE_SAMPLE_UNINSTALL picks how the sample uninstaller behaves: succeed, fail, error, stay
 * silent, exit with a code or crash. Run sets the variable and TearDown clears it. Further tests
 * cover a missing uninstaller, the code page of its output, the command line, an overlong command
 * line and Parse fed text directly, with no child process.
 */
#include "CInstaller.h"
#include "EventLog.h"
#include "TempFolder.h"
#include "UnInstaller.h"
#include "Utils/FileSystem.h"
#include "Utils/Text.h"
#include "WorkflowEventCodes.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

namespace {

// A run that has not ended by then hangs: the test fails instead of waiting on.
constexpr DWORD kRunBoundMs = 60000;

// A product installed by the sample package, and a copy of its uninstaller
// in a folder whose name has a blank, as the workflow makes before running it.
class InstalledProduct : public ::testing::Test {
protected:
    // Every step here is required before a test body runs: an install, exactly one success event,
    // and the copy of uninst.ep. A failed ASSERT in SetUp skips the body.
    void SetUp() override
    {
        EventLog log;
        {
            // The package path is wrapped in quotes so that a module folder with blanks stays one
            // token of the command.
            CInstaller installer(log.Callback(), L"\"" + Utils::ModuleFolder() + L"\\sample-package.exe\"",
                                 product_.Path(), false, false, false);
            installer.RunInstall();
            // A timeout only records a failure here; the event count checked next decides whether
            // the test goes on.
            EXPECT_TRUE(installer.WaitForRun(kRunBoundMs));
        }
        ASSERT_EQ(log.WithCode(IST_CODE_SUCCESS).size(), 1u);
        ASSERT_TRUE(::CopyFileW(product_.File(L"uninst.ep").c_str(), Copy().c_str(), FALSE));
    }

    // Clearing the mode keeps one test's uninstaller behaviour from reaching the next test.
    void TearDown() override { ::SetEnvironmentVariableW(L"MELVANE_SAMPLE_UNINSTALL", nullptr); }

    std::wstring Copy() const { return copyFolder_.File(L"Melvane_un_asa.exe"); }

    // An empty mode removes the variable rather than setting it empty; the Success case relies on
    // this to get the sample's default behaviour.
    std::vector<Event> Run(const std::wstring& mode, const std::wstring& uninstaller)
    {
        ::SetEnvironmentVariableW(L"MELVANE_SAMPLE_UNINSTALL", mode.empty() ? nullptr : mode.c_str());
        EventLog log;
        {
            // The runner lives in its own block, so it is destroyed after the wait and before the
            // log's events are read.
            UnInstaller runner(log.Callback(), uninstaller, product_.Path());
            runner.Run();
            EXPECT_TRUE(runner.WaitForRun(kRunBoundMs));
        }
        return log.Events();
    }

    TempFolder product_{L"Melvane"};
    // The blank in this folder name exercises quoting of the uninstaller path on the command line.
    TempFolder copyFolder_{L"un copy"};
};

// The first event of every run that gets as far as starting the uninstaller; the missing-file case
// never reports it.
const Event kStarted{UNIST_CODE_PROGRESS, 0.0, L""};

struct UninstallCase {
    const char* name;
    const wchar_t* mode;
    std::vector<Event> events;
    // Whether the product folder is expected to be gone after the run.
    bool removed;
};

// Lets gtest name a failing parameter by its case name instead of dumping its bytes.
void PrintTo(const UninstallCase& c, std::ostream* out)
{
    *out << c.name;
}

class UninstallCases : public InstalledProduct, public ::testing::WithParamInterface<UninstallCase> {};

// Besides the exact events, the product folder must be removed or kept as the case says, and the
// copy that was run must still exist afterwards.
TEST_P(UninstallCases, ReportsExactlyTheEventsOfTheUninstaller)
{
    EXPECT_EQ(Run(GetParam().mode, Copy()), GetParam().events);
    EXPECT_EQ(!Utils::DirectoryExists(product_.Path()), GetParam().removed);
    EXPECT_TRUE(Utils::FileExists(Copy()));
}

// Success reports progress from 0 to 1.0 and then a success event carrying 0.0. Silent runs report
// a success event carrying 1.0 instead. Fail and Error stop after the first progress step, with
// the uninstaller's message as the text.
INSTANTIATE_TEST_SUITE_P(
    SampleUninstaller, UninstallCases,
    ::testing::Values(
        UninstallCase{"Success",
                      L"",
                      {kStarted,
                       {UNIST_CODE_PROGRESS, 0.1, L""},
                       {UNIST_CODE_PROGRESS, 0.25, L""},
                       {UNIST_CODE_PROGRESS, 0.5, L""},
                       {UNIST_CODE_PROGRESS, 0.75, L""},
                       {UNIST_CODE_PROGRESS, 1.0, L""},
                       {UNIST_CODE_SUCCESS, 0.0, L""}},
                      true},
        // A failure printed just before the uninstaller ends is still read.
        UninstallCase{"Fail",
                      L"fail",
                      {kStarted, {UNIST_CODE_PROGRESS, 0.1, L""}, {UNIST_CODE_ERROR, 0.0, L"安装包卸载失败"}},
                      false},
        UninstallCase{"Error",
                      L"error",
                      {kStarted,
                       {UNIST_CODE_PROGRESS, 0.1, L""},
                       {UNIST_CODE_ERROR, 0.0, L"卸载程序被拒绝访问"}},
                      false},
        UninstallCase{"SilentSuccess", L"silent", {kStarted, {UNIST_CODE_SUCCESS, 1.0, L""}}, true},
        // The exit code is not weighed: a silent end counts as done.
        UninstallCase{"SilentExitWithErrorCode", L"exit:3", {kStarted, {UNIST_CODE_SUCCESS, 1.0, L""}}, false},
        UninstallCase{"Crash", L"crash", {kStarted, {UNIST_CODE_SUCCESS, 1.0, L""}}, false}),
    [](const ::testing::TestParamInfo<UninstallCase>& info) { return info.param.name; });

// With no file at the path nothing starts: the only event is a fail carrying 1.0 and that message,
// and the installed program is untouched.
TEST_F(InstalledProduct, MissingUninstallerStartsNothing)
{
    EXPECT_EQ(Run(L"", copyFolder_.File(L"gone.exe")),
              (std::vector<Event>{{UNIST_CODE_FAIL, 1.0, L"可执行卸载文件不存在"}}));
    EXPECT_TRUE(Utils::FileExists(product_.File(L"Melvane.exe")));
}

TEST_F(InstalledProduct, OnlyUtf8ChangesTheCodePage)
{
    // The size is asserted first so that events[2] below is a valid index.
    const std::vector<Event> events = Run(L"gbk-error", Copy());
    ASSERT_EQ(events.size(), 3u);
    // Encode=936 leaves the system code page in force.
    EXPECT_EQ(events[2], (Event{UNIST_CODE_ERROR, 0.0, Utils::ToWide("\xd0\xb6\xd4\xd8\xca\xa7\xb0\xdc", 0)}));
    EXPECT_NE(events[2].text, L"卸载失败");
}

// Only BuildCommandLine is exercised, so the null callback is never called.
TEST(UnInstallerCommandLine, QuotesTheProgramAndEndsWithTheFolder)
{
    UnInstaller runner(nullptr, L"C:\\Temp Dir\\Melvane_un_asa.exe", L"D:\\Apps\\Melvane");
    const std::wstring line = runner.BuildCommandLine();
    // rfind from position 0 can only match at the start, so this is a prefix check: the quoted
    // program, then /S, then -adminact=.
    EXPECT_EQ(line.rfind(L"\"C:\\Temp Dir\\Melvane_un_asa.exe\" /S -adminact=", 0), 0u) << line.c_str();
    EXPECT_NE(line.find(L" -authorizationact="), std::wstring::npos);
    // The install folder is passed last and unquoted after _?=, even when it has no blank.
    const std::wstring tail = L" -console=show _?=D:\\Apps\\Melvane";
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
}

// A real uninstaller copy exists, so the only reason for failure is the 1000-character folder
// making the command line too long.
TEST(UnInstallerRun, CommandLineTooLongStartsNoChild)
{
    TempFolder folder;
    const std::wstring copy = folder.File(L"Melvane_un_asa.exe");
    ASSERT_TRUE(::CopyFileW((Utils::ModuleFolder() + L"\\sample-uninstaller.exe").c_str(), copy.c_str(), FALSE));
    EventLog log;
    {
        UnInstaller runner(log.Callback(), copy, L"C:\\" + std::wstring(1000, L'a'));
        runner.Run();
        EXPECT_TRUE(runner.WaitForRun(kRunBoundMs));
    }
    // The start event is still reported, followed by a fail that carries 2.0 and no text.
    EXPECT_EQ(log.Events(), (std::vector<Event>{kStarted, {UNIST_CODE_FAIL, 2.0, L""}}));
}

struct UninstallParseCase {
    const char* name;
    std::wstring text;
    std::vector<Event> events;
    // What Parse returns for the whole text.
    int result;
};

void PrintTo(const UninstallParseCase& c, std::ostream* out)
{
    *out << c.name;
}

class UnInstallerParse : public ::testing::TestWithParam<UninstallParseCase> {};

// Parse works line by line on text given directly, reporting each recognised key through the
// callback.
TEST_P(UnInstallerParse, SendsTheEventsOfEachLine)
{
    EventLog log;
    UnInstaller runner(log.Callback(), L"u.exe", L"C:\\P");
    EXPECT_EQ(runner.Parse(GetParam().text), GetParam().result);
    EXPECT_EQ(log.Events(), GetParam().events);
}

// Lines may end in CRLF, LF or nothing. A blank after State= is accepted. An Error line with no
// text still yields an event, with empty text. Fail and Error make Parse return 1000, Success
// returns 1, and progress alone returns 0. The install keys InstPath, Message and Encode yield no
// events here.
INSTANTIATE_TEST_SUITE_P(
    Lines, UnInstallerParse,
    ::testing::Values(
        UninstallParseCase{"Progress", L"Progress=0.5\r\n", {{5002, 0.5, L""}}, 0},
        UninstallParseCase{"Success", L"State= Success\r\n", {{5003, 0.0, L""}}, 1},
        UninstallParseCase{"Fail", L"State=Fail", {{5005, 0.0, L"安装包卸载失败"}}, 1000},
        UninstallParseCase{"EmptyError", L"Error=", {{5005, 0.0, L""}}, 1000},
        UninstallParseCase{"InstallKeysAreNotUninstallKeys", L"InstPath=C:\\P\nMessage=hi\nEncode=936", {}, 0}),
    [](const ::testing::TestParamInfo<UninstallParseCase>& info) { return info.param.name; });

} // namespace
