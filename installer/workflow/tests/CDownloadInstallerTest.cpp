#include "CDownloadInstaller.h"
#include "CDownloader.h"
#include "DlServer.h"
#include "DownloadSettings.h"
#include "EventLog.h"
#include "InstallerConfig.h"
#include "TempFolder.h"
#include "Utils/Digest.h"
#include "Utils/FileSystem.h"
#include "Utils/Process.h"
#include "Utils/SystemInfo.h"
#include "Utils/Text.h"
#include "Utils/UniqueHandle.h"
#include "WorkflowEventCodes.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace {

constexpr const wchar_t* kPackageName = L"__Package_Melvane.exe";

// The position of the first event with code at or after from; -1 when none.
int Find(const std::vector<Event>& events, int code, int from = 0)
{
    for (int i = from; i < static_cast<int>(events.size()); ++i) {
        if (events[i].code == code) return i;
    }
    return -1;
}

int CountOf(const std::vector<Event>& events, int code)
{
    return static_cast<int>(std::count_if(events.begin(), events.end(), [code](const Event& e) { return e.code == code; }));
}

bool IsTerminal(const Event& e)
{
    return e.code == IST_CODE_SUCCESS || e.code == IST_CODE_FAIL || e.code == DL_CODE_FAIL ||
           e.code == UNIST_CODE_FAIL || e.code == UNIST_CODE_ERROR;
}

std::wstring Here()
{
    return Utils::ModuleFolder();
}

class Pipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallerConfig::Get().DownloadType = 1;
        InstallerConfig::Get().InsNew = false;
        // Each test has its own package and product id on the shared server.
        const std::string id = Utils::ToNarrow(Utils::NewGuidString(), CP_UTF8);
        const std::string file = "melvane-" + id + ".exe";
        ASSERT_TRUE(::CopyFileW((Here() + L"\\sample-package.exe").c_str(),
                                (DlServer::Root() + L"\\" + Utils::ToWide(file, CP_UTF8)).c_str(), FALSE));
        productId_ = id;
        productFile_ = file;
        DlServer::SetProduct(id, file);
        url_ = Utils::ToWide(DlServer::Base() + "/software/" + id, CP_UTF8);
    }

    // Runs one Start on controller into folder and waits for the chain to end.
    std::vector<Event> Run(CDownloadInstaller& controller, EventLog& log, const std::wstring& url,
                           const std::wstring& oldUninstaller, const std::wstring& folder)
    {
        controller.Init(url, oldUninstaller, folder, true, true, false, false, L"");
        controller.Start();
        return log.WaitUntil(IsTerminal);
    }

    // One Start on a controller of its own; the controller is destroyed
    // before returning, which waits for its workers, so every deletion its
    // handlers make after the last event has happened.
    std::vector<Event> RunOnce(const std::wstring& url, const std::wstring& folder)
    {
        EventLog log;
        CDownloadInstaller controller(log.Callback(), L"", L"", L"", true, true, true);
        return Run(controller, log, url, L"", folder);
    }

    std::string productId_;
    std::string productFile_;
    std::wstring url_;
};

TEST_F(Pipeline, FreshInstallDownloadsChecksAndRunsThePackage)
{
    // Single stream (the default), the system download service, two ranges.
    for (const int type : {1, 2, 3}) {
        SCOPED_TRACE("DownloadType " + std::to_string(type));
        InstallerConfig::Get().DownloadType = type;
        TempFolder folder(L"Melvane");
        EventLog log;
        std::vector<Event> events;
        {
            // Destroying the controller waits for its workers, so the package
            // deletion after 2003 has happened when the block ends.
            CDownloadInstaller controller(log.Callback(), L"", L"", L"", true, true, true);
            events = Run(controller, log, url_, L"", folder.Path());
        }

        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front().code, DL_CODE_START);
        const int success = Find(events, DL_CODE_SUCCESS);
        const int start = Find(events, IST_CODE_START, success);
        const int progress = Find(events, IST_CODE_PROGRESS, start);
        const int path = Find(events, IST_CODE_INSTALL_PATH, progress);
        const int exe = Find(events, IST_CODE_START_EXE, path);
        const int entry = Find(events, IST_CODE_UNINSTALL_EP, exe);
        const int done = Find(events, IST_CODE_SUCCESS, entry);
        ASSERT_TRUE(success > 0 && start > success && progress > start && path > progress && exe > path &&
                    entry > exe && done > entry)
            << ::testing::PrintToString(events);
        EXPECT_EQ(CountOf(events, IST_CODE_SUCCESS), 1);
        EXPECT_EQ(events[path].text, folder.Path());

        EXPECT_FALSE(Utils::FileExists(folder.File(kPackageName)));
        EXPECT_FALSE(Utils::FileExists(folder.File(std::wstring(kPackageName) + L".part")));
        EXPECT_TRUE(Utils::FileExists(folder.File(L"Melvane.exe")));
        EXPECT_TRUE(Utils::FileExists(folder.File(L"uninst.ep")));
        EXPECT_EQ(CDownloadInstaller::LastDeletedPackage(), folder.File(kPackageName));
    }
}

