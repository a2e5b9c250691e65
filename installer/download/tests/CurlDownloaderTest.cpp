/*
 * Tests the downloader objects built on CurlClient through an Owner that records the events they
 * send. The tests call Start, wait for the final event with WaitFinal, and then compare the event
 * list and the server's request log. Cases cover the retry budget that stalled and cut transfers
 * spend, and the digest check against the URL's digest segment. They also cover resuming after a
 * silent server, compressed answers, destruction during a run or during the digest check, progress
 * values, and an empty target. A last test checks which downloader type each -downloadtype switch
 * creates.
 */
#include "CCurlDownloader.h"
#include "CMTCurlDownloader.h"
#include "CWinDownloader.h"
#include "DlServer.h"
#include "DownloadOwner.h"
#include "DownloaderSelection.h"
#include "DownloadTestSupport.h"
#include "TempFolder.h"

#include "InstallerConfig.h"
#include "Utils/CommandLine.h"
#include "Utils/Digest.h"
#include "Utils/Text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <vector>

namespace {

constexpr long long kMiB = 1048576;

// One retry-budget case: the first `failures` GETs get the `failure` answer, and `final` is the
// event expected after the start event.
struct BudgetCase {
    const char* name;
    int failures;
    const char* failure;
    Event final;
};

// Lets gtest print a case by its name.
void PrintTo(const BudgetCase& c, std::ostream* out)
{
    *out << c.name;
}

class DownloaderBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(DownloaderBudget, RetriesWithinBudget)
{
    const BudgetCase& c = GetParam();
    // The package sits just above the 1 MiB floor, and path is where the server serves it.
    const std::string path = DlServer::Publish(c.name, kMiB + 4096).path;
    std::string answers = "[";
    // Joins `failures` copies of the failing answer: for example, 2 stalls give [{"stall": 30},
    // {"stall": 30}].
    for (int i = 0; i < c.failures; ++i) answers += (i ? ", " : "") + std::string(c.failure);
    DlServer::Script(path, answers + "]");

    TempFolder folder;
    Owner owner;
    // A stalled answer then ends with libcurl's timeout code after a second.
    DownloadSettings settings;
    settings.stallSeconds = 1;
    CCurlDownloader downloader(owner.Callback(), DlServer::ProductUrl(c.name), folder.File(L"package.exe"),
                               settings);
    const auto started = std::chrono::steady_clock::now();
    downloader.Start();

