/*
 * Tests CurlClient against the local scripted download server. Each test creates a package on the
 * server and scripts how the server answers: cuts, stalls, silence, statuses or pacing. It then
 * calls Start once or more on one client and checks the returned code, the working file at
 * GetPath(true), the finished file at GetPath(false) and the requests the server logged. Resuming
 * is tested by calling Start again on the same client: a cut attempt keeps its bytes in the
 * working file, and the next GET asks for the range from that size. The fixture gives each test
 * its own TempFolder and a Progress that collects the percents passed to Progress::Sink, while
 * ThreadCount lets tests check that an attempt leaves no thread behind.
 */
#include "CurlClient.h"
#include "DlServer.h"
#include "DownloadTestSupport.h"
#include "TempFolder.h"

#include "Utils/Digest.h"
#include "Utils/FileSystem.h"
#include "Utils/Text.h"
#include "Utils/UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

namespace {

// One mebibyte, 2^20 bytes. Packages shorter than this come back as kTooSmall in the tests below,
// so most packages here are sized just above it.
constexpr long long kMiB = 1048576;

// Collects each percent the client reports. Sink has the progress callback's shape, gets this
// object back as its owner pointer and ignores the first three values.
struct Progress {
    std::vector<double> percents;
    static void Sink(void* owner, double, double, double percent)
    {
        static_cast<Progress*>(owner)->percents.push_back(percent);
    }
};

// Threads of this process now.
int ThreadCount()
{
    // The snapshot lists the threads of every process, so the loop keeps only those owned by this
    // one.
    Utils::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{};
    // Thread32First needs dwSize set to the structure's size before the first call.
    entry.dwSize = sizeof(entry);
    int count = 0;
    // The loop runs only while the snapshot handle converts to true and an entry is found, so a
    // snapshot that converts to false counts 0.
    for (BOOL more = snapshot && ::Thread32First(snapshot.Get(), &entry); more;
         more = ::Thread32Next(snapshot.Get(), &entry)) {
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) ++count;
    }
    return count;
}

class CurlClientTest : public ::testing::Test {
protected:
    // Builds the client's wide URL from the server's base address, which is read again at each
    // call.
    std::wstring Url(const std::string& path) const { return Utils::ToWide(DlServer::Base() + path, 0); }

    TempFolder folder_;
    Progress progress_;
};

TEST_F(CurlClientTest, FailedTransferKeepsWorkingFileAndResumesIt)
{
    // A 1.5 MiB package: the first GET is cut after 5000 bytes and every later one is answered
    // with 404.
    DlServer::CreatePackage("cc404.bin", kMiB + kMiB / 2);
    DlServer::Script("/cc404.bin", R"([{"drop_after": 5000}])", R"({"status": 404})");
    CurlClient client(Url("/cc404.bin"), folder_.File(L"cc404.bin"), nullptr, nullptr);

    // The cut leaves 5000 bytes in the working file and no finished file.
    EXPECT_EQ(client.Start(), CURLE_PARTIAL_FILE);
    EXPECT_EQ(FileSize(client.GetPath(true)), 5000);
    // The 404 met while resuming must neither truncate nor delete the 5000 kept bytes.
    EXPECT_EQ(client.Start(), CURLE_HTTP_RETURNED_ERROR);
    EXPECT_EQ(FileSize(client.GetPath(true)), 5000);
    EXPECT_EQ(FileSize(client.GetPath(false)), -1);

    const auto requests = DlServer::Requests("/cc404.bin");
    ASSERT_EQ(DlServer::Count(requests, "GET"), 2);
    // The second GET asked for the rest, starting from the kept size.
    EXPECT_EQ(requests.back().range, "bytes=5000-");
}