// The default downloader with its shipped stall limit: a server that goes
// silent half way through the package costs one attempt, the next resumes,
// and the install completes.
TEST_F(Pipeline, SilentServerHalfWayStillInstalls)
{
    const std::string md5 = Utils::FileMd5Hex(DlServer::Root() + L"\\" + Utils::ToWide(productFile_, CP_UTF8));
    const std::string path = "/" + md5 + "/" + productFile_;
    DlServer::Script(path, R"([{"stall": 120, "after": 500000}])");
    TempFolder folder(L"Melvane");
    const auto started = std::chrono::steady_clock::now();
    const std::vector<Event> events = RunOnce(url_, folder.Path());

    EXPECT_EQ(Find(events, DL_CODE_FAIL), -1) << ::testing::PrintToString(events);
    EXPECT_EQ(CountOf(events, IST_CODE_SUCCESS), 1) << ::testing::PrintToString(events);
    EXPECT_TRUE(Utils::FileExists(folder.File(L"Melvane.exe")));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(DownloadSettings::kStallSeconds));
    const std::vector<DlServer::Request> requests = DlServer::Requests(path);
    ASSERT_EQ(DlServer::Count(requests, "GET"), 2);
    EXPECT_EQ(requests.back().range, "bytes=500000-");
}

TEST_F(Pipeline, OldVersionIsUninstalledThenTheDownloadStartsByItself)
{
    TempFolder folder(L"Melvane");
    // An "old version": the uninstaller entry and a data file it will remove.
    ASSERT_TRUE(::CopyFileW((Here() + L"\\sample-uninstaller.exe").c_str(), folder.File(L"uninst.ep").c_str(), FALSE));
    {
        Utils::UniqueHandle old(::CreateFileW(folder.File(L"Melvane.dat").c_str(), GENERIC_WRITE, 0, nullptr,
                                              CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(old.Get(), "old", 3, &written, nullptr));
    }

    EventLog log;
    std::vector<Event> events;
    {
        CDownloadInstaller controller(log.Callback(), L"", L"", L"", true, true, true);
        events = Run(controller, log, url_, folder.File(L"uninst.ep"), folder.Path());
    }
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().code, UNIST_CODE_PROGRESS);
    EXPECT_EQ(CountOf(events, UNIST_CODE_START), 0);
    const int uninstalled = Find(events, UNIST_CODE_SUCCESS);
    const int download = Find(events, DL_CODE_START, uninstalled);
    const int installed = Find(events, IST_CODE_SUCCESS, download);
    EXPECT_TRUE(uninstalled > 0 && download > uninstalled && installed > download) << ::testing::PrintToString(events);

    // The uninstaller ran from its copy in the temporary folder; the new
    // version's files replaced the old ones.
    EXPECT_TRUE(Utils::FileExists(Utils::GetTempFolder() + CDownloadInstaller::kUninstallerCopyName));
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(::GetFileAttributesExW(folder.File(L"Melvane.dat").c_str(), GetFileExInfoStandard, &data));
    EXPECT_GT(data.nFileSizeLow, 1024u * 1024u);
    EXPECT_TRUE(Utils::FileExists(folder.File(L"Melvane.exe")));
}