    ExpectEvents(owner.WaitFinal(), {{DL_CODE_START, 1.0, L""}, c.final});
    // The failing GETs plus, on success, the one that delivered the package. timeout5 expects 6
    // GETs; timeout6 also expects 6 but ends in failure.
    const int attempts = c.failures + (c.final.code == DL_CODE_SUCCESS ? 1 : 0);
    EXPECT_EQ(DlServer::Count(DlServer::Requests(path), "GET"), attempts);
    // Each silent attempt ends within its stall limit (libcurl checks it
    // once a second), then the pause.
    const auto bound = std::chrono::milliseconds(attempts * (settings.stallSeconds * 1000 + 1500) +
                                                 c.failures * static_cast<long>(CCurlDownloader::kRetry.pauseMs));
    EXPECT_LT(std::chrono::steady_clock::now() - started, bound);
}

// A timeout costs 2 of the budget of 12, an interrupted transfer 1.
INSTANTIATE_TEST_SUITE_P(
    Download, DownloaderBudget,
    ::testing::Values(BudgetCase{"timeout5", 5, R"({"stall": 30})", {DL_CODE_SUCCESS, 0.0, L"LibCurl"}},
                      BudgetCase{"timeout6", 6, R"({"stall": 30})", {DL_CODE_FAIL, 28.0, L"LibCurl"}},
                      BudgetCase{"partial11", 11, R"({"drop_after": 1000})", {DL_CODE_SUCCESS, 0.0, L"LibCurl"}},
                      BudgetCase{"partial12", 12, R"({"drop_after": 1000})", {DL_CODE_FAIL, 18.0, L"LibCurl"}}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

class DownloaderDigest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(DownloaderDigest, ChecksThePackageDigest)
{
    const DigestCase& c = GetParam();
    // Publish puts the md5 in the URL in lower or upper case for "lower" and "upper", leaves the
    // digest segment out for "none", and uses any other string as the segment itself.
    const DlServer::Package package = DlServer::Publish(c.name, kMiB + 777, c.digest);

    TempFolder folder;
    Owner owner;
    CCurlDownloader downloader(owner.Callback(), DlServer::ProductUrl(c.name), folder.File(L"package.exe"));
    owner.Attach(&downloader);
    downloader.Start();

    ExpectEvents(owner.WaitFinal(), c.events);
    EXPECT_EQ(DlServer::Count(DlServer::Requests(package.path), "GET"), c.transfers);
    // Only a successful run leaves the package at the target.
    if (c.events.back().code == DL_CODE_SUCCESS) {
        EXPECT_EQ(Utils::FileMd5Hex(folder.File(L"package.exe")), package.md5);
    }
}

// The start event, the success event and the digest-mismatch report that the expected event lists
// share.
const Event kStart{DL_CODE_START, 1.0, L""};
const Event kSuccess{DL_CODE_SUCCESS, 0.0, L"LibCurl"};
const Event kMismatch{DL_CODE_REPORT, 0.0, L"curl文件md5校验失败"};

// A wrong URL digest is reported and followed by a retry, and the second mismatch ends in failure
// after two GETs. A missing digest segment is reported, but the download still succeeds, and the
// letter case of the digest does not matter.
INSTANTIATE_TEST_SUITE_P(
    Download, DownloaderDigest,
    ::testing::Values(
        DigestCase{"mismatch", "0123456789abcdef0123456789abcdef", 2,
                   {kStart, kMismatch, {DL_CODE_RETRY, 0.0, L"LibCurl"}, kStart, kMismatch,
                    {DL_CODE_FAIL, 0.0, L"LibCurl"}}},
        DigestCase{"nodigest", "none", 1, {kStart, {DL_CODE_REPORT, 0.0, L"curl获取url-md5失败"}, kSuccess}},
        DigestCase{"uppercase", "upper", 1, {kStart, kSuccess}},
        DigestCase{"lowercase", "lower", 1, {kStart, kSuccess}}),
    [](const ::testing::TestParamInfo<DigestCase>& info) { return std::string(info.param.name); });

// A server (or a link on the way) that goes silent in the middle of the body
// ends the attempt at the stall limit; the next one resumes where it ended.
TEST(Downloader, SilentServerHalfWayIsResumed)
{
    const long long size = 2 * kMiB;
    const DlServer::Package package = DlServer::Publish("silent", size);
    // The first GET goes silent for 120 s after 1,000,000 bytes; with a 1 s stall limit, the
    // second GET resumes from there.
    DlServer::Script(package.path, R"([{"stall": 120, "after": 1000000}])");
    DownloadSettings settings;
    settings.stallSeconds = 1;
    TempFolder folder;
    Owner owner;
    CCurlDownloader downloader(owner.Callback(), DlServer::ProductUrl("silent"), folder.File(L"package.exe"),
                               settings);
    downloader.Start();

    ExpectEvents(owner.WaitFinal(), {kStart, kSuccess});
    EXPECT_EQ(Utils::FileMd5Hex(folder.File(L"package.exe")), package.md5);
    const std::vector<DlServer::Request> requests = DlServer::Requests(package.path);
    ASSERT_EQ(DlServer::Count(requests, "GET"), 2);
    EXPECT_EQ(requests.back().range, "bytes=1000000-");
}

// A server that compresses whatever a request allows it to: the package is
// asked for as stored and arrives intact.
TEST(Downloader, CompressingServerDeliversThePackageAsStored)
{
    const DlServer::Package package = DlServer::Publish("gzip", kMiB + 5000);
    // Compression is offered in the answers to every method.
    DlServer::Script(package.path, "[]", R"({"compress": true})", "*");
    TempFolder folder;
    Owner owner;
    CCurlDownloader downloader(owner.Callback(), DlServer::ProductUrl("gzip"), folder.File(L"package.exe"));
    owner.Attach(&downloader);
    downloader.Start();

    ExpectEvents(owner.WaitFinal(), {kStart, kSuccess});
    EXPECT_EQ(Utils::FileMd5Hex(folder.File(L"package.exe")), package.md5);
}

// Destroyed while it checks the digest, the downloader must not go on to
// report success: its owner would run the package.
TEST(Downloader, DestroyedDuringTheDigestCheckSendsNothingMore)
{
    // 96 MiB makes the digest check take long enough for the destruction to land inside it.
    const DlServer::Package package = DlServer::Publish("digeststop", 96 * kMiB);
    TempFolder folder;
    Owner owner;
    const std::wstring target = folder.File(L"package.exe");
    {
        CCurlDownloader downloader(owner.Callback(), DlServer::ProductUrl("digeststop"), target);
        downloader.Start();
        // The target appears when the transfer is complete, before the check.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (FileSize(target) != 96 * kMiB && std::chrono::steady_clock::now() < deadline) ::Sleep(1);
        // The target is at full size, so the transfer is done, and leaving the scope destroys the
        // downloader during its check.
        ASSERT_EQ(FileSize(target), 96 * kMiB);
    }
    // Milestones holds the events that were sent, and none of them may be success.
    for (const Event& e : owner.Milestones()) EXPECT_NE(e.code, DL_CODE_SUCCESS);
}

// Interrupted transfers resume; the digest computed along the way still
// stands for the whole file, so a wrong package is caught all the same.
TEST(Downloader, ResumedDownloadsAreCheckedWithTheWholeFilesDigest)
{
    // resumedgood carries the correct digest in lower case and needs 3 GETs. resumedbad carries a
    // wrong one, and its retry after the mismatch adds a fourth GET.
    const struct {
        const char* name;
        const char* digest;
        int transfers;
        std::vector<Event> events;
    } cases[] = {
        {"resumedgood", "lower", 3, {kStart, kSuccess}},
        {"resumedbad", "0123456789abcdef0123456789abcdef", 4,
         {kStart, kMismatch, {DL_CODE_RETRY, 0.0, L"LibCurl"}, kStart, kMismatch, {DL_CODE_FAIL, 0.0, L"LibCurl"}}},
    };
    for (const auto& c : cases) {
        const DlServer::Package package = DlServer::Publish(c.name, kMiB + 4321, c.digest);
        // The first two GETs are cut at 200000 and 300000 bytes, so the third resumes at 500000.
        DlServer::Script(package.path, R"([{"drop_after": 200000}, {"drop_after": 300000}])");
        TempFolder folder;
        Owner owner;
        CCurlDownloader downloader(owner.Callback(), DlServer::ProductUrl(c.name), folder.File(L"package.exe"));
        owner.Attach(&downloader);
        downloader.Start();

        ExpectEvents(owner.WaitFinal(), c.events);
        std::vector<DlServer::Request> gets;
        for (const DlServer::Request& request : DlServer::Requests(package.path)) {
            if (request.method == "GET") gets.push_back(request);
        }
        ASSERT_EQ(gets.size(), static_cast<size_t>(c.transfers)) << c.name;
        EXPECT_EQ(gets[2].range, "bytes=500000-") << c.name;
        // The streamed digest matches the package in both cases: the bad case fails only because
        // of the URL's digest segment.
        EXPECT_EQ(downloader.Client().StreamedMd5(), package.md5) << c.name;
    }
}

TEST(Downloader, ReportsProgressAsFractions)
{
    const std::string path = DlServer::Publish("progress", 3 * kMiB).path;
    // At 1 MiB/s the 3 MiB take about three seconds, which gives many progress reports.
    DlServer::Script(path, "[]", R"({"rate": 1048576})");
    TempFolder folder;
    Owner owner;
    CCurlDownloader downloader(owner.Callback(), DlServer::ProductUrl("progress"), folder.File(L"package.exe"));
    downloader.Start();

    ExpectEvents(owner.WaitFinal(), {kStart, kSuccess});
    const std::vector<double> values = owner.ProgressValues();
    ASSERT_FALSE(values.empty());
    // Each value is a fraction in (0, 1] and never goes down.
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_GT(values[i], 0.0);
        EXPECT_LE(values[i], 1.0);
        if (i > 0) {
            EXPECT_GE(values[i], values[i - 1]);
        }
    }
}

TEST(Downloader, DestructionEndsTheRunAndItsThread)
{
    const std::string path = DlServer::Publish("destroy", 2 * kMiB).path;
    DlServer::Script(path, "[]", R"({"stall": 60})");
    TempFolder folder;
    Owner owner;
    std::wstring part;
    const auto started = std::chrono::steady_clock::now();
    {
        CCurlDownloader downloader(owner.Callback(), DlServer::ProductUrl("destroy"), folder.File(L"package.exe"));
        // The working file's path is taken before Start so it can be checked after the downloader
        // is gone.
        part = downloader.Client().GetPath(true);
        downloader.Start();
        // Waits up to 20 s for the stalled GET to reach the server.
        for (int i = 0; i < 400 && DlServer::Count(DlServer::Requests(path), "GET") == 0; ++i) ::Sleep(50);
    }
    // Destruction must not wait out the 60 s stall.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    owner.ExpectOnlyStartAndSilence();
    // The working file must be gone after destruction.
    EXPECT_EQ(FileSize(part), -1);
}

TEST(Downloader, EmptyPathFailsAtOnce)
{
    Owner owner;
    // With an empty target, the run fails right after the start event, with the value 1.0.
    CCurlDownloader downloader(owner.Callback(), DlServer::ProductUrl("none"), L"");
    downloader.Start();
    ExpectEvents(owner.WaitFinal(), {kStart, {DL_CODE_FAIL, 1.0, L""}});
}

TEST(DownloaderSelection, TypesSelectTheirDownloaders)
{
    struct Case {
        const wchar_t* switchValue;
        DownloaderKind kind;
    };
    // Only 2 and 3 pick other downloaders; every other value, numeric or not, gives the
    // single-stream one.
    const Case cases[] = {
        {L"0", DownloaderKind::SingleStream}, {L"1", DownloaderKind::SingleStream},
        {L"4", DownloaderKind::SingleStream}, {L"abc", DownloaderKind::SingleStream},
        {L"2", DownloaderKind::System},       {L"3", DownloaderKind::MultiPart},
    };
    for (const Case& c : cases) {
        InstallerConfig config;
        config.ApplyCommandLine(Utils::CommandLine(std::wstring(L"setup.exe -downloadtype=") + c.switchValue));
        EXPECT_EQ(SelectDownloader(config.DownloadType), c.kind) << c.switchValue;
        // No owner callback is needed, because only the type of the created object is checked.
        const auto downloader = CreateDownloader(config.DownloadType, nullptr, L"http://127.0.0.1/", L"x.exe");
        CDownloader* const made = downloader.get();
        // The dynamic_cast to the class of the expected kind must succeed.
        const bool right = c.kind == DownloaderKind::System      ? dynamic_cast<CWinDownloader*>(made) != nullptr
                           : c.kind == DownloaderKind::MultiPart ? dynamic_cast<CMTCurlDownloader*>(made) != nullptr
                                                                 : dynamic_cast<CCurlDownloader*>(made) != nullptr;
        EXPECT_TRUE(right) << c.switchValue;
    }
}

} // namespace