TEST_F(CurlClientTest, RefusesPackagesBelowOneMebibyteAfterBothLookups)
{
    struct Case {
        long long size;
        int result;
        int heads;
    };
    // One byte under the floor is refused after three HEADs on the package and no GET. Exactly
    // kMiB passes with one HEAD and one GET.
    for (const Case& c : {Case{kMiB - 1, CurlClient::kTooSmall, 3}, Case{kMiB, 0, 1}}) {
        const std::string name = "floor" + std::to_string(c.size) + ".bin";
        const std::string md5 = DlServer::CreatePackage(name, c.size);
        DlServer::SetProduct("floor" + std::to_string(c.size), name);
        // The product route with its route segment filled in.
        CurlClient client(Url("/software/floor" + std::to_string(c.size) + "/download_silent"),
                          folder_.File(Utils::ToWide(name, 0)), nullptr, nullptr);

        EXPECT_EQ(client.Start(), c.result) << c.size;
        // The product route leads to the package under its digest segment, and the server logs
        // these requests under that path.
        const auto requests = DlServer::Requests("/" + md5 + "/" + name);
        EXPECT_EQ(DlServer::Count(requests, "HEAD"), c.heads) << c.size;
        EXPECT_EQ(DlServer::Count(requests, "GET"), c.result == 0 ? 1 : 0) << c.size;
        // FileMd5Hex gives an empty string for a missing file, so a refused package must leave no
        // finished file behind.
        EXPECT_EQ(Utils::FileMd5Hex(client.GetPath(false)), c.result == 0 ? md5 : "") << c.size;
        // FileSize gives -1 for a missing file: in both cases no working file stays.
        EXPECT_EQ(FileSize(client.GetPath(true)), -1) << c.size;
    }
}

TEST_F(CurlClientTest, LookupFailuresEndWithoutTransfer)
{
    DlServer::CreatePackage("cc400.bin", 2 * kMiB);
    // Every HEAD of the package fails with 400, and /ccloop redirects to itself for any method, so
    // neither path yields a size.
    DlServer::Script("/cc400.bin", "[]", R"({"status": 400})", "HEAD");
    DlServer::Script("/ccloop", "[]", R"({"redirect": "/ccloop"})", "*");
    for (const char* path : {"/cc400.bin", "/ccloop"}) {
        CurlClient client(Url(path), folder_.File(L"lookup.bin"), nullptr, nullptr);
        // A failed size lookup is reported as kTooSmall, and no GET is sent.
        EXPECT_EQ(client.Start(), CurlClient::kTooSmall) << path;
        EXPECT_EQ(DlServer::Count(DlServer::Requests(path), "GET"), 0) << path;
    }
}

TEST_F(CurlClientTest, FailedSizeLookupsGoToTheSettingsSink)
{
    DlServer::CreatePackage("ccsink.bin", 2 * kMiB);
    DlServer::Script("/ccsink.bin", "[]", R"({"status": 400})", "HEAD");
    std::vector<long> statuses;
    DownloadSettings settings;
    // lookupFailed receives the HTTP status of each failed lookup.
    settings.lookupFailed = [&statuses](long status) { statuses.push_back(status); };
    CurlClient client(Url("/ccsink.bin"), folder_.File(L"ccsink.bin"), nullptr, nullptr, settings);

    EXPECT_EQ(client.Start(), CurlClient::kTooSmall);
    // The first HEAD and the second stage's own one.
    EXPECT_EQ(statuses, (std::vector<long>{400, 400}));
}

// A lookup answered with silence ends at the stall limit instead of holding
// the download up; the second lookup stage then finds the package.
TEST_F(CurlClientTest, SilentLookupEndsAtTheStallLimit)
{
    const std::string md5 = DlServer::CreatePackage("ccsilent.bin", kMiB + 1);
    // Only the first HEAD goes silent, for 120 s; later HEADs get the plain answer.
    DlServer::Script("/ccsilent.bin", R"([{"silent": 120}])", "{}", "HEAD");
    DownloadSettings settings;
    settings.stallSeconds = 1;
    CurlClient client(Url("/ccsilent.bin"), folder_.File(L"ccsilent.bin"), nullptr, nullptr, settings);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Start(), 0);
    // 20 s is far below the 120 s silence, so finishing in time shows that the 1 s stall limit
    // ended the lookup.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(Utils::FileMd5Hex(client.GetPath(false)), md5);
}