// One run at a time: while a run is on, Init and Start are refused and
// change nothing; its last event lets the next one start.
TEST_F(Pipeline, RefusesASecondRunUntilTheFirstHasEnded)
{
    const std::string md5 = Utils::FileMd5Hex(DlServer::Root() + L"\\" + Utils::ToWide(productFile_, CP_UTF8));
    DlServer::Script("/" + md5 + "/" + productFile_, "[]", R"({"rate": 1000000})");
    TempFolder folder(L"Melvane");
    TempFolder other(L"other");
    EventLog log;
    CDownloadInstaller controller(log.Callback(), L"", L"", L"", true, true, true);
    ASSERT_TRUE(controller.Init(url_, L"", folder.Path(), true, true, false, false, L""));
    ASSERT_TRUE(controller.Start());
    EXPECT_TRUE(controller.Running());
    EXPECT_FALSE(controller.Start());
    EXPECT_FALSE(controller.Init(url_, L"", other.Path(), true, true, false, false, L""));
    std::vector<Event> events = log.WaitUntil(IsTerminal);
    ASSERT_EQ(events.back().code, IST_CODE_SUCCESS) << ::testing::PrintToString(events);
    EXPECT_EQ(CountOf(events, DL_CODE_START), 1);
    EXPECT_EQ(events[Find(events, IST_CODE_INSTALL_PATH)].text, folder.Path());
    EXPECT_FALSE(controller.Running());

    ASSERT_TRUE(controller.Init(url_, L"", other.Path(), true, true, false, false, L""));
    ASSERT_TRUE(controller.Start());
    const DWORD begin = ::GetTickCount();
    while (CountOf(log.Events(), IST_CODE_SUCCESS) < 2 && ::GetTickCount() - begin < 60000) ::Sleep(20);
    EXPECT_EQ(CountOf(log.Events(), IST_CODE_SUCCESS), 2) << ::testing::PrintToString(log.Events());
    EXPECT_TRUE(Utils::FileExists(other.File(L"Melvane.exe")));
}

// A package reports its result just before it ends, and a running program's
// file cannot be deleted. The result reaches the owner once the package has
// ended and its file is gone: what the owner records on it (the window its
// records, the silent mode its exit) never sees the package lying there.
TEST_F(Pipeline, TheResultComesOnceThePackageIsGone)
{
    const struct {
        const wchar_t* sample;
        int result;
    } cases[] = {{L"linger:2000", IST_CODE_SUCCESS}, {L"fail,linger:2000", IST_CODE_FAIL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Utils::ToNarrow(c.sample, CP_UTF8));
        ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", c.sample);
        TempFolder folder(L"Melvane");
        const std::wstring package = folder.File(kPackageName);
        EventLog log;
        const DownloadEventCallback record = log.Callback();
        std::atomic<int> packageAtResult{-1};
        std::vector<Event> events;
        {
            CDownloadInstaller controller(
                [&](int code, double value, const wchar_t* text) {
                    if (code == IST_CODE_SUCCESS || code == IST_CODE_FAIL) {
                        packageAtResult = Utils::FileExists(package) ? 1 : 0;
                    }
                    record(code, value, text);
                },
                L"", L"", L"", true, true, true);
            events = Run(controller, log, url_, L"", folder.Path());
        }
        ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", nullptr);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().code, c.result) << ::testing::PrintToString(events);
        EXPECT_EQ(packageAtResult, 0) << "the package still lay there when its result came";
    }
}

// A package that stays on after reporting its result does not keep the
// installer: its result comes a few seconds later, and the controller's
// destruction, as at exit, leaves the package running instead of waiting
// for it.
TEST_F(Pipeline, APackageThatStaysAfterItsResultDoesNotHoldTheExit)
{
    ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", L"linger:120000");
    TempFolder folder(L"Melvane");
    const std::wstring package = folder.File(kPackageName);
    std::vector<Event> events;
    {
        EventLog log;
        CDownloadInstaller controller(log.Callback(), L"", L"", L"", true, true, true);
        events = Run(controller, log, url_, L"", folder.Path());
    }
    ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", nullptr);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().code, IST_CODE_SUCCESS) << ::testing::PrintToString(events);
    // Still running: nobody waited for it.
    DWORD running = 0;
    Utils::FindProcess([&](const Utils::ProcessEntry& entry) {
        if (::lstrcmpiW(entry.exeName, kPackageName) != 0) return false;
        Utils::UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.id));
        wchar_t image[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        if (!process || !::QueryFullProcessImageNameW(process.Get(), 0, image, &size) ||
            ::lstrcmpiW(image, package.c_str()) != 0) {
            return false;
        }
        running = entry.id;
        return true;
    });
    EXPECT_NE(running, 0u) << "the controller's end waited for the package";
    Utils::UniqueHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, running));
    if (process) {
        ::TerminateProcess(process.Get(), 0);
        ::WaitForSingleObject(process.Get(), 10000);
    }
}

