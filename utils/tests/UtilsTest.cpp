/*
 * Unit tests for the utility library: command-line parsing, text conversion and formatting, file
 * system, system information, processes, threads, pipes and the message pump. The single-instance
 * and process-list tests start utils_probe.exe in "hold" mode. Such a child keeps its guard until
 * its standard input is closed, so each test closes it and waits before finishing. Locale changes
 * go through ScopedLocale so that they are undone when the test ends.
 */
#include "ChildProcess.h"
#include "ScopedLocale.h"
#include "TempFolder.h"

#include "Utils/CommandLine.h"
#include "Utils/CurlErrorText.h"
#include "Utils/Exception.h"
#include "Utils/FileSystem.h"
#include "Utils/Messages.h"
#include "Utils/Pipe.h"
#include "Utils/Process.h"
#include "Utils/SingleInstance.h"
#include "Utils/Stopwatch.h"
#include "Utils/SystemInfo.h"
#include "Utils/Text.h"
#include "Utils/Thread.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::wstring, std::wstring>>;

// The first token is the program with an empty value. A dashed key splits at its first '='. A
// repeated key keeps its first value. A value after a space becomes a key of its own. A token
// without a leading dash is kept whole. Quotes are removed, keeping the spaces inside them.
TEST(CommandLine, SplitsArgumentsIntoOrderedKeys)
{
    struct Case {
        const wchar_t* line;
        Entries expected;
    };
    const Case cases[] = {
        {L"setup.exe -key=3 -flag", {{L"setup.exe", L""}, {L"-key", L"3"}, {L"-flag", L""}}},
        {L"setup.exe -a=1=2", {{L"setup.exe", L""}, {L"-a", L"1=2"}}},
        {L"setup.exe -a=1 -a=2", {{L"setup.exe", L""}, {L"-a", L"1"}}},
        {L"setup.exe -downloadtype 2", {{L"setup.exe", L""}, {L"-downloadtype", L""}, {L"2", L""}}},
        {L"setup.exe a=1 -Key=x", {{L"setup.exe", L""}, {L"a=1", L""}, {L"-Key", L"x"}}},
        {L"\"C:\\My Dir\\setup.exe\" \"-instdir=C:\\Program Files\\M\"",
         {{L"C:\\My Dir\\setup.exe", L""}, {L"-instdir", L"C:\\Program Files\\M"}}},
        {L"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utils::CommandLine(c.line).Entries(), c.expected) << c.line;
    }
}

TEST(CommandLine, TypedLookups)
{
    const Utils::CommandLine cl(L"x.exe -i=12abc -n=abc -big=99999999999 -neg=-7 -t=true -T=TRUE -d=0.25x "
                                L"-dn=abc -dinf=1e999 -dnan=nan -e=");
    // GetInt reads leading digits, as "12abc" gives 12, and returns 0 for no digits or a value
    // beyond int.
    EXPECT_EQ(cl.GetInt(L"-i"), 12);
    EXPECT_EQ(cl.GetInt(L"-n"), 0);
    EXPECT_EQ(cl.GetInt(L"-big"), 0);
    EXPECT_EQ(cl.GetInt(L"-neg"), -7);
    EXPECT_EQ(cl.GetInt(L"-missing"), 0);
    EXPECT_TRUE(cl.GetBool(L"-t"));
    // GetBool matches only lower-case "true".
    EXPECT_FALSE(cl.GetBool(L"-T"));
    EXPECT_FALSE(cl.GetBool(L"-missing"));
    // GetDouble also takes a leading number ("0.25x"), but falls back to the default for
    // non-numbers, infinity and NaN.
    EXPECT_DOUBLE_EQ(cl.GetDouble(L"-d", 9.0), 0.25);
    EXPECT_DOUBLE_EQ(cl.GetDouble(L"-dn", 9.0), 9.0);
    EXPECT_DOUBLE_EQ(cl.GetDouble(L"-dinf", 9.0), 9.0);
    EXPECT_DOUBLE_EQ(cl.GetDouble(L"-dnan", 9.0), 9.0);
    EXPECT_DOUBLE_EQ(cl.GetDouble(L"-missing", 9.0), 9.0);
    // "-e=" is an assignment with an empty value. The program name is present but holds no
    // assignment.
    EXPECT_TRUE(cl.Has(L"-e"));
    EXPECT_TRUE(cl.HasAssignment(L"-e"));
    EXPECT_TRUE(cl.Has(L"x.exe"));
    EXPECT_FALSE(cl.HasAssignment(L"x.exe"));
    EXPECT_EQ(cl.GetString(L"-e"), L"");
}

TEST(Text, ChineseRoundTripsThroughUtf8AndCodePage936)
{
    const std::wstring chinese = L"\u5b89\u88c5\u6210\u529f Melvane \u5fae\u8f6f\u96c5\u9ed1";
    const std::string utf8 = Utils::ToNarrow(chinese, Utils::kUtf8CodePage);
    EXPECT_EQ(utf8, "\xe5\xae\x89\xe8\xa3\x85\xe6\x88\x90\xe5\x8a\x9f Melvane \xe5\xbe\xae\xe8\xbd\xaf\xe9\x9b\x85\xe9\xbb\x91");
    EXPECT_EQ(Utils::ToWide(utf8, Utils::kUtf8CodePage), chinese);

    const std::string gbk = Utils::ToNarrow(chinese, 936);
    EXPECT_EQ(gbk.substr(0, 4), "\xb0\xb2\xd7\xb0");  // 安装 in GBK
    // Code page 936 must round-trip the same text as UTF-8.
    EXPECT_EQ(Utils::ToWide(gbk, 936), chinese);

    EXPECT_EQ(Utils::ToWide("", Utils::kUtf8CodePage), L"");
    EXPECT_EQ(Utils::ToNarrow(L"", Utils::kUtf8CodePage), "");
}

TEST(Text, TrimAndReplaceAll)
{
    EXPECT_EQ(Utils::TrimLeft(L" \t a b \r\n"), L"a b \r\n");
    EXPECT_EQ(Utils::TrimRight(L" \t a b \r\n"), L" \t a b");
    EXPECT_EQ(Utils::Trim(L" \t a b \r\n"), L"a b");
    EXPECT_EQ(Utils::Trim(L"   "), L"");
    EXPECT_EQ(Utils::ReplaceAll(L"/${ROUTE}/x/${ROUTE}", L"${ROUTE}", L"r"), L"/r/x/r");
    // The search resumes after the inserted text, so this terminates.
    EXPECT_EQ(Utils::ReplaceAll(L"aa", L"a", L"aa"), L"aaaa");
    // An empty pattern returns the text unchanged rather than looping.
    EXPECT_EQ(Utils::ReplaceAll(L"abc", L"", L"x"), L"abc");
}

TEST(Text, FormatGeneralWritesADotWhateverTheLocale)
{
    const std::pair<double, const char*> cases[] = {
        {1234567.0, "1.23457e+06"}, {0.5, "0.5"}, {12.25, "12.25"}, {-2.5, "-2.5"},
        {100000.0, "100000"},       {3.0, "3"},   {-1e-7, "-1e-07"}, {1.0 / 3.0, "0.333333"},
    };
    // Each locale must exist on the system. FormatGeneral keeps %g's six significant digits but
    // always writes a dot.
    for (const char* locale : {"C", "German", "French_France.1252"}) {
        const ScopedLocale scoped(locale);
        ASSERT_TRUE(scoped.Active()) << locale;
        for (const auto& [value, text] : cases) EXPECT_EQ(Utils::FormatGeneral(value), text) << locale;
    }
    {
        // The locale really writes another separator, so the test above means something.
        const ScopedLocale german("German");
        char text[16];
        std::snprintf(text, sizeof(text), "%g", 12.25);
        EXPECT_STREQ(text, "12,25");
    }
}

TEST(Text, FormatWideAndDecimalText)
{
    wchar_t text[32];
    // The result counts characters written without the NUL: 8 + 1 + 4 + 1 + 2 = 16.
    EXPECT_EQ(Utils::FormatWide(text, 32, L"%08lX-%04x %02X", 0xABCDEFUL, 0x1fu, 7u), 16);
    EXPECT_STREQ(text, L"00ABCDEF-001f 07");
    // 3.75 printed with one decimal shows as 3.8. The count is 2 + 10 + 1 + 1 + 1 + 3 + 3 + 1 + 2
    // + 1 = 25.
    EXPECT_EQ(Utils::FormatWide(text, 32, L"%ls%lu_%u|%.1f MB|%d%%", L"下载", 4294967295UL, 3u, 1.25 * 3, -5), 25);
    EXPECT_STREQ(text, L"下载4294967295_3|3.8 MB|-5%");
    // Exactly filling the buffer fits; one more character is cut and reported.
    EXPECT_EQ(Utils::FormatWide(text, 6, L"%ls", L"12345"), 5);
    EXPECT_STREQ(text, L"12345");
    // When the text does not fit, the call returns -1 and leaves the first five characters with a
    // terminating NUL.
    EXPECT_EQ(Utils::FormatWide(text, 6, L"%ls", L"123456"), -1);
    EXPECT_STREQ(text, L"12345");
    EXPECT_EQ(Utils::FormatWide(text, 0, L"x"), -1);

    const std::pair<long long, const wchar_t*> numbers[] = {
        {0, L"0"}, {7, L"7"}, {-42, L"-42"}, {4294967295LL, L"4294967295"},
        {LLONG_MAX, L"9223372036854775807"}, {LLONG_MIN, L"-9223372036854775808"},
    };
    // LLONG_MIN has no positive long long counterpart, so it checks the negative edge.
    for (const auto& [value, expected] : numbers) EXPECT_EQ(Utils::DecimalText(value), expected);
}

TEST(Text, CurlErrorTextsForTheCodesADownloadMeets)
{
    EXPECT_STREQ(Utils::CurlErrorText(0), "No error");
    EXPECT_STREQ(Utils::CurlErrorText(7), "Couldn't connect to server");
    EXPECT_STREQ(Utils::CurlErrorText(18), "Transferred a partial file");
    EXPECT_STREQ(Utils::CurlErrorText(28), "Timeout was reached");
    EXPECT_STREQ(Utils::CurlErrorText(42), "Operation was aborted by an application callback");
    EXPECT_STREQ(Utils::CurlErrorText(-998), "Unknown error");
    EXPECT_STREQ(Utils::CurlErrorText(1000), "Unknown error");
}

TEST(FileSystem, CreateDirectoriesBuildsNestedFoldersAndRefusesLongPaths)
{
    TempFolder temp(L"root");
    // Start from a folder that does not exist yet.
    const std::wstring root = temp.File(L"new");
    const std::wstring nested = root + L"\\a\\b\\c";
    EXPECT_FALSE(Utils::DirectoryExists(root));
    EXPECT_TRUE(Utils::CreateDirectories(nested));
    EXPECT_TRUE(Utils::DirectoryExists(root + L"\\a"));
    EXPECT_TRUE(Utils::DirectoryExists(nested));
    // A trailing backslash on folders that already exist still succeeds.
    EXPECT_TRUE(Utils::CreateDirectories(nested + L"\\"));  // everything exists already

    std::wstring tooLong = root + L"\\";
    while (tooLong.size() <= 260) tooLong += L"x";
    EXPECT_FALSE(Utils::CreateDirectories(tooLong));
    EXPECT_FALSE(Utils::DirectoryExists(tooLong));

    // A file standing where a folder should be makes the creation fail.
    const std::wstring file = root + L"\\file";
    Utils::UniqueHandle h(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(h.Valid());
    h.Reset();
    // A file in the middle of the path fails the creation.
    EXPECT_FALSE(Utils::CreateDirectories(file + L"\\sub"));
    // So does a file in the place of the folder asked for.
    EXPECT_FALSE(Utils::CreateDirectories(file));
    EXPECT_FALSE(Utils::CreateDirectories(file + L"\\"));
}

TEST(SystemInfo, VersionNamesByNumbers)
{
    struct Case {
        unsigned major, minor, build;
        bool r2;
        const wchar_t* name;
    };
    // Unknown minors of a known major get "+", majors below 5 give "XP-", and versions past 10.0
    // other than 10.x fall back to dotted numbers. The R2 flag changes only the 5.2 name.
    const Case cases[] = {
        {0, 0, 0, false, L"XP-"},       {4, 9, 0, false, L"XP-"},       {5, 0, 2195, false, L"2K"},
        {5, 1, 2600, false, L"XP"},     {5, 2, 3790, false, L"Server 2003"},
        {5, 2, 3790, true, L"Server 2003 R2"},                          {5, 3, 0, false, L"XP+"},
        {6, 0, 6002, false, L"Vista"},  {6, 1, 7601, false, L"7"},       {6, 2, 9200, false, L"8"},
        {6, 3, 9600, false, L"8.1"},    {6, 4, 0, false, L"8.1+"},       {10, 0, 22000, false, L"10"},
        {10, 1, 0, false, L"10+"},      {11, 0, 22000, false, L"11.0.22000"},
        {7, 2, 5, false, L"7.2.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utils::OsVersionName(c.major, c.minor, c.build, c.r2), c.name) << c.major << "." << c.minor;
    }
}

TEST(SystemInfo, RunningSystemAndGuids)
{
    std::wstring name, version;
    Utils::GetOsVersion(name, version);
    EXPECT_EQ(name, L"Windows");
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    // RtlGetVersion from ntdll gives the version to compare with. Only the low 16 bits of the
    // build number are passed on, as OsVersionName is given them.
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    ASSERT_NE(rtlGetVersion, nullptr);
    rtlGetVersion(&info);
    EXPECT_EQ(version, Utils::OsVersionName(info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber & 0xFFFF,
                                            ::GetSystemMetrics(SM_SERVERR2) != 0));

    // The native system's architecture, not this process's: a 64-bit
    // build is never under WOW64, yet its system is 64-bit.
    SYSTEM_INFO native{};
    ::GetNativeSystemInfo(&native);
    const bool native64 = native.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
                          native.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64 ||
                          native.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64;
    EXPECT_EQ(Utils::Is64BitSystem(), native64);
    if (sizeof(void*) == 8) {
        EXPECT_TRUE(Utils::Is64BitSystem());
    }

    const GUID guid = {0x6B29FC40, 0xCA47, 0x10D8, {0x9D, 0x4A, 0x00, 0xC0, 0x4F, 0xD7, 0x09, 0x5A}};
    // Fields are written back to back with no dashes or braces: 32 hex digits.
    EXPECT_EQ(Utils::FormatGuid(guid), L"6B29FC40CA4710d89D4A00C04FD7095A");
    const std::wstring a = Utils::NewGuidString();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of(L"0123456789ABCDEFabcdef"), std::wstring::npos);
    // Two calls must give different GUIDs.
    EXPECT_NE(a, Utils::NewGuidString());
}

TEST(SystemInfo, TempFolderIsCreatedOrEmptyWhenTempIsMissing)
{
    const std::wstring folder = Utils::GetTempFolder();
    ASSERT_FALSE(folder.empty());
    // 29 is the length of the fixed folder name with its two backslashes.
    EXPECT_EQ(folder.substr(folder.size() - 29), L"\\~TavikTemp.92482B06FB471E17\\");
    EXPECT_TRUE(Utils::DirectoryExists(folder));
    // A second call returns the same folder.
    EXPECT_EQ(Utils::GetTempFolder(), folder);

    wchar_t saved[MAX_PATH] = {};
    ::GetEnvironmentVariableW(L"TMP", saved, MAX_PATH);
    ::SetEnvironmentVariableW(L"TMP", L"C:\\no-such-folder-for-melvane-tests");
    const std::wstring missing = Utils::GetTempFolder();
    ::SetEnvironmentVariableW(L"TMP", saved[0] ? saved : nullptr);
    EXPECT_EQ(missing, L"");
}

TEST(SingleInstance, SecondProcessHoldsNothingUntilTheFirstExits)
{
    const std::wstring name = L"UtilsTest_" + Utils::NewGuidString();

    ChildProcess first;
    ASSERT_TRUE(first.Start(L"utils_probe.exe", L"hold " + name));
    // The first child holds the guard. This process and a second child are then refused.
    ASSERT_EQ(first.ReadLine(), "1");

    Utils::SingleInstance mine(name);
    EXPECT_FALSE(mine.Acquire());
    EXPECT_FALSE(mine.Held());

    ChildProcess second;
    ASSERT_TRUE(second.Start(L"utils_probe.exe", L"hold " + name));
    EXPECT_EQ(second.ReadLine(), "0");
    second.CloseInput();
    EXPECT_EQ(second.Wait(), 0u);

    first.CloseInput();
    ASSERT_EQ(first.Wait(), 0u);
    // After the first child exits, this process takes the guard and a third child is refused.
    EXPECT_TRUE(mine.Acquire());
    EXPECT_TRUE(mine.Held());

    ChildProcess third;
    ASSERT_TRUE(third.Start(L"utils_probe.exe", L"hold " + name));
    EXPECT_EQ(third.ReadLine(), "0");
    third.CloseInput();
    third.Wait();

    mine.Release();
    EXPECT_FALSE(mine.Held());
}

// A child seen in the process list with its parent and file name, found by
// that name whatever its case, and a name no process has.
TEST(Process, ListShowsARunningChildWithItsParent)
{
    ChildProcess child;
    ASSERT_TRUE(child.Start(L"utils_probe.exe", L"hold UtilsTest_" + Utils::NewGuidString()));
    ASSERT_EQ(child.ReadLine(), "1");

    DWORD parent = 0;
    std::wstring name;
    // The callback returns true only on the child's entry, which ends the search and makes
    // FindProcess return true.
    EXPECT_TRUE(Utils::FindProcess([&](const Utils::ProcessEntry& entry) {
        if (entry.id != child.Id()) return false;
        parent = entry.parentId;
        name = entry.exeName;
        return true;
    }));
    EXPECT_EQ(parent, ::GetCurrentProcessId());
    EXPECT_EQ(::lstrcmpiW(name.c_str(), L"utils_probe.exe"), 0) << Utils::ToNarrow(name, CP_UTF8);
    EXPECT_TRUE(Utils::IsProcessRunning(L"UTILS_PROBE.exe"));
    // The whole file name is compared, ignoring case, so the name without ".exe" matches nothing.
    EXPECT_FALSE(Utils::IsProcessRunning(L"utils_probe"));
    EXPECT_FALSE(Utils::IsProcessRunning(L"melvane-no-such-program-" + Utils::NewGuidString() + L".exe"));

    child.CloseInput();
    EXPECT_EQ(child.Wait(), 0u);
}

TEST(Thread, RunsOnceJoinsAndNeverHangs)
{
    std::atomic<int> calls{0};
    DWORD ranOn = 0;
    struct Arg {
        std::atomic<int>* calls;
        DWORD* ranOn;
    } arg{&calls, &ranOn};
    {
        Utils::Thread thread(&arg, L"worker", [](void* p) {
            auto* a = static_cast<Arg*>(p);
            *a->ranOn = ::GetCurrentThreadId();
            ::Sleep(50);
            ++*a->calls;
        });
        ASSERT_TRUE(thread.Created());
        const DWORD id = thread.Id();
        // The thread is created suspended, so nothing has run before Resume.
        EXPECT_EQ(calls, 0);  // created suspended
        EXPECT_TRUE(thread.Resume());
        thread.Join();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(ranOn, id);
        // After Join the object reports id -1.
        EXPECT_EQ(thread.Id(), static_cast<DWORD>(-1));
    }
    {
        // Destroyed before being resumed: the function never runs.
        Utils::Thread never(&arg, L"never", [](void* p) { ++*static_cast<Arg*>(p)->calls; });
    }
    EXPECT_EQ(calls, 1);

    // A join from the thread itself returns instead of waiting forever.
    Utils::Thread* self = nullptr;
    // The thread joins itself. The poll allows 10 seconds for its id to become -1, which shows
    // that the join returned.
    self = new Utils::Thread(&self, L"self", [](void* p) { (*static_cast<Utils::Thread**>(p))->Join(); });
    self->Resume();
    const DWORD deadline = ::GetTickCount() + 10000;
    while (self->Id() != static_cast<DWORD>(-1) && ::GetTickCount() < deadline) ::Sleep(10);
    EXPECT_EQ(self->Id(), static_cast<DWORD>(-1));
    delete self;
}

TEST(Misc, PipeStopwatchAndException)
{
    Utils::Pipe pipe;
    DWORD written = 0, read = 0;
    ASSERT_TRUE(::WriteFile(pipe.WriteEnd(), "ok", 2, &written, nullptr));
    char buffer[4] = {};
    ASSERT_TRUE(::ReadFile(pipe.ReadEnd(), buffer, 2, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "ok");
    DWORD flags = 0;
    ::GetHandleInformation(pipe.ReadEnd(), &flags);
    // The read end is created inheritable, so a child process can be handed it.
    EXPECT_TRUE(flags & HANDLE_FLAG_INHERIT);

    Utils::Stopwatch watch;
    // Before Start the stopwatch reads 0.
    EXPECT_EQ(watch.Elapsed(), 0.0f);
    watch.Start();
    ::Sleep(30);
    EXPECT_GT(watch.Elapsed(), 0.0f);

    EXPECT_STREQ(Utils::Exception().what(), "Unknown exception");
    EXPECT_STREQ(Utils::Exception("boom").what(), "boom");
}

// quit starts true, so only a false returned by the pump after WM_QUIT can clear it.
struct PumpResult {
    bool idle = false;
    bool quit = true;
    bool quitKept = false;
    bool timerSeen = false;
};
// PumpTimer gets no user pointer, so the thread and the callback reach the result through this
// global.
PumpResult* g_pump = nullptr;

void CALLBACK PumpTimer(HWND, UINT, UINT_PTR, DWORD)
{
    g_pump->timerSeen = true;
}

DWORD WINAPI PumpThread(void*)
{
    PumpResult* r = g_pump;
    // With an empty queue, PumpMessages returns true at once instead of waiting.
    r->idle = Utils::PumpMessages(nullptr);
    // A timer with a callback shows that queued messages are dispatched.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 1, &PumpTimer);
    // Pumps up to 20 times until the 1 ms timer's callback has been dispatched.
    for (int i = 0; i < 20 && !r->timerSeen; ++i) Utils::PumpMessages(nullptr);
    ::KillTimer(nullptr, timer);
    ::PostQuitMessage(7);
    // After WM_QUIT the pump returns false. The message is left in the queue with wParam 7 for an
    // outer loop, which the PeekMessageW check confirms.
    r->quit = Utils::PumpMessages(nullptr);
    MSG msg{};
    r->quitKept = ::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && msg.wParam == 7;
    return 0;
}

// The pump runs on a thread of its own, so one that never returns fails the
// test at the bound instead of hanging it.
TEST(Messages, PumpReturnsWithoutMessagesDispatchesThemAndKeepsQuit)
{
    PumpResult result;
    g_pump = &result;
    Utils::UniqueHandle thread(::CreateThread(nullptr, 0, &PumpThread, nullptr, 0, nullptr));
    ASSERT_TRUE(thread);
    // The 10-second bound fails the test instead of hanging it if the pump never returns.
    ASSERT_EQ(::WaitForSingleObject(thread.Get(), 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(result.idle);
    EXPECT_TRUE(result.timerSeen);
    EXPECT_FALSE(result.quit);
    EXPECT_TRUE(result.quitKept);
}

} // namespace