TEST_F(CurlClientTest, ResumesAtWorkingFileSizeWithoutNewLookup)
{
    const long long size = 3 * kMiB;
    const std::string md5 = DlServer::CreatePackage("ccresume.bin", size);
    // Slow enough for progress to be evaluated during the second transfer.
    DlServer::Script("/ccresume.bin", R"([{"drop_after": 1000000}])", R"({"rate": 1048576})");
    CurlClient client(Url("/ccresume.bin"), folder_.File(L"ccresume.bin"), &progress_, &Progress::Sink);

    // The first GET stops after 1,000,000 bytes. Later GETs run at 1 MiB/s, so the remaining
    // 2,145,728 bytes take about two seconds.
    EXPECT_EQ(client.Start(), CURLE_PARTIAL_FILE);
    EXPECT_EQ(FileSize(client.GetPath(true)), 1000000);
    // Clearing here leaves only the reports from the resumed transfer.
    progress_.percents.clear();
    EXPECT_EQ(client.Start(), 0);

    const auto requests = DlServer::Requests("/ccresume.bin");
    // Both attempts together send one HEAD: the resume does not look the size up again.
    EXPECT_EQ(DlServer::Count(requests, "HEAD"), 1);
    ASSERT_EQ(DlServer::Count(requests, "GET"), 2);
    EXPECT_EQ(requests.back().range, "bytes=1000000-");
    ASSERT_FALSE(progress_.percents.empty());
    // Progress counts the kept bytes, so the first report is at least 1,000,000 × 100 / 3,145,728
    // ≈ 31.8 percent.
    EXPECT_GE(progress_.percents.front(), 1000000.0 * 100 / size);
    for (double percent : progress_.percents) EXPECT_LE(percent, 100.0);
    EXPECT_EQ(Utils::FileMd5Hex(client.GetPath(false)), md5);
    EXPECT_EQ(FileSize(client.GetPath(true)), -1);
}

