#include "CMTCurlDownloader.h"
#include "DlServer.h"
#include "DownloadOwner.h"
#include "DownloaderSelection.h"
#include "DownloadTestSupport.h"
#include "TempFolder.h"

#include "Utils/Digest.h"
#include "Utils/Text.h"
#include "Utils/UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Two ranges of 10 MiB for the two-range downloader; the server cuts the
// package at 60 %, in the second range.
constexpr long long kSize = 2 * CMTCurlDownloader::kPartSize;
constexpr long long kHalf = kSize / 2;
constexpr long long kCut = kSize * 6 / 10;

const Event kStart{DL_CODE_START, 1.0, L""};
const Event kSuccess{DL_CODE_SUCCESS, 0.0, L"LibCurl"};

Event Final(int code, double value)
{
    return {code, value, L"LibCurl"};
}

Event Mismatch(int type)
{
    return {DL_CODE_REPORT, 0.0, type == 3 ? L"mtcurl文件md5校验失败" : L"curl文件md5校验失败"};
}

std::string Range(long long from, long long to)
{
    return "bytes=" + std::to_string(from) + "-" + (to < 0 ? "" : std::to_string(to));
}

// The GET requests that continue the package from the cut, and those that
// fetch it from its first byte (the single stream sends no range then).
std::vector<std::string> Continued(int type)
{
    return {Range(kCut, type == 3 ? kSize - 1 : -1)};
}

std::vector<std::string> Whole(int type)
{
    if (type == 3) return {Range(0, kHalf - 1), Range(kHalf, kSize - 1)};
    return {""};
}

// What the next Start after the failed run does with the kept data.
enum class Next {
    Continues,                // asks only for the missing bytes
    StartsOver,               // the validator changed between the runs: from byte 0
    ContinuesThenStartsOver,  // continues, the digest fails, fetched again from byte 0
    ChangesUnderIt,           // the continued range is answered whole (If-Range): from byte 0
};

struct KeptCase {
    const char* name;
    int type;              // download type: 1 single stream, 3 two ranges
    bool sameObject;       // the same downloader's next Start (the retry button), else a new one (a later run)
    const char* digest;    // of the product route, as in DlServer::SetProduct
    const char* validators;       // the server's, as in DlServer::SetValidators
    const char* laterValidators;  // after the failed run; nullptr: unchanged
    bool spoil;            // a kept byte is changed between the runs
    Next next;
    const char* ifRange;   // sent with the continued ranges
    bool succeeds;
};

void PrintTo(const KeptCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr const char* kV1 = R"({"etag": "\"v1\""})";
constexpr const char* kV2 = R"({"etag": "\"v2\""})";
constexpr const char* kDateOnly = R"({"etag": null, "last_modified": "Sat, 12 Dec 2026 10:00:00 GMT"})";
constexpr const char* kWrongDigest = "0123456789abcdef0123456789abcdef";

// Names of the files in folder that match pattern.
std::vector<std::wstring> FileNames(const std::wstring& folder, const std::wstring& pattern = L"*")
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

void WriteFile(const std::wstring& path, const std::string& content)
{
    Utils::UniqueHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(file && ::WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
}

void FlipByte(const std::wstring& path, long long offset)
{
    Utils::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    LARGE_INTEGER at{};
    at.QuadPart = offset;
    unsigned char byte = 0;
    DWORD done = 0;
    ASSERT_TRUE(::SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) &&
                ::ReadFile(file.Get(), &byte, 1, &done, nullptr) && done == 1);
    byte ^= 0xFF;
    ASSERT_TRUE(::SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) &&
                ::WriteFile(file.Get(), &byte, 1, &done, nullptr) && done == 1);
}

template <typename T>
std::vector<T> From(const std::vector<T>& items, size_t first)
{
    return std::vector<T>(items.begin() + static_cast<std::ptrdiff_t>(std::min(first, items.size())), items.end());
}

class KeptData : public ::testing::TestWithParam<KeptCase> {};