TEST_F(Pipeline, FailedDownloadsDeleteTheCurrentAndTheRememberedPackage)
{
    TempFolder first(L"first");
    TempFolder second(L"second");
    const std::wstring missing = Utils::ToWide(DlServer::Base() + "/nothing-here-" + productId_ + ".exe", CP_UTF8);
    std::vector<Event> events = RunOnce(missing, first.Path());
    ASSERT_EQ(events.back().code, DL_CODE_FAIL) << ::testing::PrintToString(events);
    EXPECT_FALSE(Utils::FileExists(first.File(kPackageName)));
    EXPECT_EQ(CDownloadInstaller::LastDeletedPackage(), first.File(kPackageName));

    // Something left at the remembered path goes with the next failure.
    Utils::UniqueHandle(::CreateFileW(first.File(kPackageName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                      nullptr));
    ASSERT_TRUE(Utils::FileExists(first.File(kPackageName)));
    events = RunOnce(missing, second.Path());
    ASSERT_EQ(events.back().code, DL_CODE_FAIL);
    EXPECT_FALSE(Utils::FileExists(first.File(kPackageName)));
    EXPECT_FALSE(Utils::FileExists(second.File(kPackageName)));
    EXPECT_EQ(CDownloadInstaller::LastDeletedPackage(), second.File(kPackageName));
}

TEST_F(Pipeline, DigestMismatchRetriesOnTheSameDownloader)
{
    DlServer::SetProduct(productId_, productFile_, "0123456789abcdef0123456789abcdef");
    TempFolder folder(L"Melvane");
    EventLog log;
    std::vector<Event> events;
    {
        // Destroying the controller waits for its workers, so the package
        // deletion after 2003 has happened when the block ends.
        CDownloadInstaller controller(log.Callback(), L"", L"", L"", true, true, true);
        events = Run(controller, log, url_, L"", folder.Path());
    }

    const int retry = Find(events, DL_CODE_RETRY);
    ASSERT_GT(retry, 0) << ::testing::PrintToString(events);
    EXPECT_EQ(events[retry - 1].code, DL_CODE_REPORT);
    EXPECT_EQ(events[retry + 1].code, DL_CODE_START);
    EXPECT_EQ(CountOf(events, DL_CODE_START), 2);
    EXPECT_EQ(events.back().code, DL_CODE_FAIL);
    EXPECT_EQ(CountOf(events, IST_CODE_START), 0);
    EXPECT_FALSE(Utils::FileExists(folder.File(kPackageName)));
}

// An update names the folder whose product must have ended before its Start
// (its owner waits for that product); Start itself goes straight to the
// old version's uninstaller, on its worker.
TEST_F(Pipeline, AnUpdateNamesTheFolderWhoseProductMustEndFirst)
{
    TempFolder folder(L"Melvane");
    ASSERT_TRUE(::CopyFileW((Here() + L"\\sample-uninstaller.exe").c_str(), folder.File(L"uninst.ep").c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW((Here() + L"\\Melvane.exe").c_str(), folder.File(L"Melvane.exe").c_str(), FALSE));

    EventLog log;
    {
        CDownloadInstaller controller(log.Callback(), L"", L"", L"", true, true, true);
        controller.Init(url_, folder.File(L"missing.ep"), folder.Path(), true, true, false, false, L"");
        EXPECT_EQ(controller.UninstallFolder(), L"");
        controller.Init(url_, folder.File(L"uninst.ep"), folder.Path(), true, true, false, false, L"");
        EXPECT_EQ(controller.UninstallFolder(), folder.Path());
        controller.Start();
        const std::vector<Event> events = log.WaitUntil(IsTerminal);
        EXPECT_EQ(events.front().code, UNIST_CODE_PROGRESS) << ::testing::PrintToString(events);
        EXPECT_GE(Find(events, UNIST_CODE_SUCCESS), 0) << ::testing::PrintToString(events);
        EXPECT_EQ(events.back().code, IST_CODE_SUCCESS);
    }
}

} // namespace