TEST_F(CurlClientTest, ResumesPackagesBeyondTwoGibibytes)
{
    // 2050 MiB + 5 = 2,149,580,805 bytes, past 2^31 = 2,147,483,648, so sizes and offsets need 64
    // bits. kept is 2,148,532,229.
    const long long size = (2048 + 2) * kMiB + 5;
    const long long kept = size - kMiB;
    // The server creates this package sparse.
    DlServer::CreatePackage("cc2g.bin", size, true);
    // At 700000 bytes/s the last MiB takes about 1.5 s.
    DlServer::Script("/cc2g.bin", "[]", R"({"rate": 700000})");
    CurlClient client(Url("/cc2g.bin"), folder_.File(L"cc2g.bin"), &progress_, &Progress::Sink);
    {
        // The server's package is zeros up to its last MiB, as is this file.
        Utils::UniqueHandle part(::CreateFileW(client.GetPath(true).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(part.Valid());
        LARGE_INTEGER end;
        // Extending the file to kept with SetEndOfFile gives it that length without writing its
        // bytes. CREATE_NEW fails if the file already exists, and the handle closes at the end of
        // the block, before Start opens the file.
        end.QuadPart = kept;
        ASSERT_TRUE(::SetFilePointerEx(part.Get(), end, nullptr, FILE_BEGIN));
        ASSERT_TRUE(::SetEndOfFile(part.Get()));
    }

    EXPECT_EQ(client.Start(), 0);
    EXPECT_EQ(FileSize(client.GetPath(false)), size);
    const auto requests = DlServer::Requests("/cc2g.bin");
    ASSERT_EQ(DlServer::Count(requests, "GET"), 1);
    // A single GET starts at the kept size, a value that does not fit in 32 bits.
    EXPECT_EQ(requests.back().range, "bytes=" + std::to_string(kept) + "-");
    ASSERT_FALSE(progress_.percents.empty());
    // With that much kept, the first report is at least about 99.95 percent.
    EXPECT_GE(progress_.percents.front(), 100.0 * kept / size);
    for (double percent : progress_.percents) EXPECT_LE(percent, 100.0);

    // Reads everything from offset kept to the end of the given file.
    auto tail = [&](const std::wstring& path) {
        std::ifstream file(std::filesystem::path(path), std::ios::binary);
        file.seekg(kept);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const std::string expected = tail(DlServer::Root() + L"\\cc2g.bin");
    EXPECT_EQ(expected.size(), static_cast<size_t>(kMiB));
    // Checking == with EXPECT_TRUE keeps a failure from printing two MiB-long strings.
    EXPECT_TRUE(tail(client.GetPath(false)) == expected);
}

TEST_F(CurlClientTest, FailedRenameIsAFailureAndKeepsTheWorkingFile)
{
    const long long size = kMiB + 10;
    const std::string md5 = DlServer::CreatePackage("ccrename.bin", size);
    const std::wstring target = folder_.File(L"ccrename.bin");
    // A folder with content stands where the package should go.
    ASSERT_TRUE(Utils::CreateDirectories(target + L"\\inside"));
    CurlClient client(Url("/ccrename.bin"), target, nullptr, nullptr);

    // The transfer completes, but the rename onto a directory fails, and the complete working file
    // stays.
    EXPECT_EQ(client.Start(), CurlClient::kRenameFailed);
    EXPECT_EQ(FileSize(client.GetPath(true)), size);

    // The complete working file only needs its rename now.
    ASSERT_TRUE(Utils::RemoveDirectoryTree(target));
    // With the folder gone, Start only renames the complete working file, so the server sees no
    // second GET.
    EXPECT_EQ(client.Start(), 0);
    EXPECT_EQ(Utils::FileMd5Hex(target), md5);
    EXPECT_EQ(DlServer::Count(DlServer::Requests("/ccrename.bin"), "GET"), 1);
}

TEST_F(CurlClientTest, ShortBodyUnderALongerContentLengthIsPartial)
{
    const long long size = kMiB + 20;
    const std::string md5 = DlServer::CreatePackage("cclie.bin", size);
    // The first answer declares a Content-Length of 1,049,000, but the package is 1,048,596 bytes,
    // 404 short of it.
    DlServer::Script("/cclie.bin", R"([{"length": 1049000}])");
    CurlClient client(Url("/cclie.bin"), folder_.File(L"cclie.bin"), nullptr, nullptr);

    // The short body is reported as a partial file even though every byte of the package arrived.
    EXPECT_EQ(client.Start(), CURLE_PARTIAL_FILE);
    EXPECT_EQ(FileSize(client.GetPath(true)), size);
    // The working file already holds the whole package: no second transfer.
    EXPECT_EQ(client.Start(), 0);
    EXPECT_EQ(Utils::FileMd5Hex(client.GetPath(false)), md5);
    EXPECT_EQ(DlServer::Count(DlServer::Requests("/cclie.bin"), "GET"), 1);
}

TEST_F(CurlClientTest, WorkingFileLongerThanThePackageIsReplaced)
{
    const std::string md5 = DlServer::CreatePackage("cclong.bin", kMiB + 10);
    CurlClient client(Url("/cclong.bin"), folder_.File(L"cclong.bin"), nullptr, nullptr);
    // Plants a working file of kMiB + 11 bytes, one more than the package.
    std::ofstream(std::filesystem::path(client.GetPath(true)), std::ios::binary) << std::string(kMiB + 11, 'x');

    EXPECT_EQ(client.Start(), 0);
    EXPECT_EQ(Utils::FileMd5Hex(client.GetPath(false)), md5);
    const auto requests = DlServer::Requests("/cclong.bin");
    ASSERT_EQ(DlServer::Count(requests, "GET"), 1);
    // An empty range means the GET carried no Range header: the over-long file was fetched whole
    // rather than resumed.
    EXPECT_EQ(requests.back().range, "");
}

// The digest computed while writing must be the finished file's whatever
// happened to the working file before or between attempts.
TEST_F(CurlClientTest, StreamedDigestIsTheFinishedFilesWhateverHappenedBefore)
{
    const long long size = kMiB + 300;
    const std::string md5 = DlServer::CreatePackage("ccstream.bin", size);
    // Keeps the package's bytes so the cases can plant working files built from them.
    std::string package;
    {
        std::ifstream file(std::filesystem::path(DlServer::Root() + L"\\ccstream.bin"), std::ios::binary);
        package.assign(std::istreambuf_iterator<char>(file), {});
    }
    ASSERT_EQ(package.size(), static_cast<size_t>(size));
    auto write = [](const std::wstring& path, const std::string& content) {
        std::ofstream(std::filesystem::path(path), std::ios::binary) << content;
    };
    struct Case {
        const char* name;
        bool cut;                                        // the first attempt is cut after 300000 bytes
        std::function<void(const std::wstring&)> before;  // done to the working file before the last attempt
        bool sameAsPackage;
        int transfers;
    };
    // In the altered case the 300000 kept bytes are overwritten with X, so the result differs from
    // the package but must still match its streamed digest. The cut-back case leaves 1000 bytes to
    // resume from, and the complete case needs no transfer.
    const Case cases[] = {
        {"fresh", false, nullptr, true, 1},
        {"resumed", true, nullptr, true, 2},
        {"altered between attempts", true,
         [&](const std::wstring& part) { write(part, std::string(300000, 'X')); }, false, 2},
        {"cut back between attempts", true,
         [&](const std::wstring& part) { write(part, package.substr(0, 1000)); }, true, 2},
        {"longer than the package", false,
         [&](const std::wstring& part) { write(part, package + "x"); }, true, 1},
        {"complete already", false, [&](const std::wstring& part) { write(part, package); }, true, 0},
    };
    // The server's log for the path grows over the cases, so GETs are checked as a running total.
    int served = 0;
    for (const Case& c : cases) {
        // Each case scripts the path anew, and cut cases drop the first GET at 300000 bytes.
        DlServer::Script("/ccstream.bin", c.cut ? R"([{"drop_after": 300000}])" : "[]");
        const std::wstring target = folder_.File(Utils::ToWide(c.name, 0));
        CurlClient client(Url("/ccstream.bin"), target, nullptr, nullptr);
        if (c.cut) {
            EXPECT_EQ(client.Start(), CURLE_PARTIAL_FILE) << c.name;
        }
        // For uncut cases there is no earlier attempt, so the change lands on a working file the
        // test makes itself.
        if (c.before) c.before(client.GetPath(true));

        EXPECT_EQ(client.Start(), 0) << c.name;
        const std::string fileMd5 = Utils::FileMd5Hex(target);
        // The digest built while writing must equal a fresh hash of the finished file, including
        // bytes kept from earlier attempts.
        EXPECT_EQ(client.StreamedMd5(), fileMd5) << c.name;
        EXPECT_EQ(fileMd5 == md5, c.sameAsPackage) << c.name;
        served += c.transfers;
        EXPECT_EQ(DlServer::Count(DlServer::Requests("/ccstream.bin"), "GET"), served) << c.name;
    }
}

// Each attempt hashes on a thread of its own, which must be gone when the
// attempt returns, however it ended, while the bytes received stay for the
// next attempt; a package several times the hasher's ring is hashed right
// across cut attempts that resume kept bytes.
TEST_F(CurlClientTest, HashingThreadEndsWithItsAttempt)
{
    // 5,243,003 bytes.
    const long long size = 5 * kMiB + 123;
    const std::string md5 = DlServer::CreatePackage("ccthreads.bin", size);
    // The first two GETs drop after 1,500,000 and 1,700,000 bytes, leaving 3,200,000 bytes for the
    // third GET to resume from.
    DlServer::Script("/ccthreads.bin", R"([{"drop_after": 1500000}, {"drop_after": 1700000}])");
    CurlClient client(Url("/ccthreads.bin"), folder_.File(L"ccthreads.bin"), nullptr, nullptr);
    // Baseline taken before any attempt; the count must return to it after each Start.
    const int threads = ThreadCount();

    EXPECT_EQ(client.Start(), CURLE_PARTIAL_FILE);
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(client.Start(), CURLE_PARTIAL_FILE);
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(FileSize(client.GetPath(true)), 3200000);
    EXPECT_EQ(client.Start(), 0);
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(client.StreamedMd5(), md5);
    EXPECT_EQ(Utils::FileMd5Hex(client.GetPath(false)), md5);

    // Aborted while it waits for more, with kept bytes and a ring gone round.
    const std::string path = "/ccthreads-abort.bin";
    // The file name is the path without its leading slash.
    DlServer::CreatePackage(path.substr(1), size);
    // The first attempt keeps 1,000,000 bytes, and the second stalls for 60 s after 2,000,000
    // more, so 3,000,000 bytes are kept.
    DlServer::Script(path, R"([{"drop_after": 1000000}, {"stall": 60, "after": 2000000}])");
    CurlClient aborted(Url(path), folder_.File(L"ccthreads-abort.bin"), nullptr, nullptr);
    EXPECT_EQ(aborted.Start(), CURLE_PARTIAL_FILE);
    int result = -1;
    std::thread transfer([&] { result = aborted.Start(); });
    // All but the last chunk reach the file while the server stalls.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits up to 60 s for the working file to come within 65536 bytes of 3,000,000.
    while (FileSize(aborted.GetPath(true)) < 3000000 - 65536 && std::chrono::steady_clock::now() < deadline) {
        ::Sleep(20);
    }
    EXPECT_EQ(ThreadCount(), threads + 2);  // the transfer's and its hasher
    aborted.Abort();
    transfer.join();
    EXPECT_EQ(result, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_EQ(ThreadCount(), threads);
    // Every byte received before the abort was written, so the file holds exactly 3,000,000 bytes.
    EXPECT_EQ(FileSize(aborted.GetPath(true)), 3000000);
}

TEST_F(CurlClientTest, AbortEndsTheTransfer)
{
    DlServer::CreatePackage("ccabort.bin", 2 * kMiB);
    // Every GET stalls for 60 s.
    DlServer::Script("/ccabort.bin", "[]", R"({"stall": 60})");
    CurlClient client(Url("/ccabort.bin"), folder_.File(L"ccabort.bin"), nullptr, nullptr);

    int result = -1;
    std::thread transfer([&] { result = client.Start(); });
    // Polls for up to 400 × 50 ms = 20 s until the GET reaches the server, then aborts.
    for (int i = 0; i < 400 && DlServer::Count(DlServer::Requests("/ccabort.bin"), "GET") == 0; ++i) ::Sleep(50);
    client.Abort();
    transfer.join();
    EXPECT_EQ(result, CURLE_ABORTED_BY_CALLBACK);
}

TEST_F(CurlClientTest, FileUrlInTheAnsiCodePage)
{
    // The file name holds é (U+00E9), a character outside ASCII.
    const std::wstring source = folder_.File(L"caf\u00e9.bin");
    {
        std::ofstream file(std::filesystem::path(source), std::ios::binary);
        // kMiB + 3 bytes keeps the copy above the size floor.
        file << std::string(kMiB + 3, 'x');
    }
    // The local path becomes a file URL, with backslashes turned into slashes.
    const std::wstring url = L"file:///" + Utils::ReplaceAll(source, L"\\", L"/");
    CurlClient client(url, folder_.File(L"copy.bin"), nullptr, nullptr);

    EXPECT_EQ(client.Start(), 0);
    EXPECT_EQ(Utils::FileMd5Hex(client.GetPath(false)), Utils::FileMd5Hex(source));
}

} // namespace