// A run whose package the server cuts at 60 % and then refuses ends in FAIL
// and leaves 60 % in the cache folder; the next Start, of the same downloader
// or of a new one, against a server that answers again, goes on from there.
TEST_P(KeptData, NextStartGoesOnFromTheKeptBytes)
{
    const KeptCase& c = GetParam();
    const DlServer::Package package = DlServer::Publish(c.name, kSize, c.digest);
    const std::string file = std::string(c.name) + ".bin";
    DlServer::SetValidators(file, c.validators);
    DlServer::Script(package.path, "[]", R"({"cut_at": )" + std::to_string(kCut) + "}");

    TempFolder cache;
    // The package's kept data: <md5>.<hash of the validator>.part0 and .part1.
    const std::wstring md5 = Utils::ToWide(c.digest == std::string("lower") ? package.md5 : c.digest,
                                           Utils::kAnsiCodePage);
    const auto keptBytes = [&cache, &md5] {
        long long bytes = 0;
        for (const std::wstring& name : FileNames(cache.Path(), md5 + L".*.part?")) bytes += FileSize(cache.File(name));
        return bytes;
    };
    // Another package's data goes once the digest is known; files of other
    // names stay.
    const std::wstring stale = cache.File(L"ffffffffffffffffffffffffffffffff.00000000.part1");
    WriteFile(stale, "old");
    WriteFile(cache.File(L"other.part0"), "not ours");

    DownloadSettings settings;
    settings.cacheFolder = cache.Path();
    const std::wstring target = cache.File(L"package.exe");
    Owner first;
    std::unique_ptr<CDownloader> downloader =
        CreateDownloader(c.type, first.Callback(), DlServer::ProductUrl(c.name), target, settings);
    first.Attach(downloader.get());
    downloader->Start();
    if (c.type == 3) {
        ExpectEvents(first.WaitFinal(), {kStart, Final(DL_CODE_RETRY, 22.0), kStart, Final(DL_CODE_FAIL, 22.0)});
    } else {
        ExpectEvents(first.WaitFinal(), {kStart, Final(DL_CODE_FAIL, 22.0)});
    }
    EXPECT_EQ(FileSize(stale), -1);
    EXPECT_EQ(keptBytes(), kCut);

    if (c.laterValidators) DlServer::SetValidators(file, c.laterValidators);
    if (c.spoil) {
        const std::vector<std::wstring> first = FileNames(cache.Path(), md5 + L".*.part0");
        ASSERT_EQ(first.size(), 1u);
        FlipByte(cache.File(first[0]), 1000);
    }
    // Slow enough for progress reports when only the rest is fetched.
    DlServer::Script(package.path, "[]", c.next == Next::Continues ? R"({"rate": 4194304})" : "{}");
    const size_t requestsBefore = DlServer::Requests(package.path).size();

    Owner later;
    Owner* owner = &first;
    if (!c.sameObject) {
        // A later run: the first process's downloader is gone.
        first.Attach(nullptr);
        downloader.reset();
        owner = &later;
        downloader = CreateDownloader(c.type, later.Callback(), DlServer::ProductUrl(c.name), target, settings);
        later.Attach(downloader.get());
    }
    const size_t eventsBefore = owner->Milestones().size();
    const size_t progressBefore = owner->ProgressValues().size();
    downloader->Start();
    const std::vector<Event> events = From(owner->WaitFinal(c.sameObject ? 2 : 1), eventsBefore);

    std::vector<Event> expected;
    switch (c.next) {
    case Next::Continues:
    case Next::StartsOver:
        expected = {kStart, kSuccess};
        break;
    case Next::ContinuesThenStartsOver:
        expected = {kStart, Mismatch(c.type), Final(DL_CODE_RETRY, 0.0), kStart};
        if (c.succeeds) {
            expected.push_back(kSuccess);
        } else {
            expected.push_back(Mismatch(c.type));
            expected.push_back(Final(DL_CODE_FAIL, 0.0));
        }
        break;
    case Next::ChangesUnderIt:
        // The single stream starts over within the attempt; the two ranges
        // end the run, and a RETRY of their own starts it over.
        expected = {kStart, kSuccess};
        if (c.type == 3) expected = {kStart, Final(DL_CODE_RETRY, 23.0), kStart, kSuccess};
        break;
    }
    ExpectEvents(events, expected);

    // What the server was asked for and sent in the later run.
    std::vector<std::string> continued = Continued(c.type);
    std::vector<std::string> whole = c.next == Next::Continues ? std::vector<std::string>() : Whole(c.type);
    if (c.next == Next::StartsOver) continued.clear();
    std::multiset<std::string> rangesContinued;
    std::multiset<std::string> rangesWhole;
    long long servedWhole = 0;
    long long servedContinued = 0;
    for (const DlServer::Request& request : From(DlServer::Requests(package.path), requestsBefore)) {
        if (request.method != "GET") continue;
        if (request.ifRange.empty()) {
            rangesWhole.insert(request.range);
            servedWhole += request.sent;
        } else {
            EXPECT_EQ(request.ifRange, c.ifRange);
            rangesContinued.insert(request.range);
            servedContinued += request.sent;
        }
    }
    EXPECT_EQ(rangesContinued, std::multiset<std::string>(continued.begin(), continued.end()));
    EXPECT_EQ(rangesWhole, std::multiset<std::string>(whole.begin(), whole.end()));
    EXPECT_EQ(servedWhole, whole.empty() ? 0 : kSize);
    // Answered whole instead, the continued range's answer is cut short.
    if (c.next != Next::ChangesUnderIt) {
        EXPECT_EQ(servedContinued, continued.empty() ? 0 : kSize - kCut);
    }

    if (c.next == Next::Continues) {
        // The bar starts where the kept bytes end.
        const std::vector<double> progress = From(owner->ProgressValues(), progressBefore);
        ASSERT_FALSE(progress.empty());
        EXPECT_GE(progress.front(), 0.6);
    }

    // Once the whole package was fetched, nothing of it is kept: it is in
    // place, or, rejected, deleted (by the owner, for the single stream).
    std::vector<std::wstring> left = {L"other.part0"};
    if (c.succeeds) {
        EXPECT_EQ(Utils::FileMd5Hex(target), package.md5);
        left.push_back(L"package.exe");
    } else if (FileSize(target) >= 0) {
        left.push_back(L"package.exe");
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(FileNames(cache.Path()), left);
}

INSTANTIATE_TEST_SUITE_P(
    Cache, KeptData,
    ::testing::Values(
        KeptCase{"t1_later_run", 1, false, "lower", kV1, nullptr, false, Next::Continues, "\"v1\"", true},
        KeptCase{"t3_later_run", 3, false, "lower", kV1, nullptr, false, Next::Continues, "\"v1\"", true},
        KeptCase{"t1_retry_button", 1, true, "lower", kV1, nullptr, false, Next::Continues, "\"v1\"", true},
        KeptCase{"t3_retry_button", 3, true, "lower", kV1, nullptr, false, Next::Continues, "\"v1\"", true},
        KeptCase{"t1_date_only", 1, false, "lower", kDateOnly, nullptr, false, Next::Continues,
                 "Sat, 12 Dec 2026 10:00:00 GMT", true},
        KeptCase{"t3_date_only", 3, false, "lower", kDateOnly, nullptr, false, Next::Continues,
                 "Sat, 12 Dec 2026 10:00:00 GMT", true},
        KeptCase{"t1_new_validator", 1, false, "lower", kV1, kV2, false, Next::StartsOver, "", true},
        KeptCase{"t3_new_validator", 3, false, "lower", kV1, kV2, false, Next::StartsOver, "", true},
        KeptCase{"t1_spoiled", 1, false, "lower", kV1, nullptr, true, Next::ContinuesThenStartsOver, "\"v1\"", true},
        KeptCase{"t3_spoiled", 3, false, "lower", kV1, nullptr, true, Next::ContinuesThenStartsOver, "\"v1\"", true},
        KeptCase{"t1_spoiled_for_good", 1, false, kWrongDigest, kV1, nullptr, false, Next::ContinuesThenStartsOver,
                 "\"v1\"", false},
        KeptCase{"t3_spoiled_for_good", 3, false, kWrongDigest, kV1, nullptr, false, Next::ContinuesThenStartsOver,
                 "\"v1\"", false},
        KeptCase{"t1_changed_under_retry", 1, true, "lower", kV1, kV2, false, Next::ChangesUnderIt, "\"v1\"", true},
        KeptCase{"t3_changed_under_retry", 3, true, "lower", kV1, kV2, false, Next::ChangesUnderIt, "\"v1\"", true}),
    [](const ::testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });

} // namespace
