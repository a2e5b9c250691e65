/*
 * Tests the step of CDownloadInstaller that copies the old uninstaller, uninst.ep, to a fixed name
 * in the temporary folder before running it. An earlier file under that name must be replaced. A
 * copy that cannot be replaced must never run, and an unreadable source must leave no copy behind.
 * Each fixture points TMP at its own temporary folder and puts back the earlier value in TearDown.
 * Run drives the controller until the first event that ends the uninstall.
 */
#include "CDownloadInstaller.h"
#include "EventLog.h"
#include "InstallerConfig.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "Utils/FileSystem.h"
#include "Utils/SystemInfo.h"
#include "Utils/UniqueHandle.h"
#include "WorkflowEventCodes.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// An uninstall event that ends the chain.
bool EndsUninstall(const Event& e)
{
    // Progress events do not end the chain; only these three codes do.
    return e.code == UNIST_CODE_FAIL || e.code == UNIST_CODE_ERROR || e.code == UNIST_CODE_SUCCESS;
}

// The old uninstaller is copied to a fixed name in the temporary folder and
// run from there with the installer's rights. Each test has a temporary
// folder of its own; the sample uninstaller answers "State=Fail", which ends
// the chain before any download.
class UninstallerCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallerConfig::Get().InsNew = false;
        ::SetEnvironmentVariableW(L"TMP", temp_.Path().c_str());
        ::SetEnvironmentVariableW(L"MELVANE_SAMPLE_UNINSTALL", L"fail");
        ASSERT_TRUE(::CopyFileW((Utils::ModuleFolder() + L"\\sample-uninstaller.exe").c_str(),
                                product_.File(L"uninst.ep").c_str(), FALSE));
        // Computed after TMP is changed; the assertion below proves the copy name lands inside
        // this test's folder and not in the real temporary folder.
        copyPath_ = Utils::GetTempFolder() + CDownloadInstaller::kUninstallerCopyName;
        ASSERT_EQ(copyPath_.rfind(temp_.Path(), 0), 0u);
    }
    void TearDown() override
    {
        ::SetEnvironmentVariableW(L"MELVANE_SAMPLE_UNINSTALL", nullptr);
        ::SetEnvironmentVariableW(L"TMP", originalTemp_.c_str());
    }

    std::vector<Event> Run()
    {
        EventLog log;
        CDownloadInstaller controller(log.Callback(), L"", L"", L"", true, true, true);
        controller.Init(L"http://127.0.0.1:9/never", product_.File(L"uninst.ep"), product_.Path(), true, true, false,
                        false, L"");
        controller.Start();
        // The returned events stop at the first one EndsUninstall accepts, so later download
        // stages never enter the comparison.
        return log.WaitUntil(EndsUninstall);
    }

    // Creates or truncates the file at the copy's name with no sharing. The handle closes when the
    // function returns, so the controller meets an ordinary closed file. The bytes start with MZ
    // so the file looks like an executable at a glance.
    void Plant(const std::string& bytes)
    {
        Utils::UniqueHandle file(
            ::CreateFileW(copyPath_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    }

    // GetEnvironmentVariableW returns 0 for a missing variable and the size it needs when the
    // buffer is too small; both cases yield an empty string here.
    static std::wstring Environment(const wchar_t* name)
    {
        wchar_t buffer[MAX_PATH] = {};
        const DWORD length = ::GetEnvironmentVariableW(name, buffer, MAX_PATH);
        return length < MAX_PATH ? buffer : L"";
    }

    // Member initialisers run at construction, before SetUp changes TMP, so this holds the value
    // to restore.
    std::wstring originalTemp_ = Environment(L"TMP");
    TempFolder temp_{L"temp"};
    TempFolder product_{L"Melvane"};
    std::wstring copyPath_;
};

TEST_F(UninstallerCopy, AnEarlierCopyIsReplacedByTheOldUninstaller)
{
    // A planted file differs in content from uninst.ep, so the byte comparison at the end shows
    // whether it was replaced.
    Plant("MZ an earlier file under the copy's name");
    const std::vector<Event> events = Run();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().code, UNIST_CODE_PROGRESS);
    // A first event of progress and a last event of error show that the real uninstaller ran and
    // answered State=Fail.
    EXPECT_EQ(events.back(), (Event{UNIST_CODE_ERROR, 0.0, L"安装包卸载失败"})) << ::testing::PrintToString(events);
    EXPECT_EQ(ReadFile(copyPath_), ReadFile(product_.File(L"uninst.ep")));
}

TEST_F(UninstallerCopy, ACopyThatCannotBeReplacedNeverRuns)
{
    // An earlier copy held open without delete sharing can be neither deleted
    // nor overwritten; it is a runnable uninstaller, so running it would show.
    ASSERT_TRUE(::CopyFileW(product_.File(L"uninst.ep").c_str(), copyPath_.c_str(), FALSE));
    // With only FILE_SHARE_READ, the held copy can be neither deleted nor written while this
    // handle lives.
    Utils::UniqueHandle held(
        ::CreateFileW(copyPath_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);

    const std::vector<Event> events = Run();
    // A single fail event with no progress shows the controller gave up instead of running the
    // stale copy.
    EXPECT_EQ(events, (std::vector<Event>{{UNIST_CODE_FAIL, 1.0, L"可执行卸载文件不存在"}}));
}

TEST_F(UninstallerCopy, AnUnreadableOldUninstallerNeverRunsTheEarlierCopy)
{
    Plant("MZ an earlier file under the copy's name");
    // Opened with no sharing, so the controller cannot read the source to copy it.
    Utils::UniqueHandle locked(::CreateFileW(product_.File(L"uninst.ep").c_str(), GENERIC_READ, 0, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(locked);

    const std::vector<Event> events = Run();
    EXPECT_EQ(events, (std::vector<Event>{{UNIST_CODE_FAIL, 1.0, L"可执行卸载文件不存在"}}));
    // The earlier planted file must be removed too, so a later run cannot mistake it for a fresh
    // copy.
    EXPECT_FALSE(Utils::FileExists(copyPath_));
}

} // namespace
