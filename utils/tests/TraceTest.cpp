#include "DebugRun.h"
#include "TempFolder.h"
#include "TestFiles.h"

#include "Utils/Text.h"
#include "Utils/Trace.h"
#include "Utils/TraceFile.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Trace, LinesAndThreadNamesReachTheDebugger)
{
    const DebugRun run = RunProbeUnderDebugger(L"trace");
    EXPECT_EQ(run.exitCode, 0u);

    // A line written through the macro: real ids, local time, tag and line.
    const std::wregex traced(LR"(<P(\d{5,})><T(\d{5,})><(\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{3})>)"
                             LR"(\(EmitTrace\)<(\d{4,})>: probe line 42\r\n)");
    bool sawTraced = false;
    for (const auto& line : run.lines) {
        std::wsmatch m;
        if (std::regex_match(line, m, traced)) {
            sawTraced = true;
            SYSTEMTIME now{};
            ::GetLocalTime(&now);
            EXPECT_EQ(std::stoi(m[3].str()), now.wYear);
        }
    }
    EXPECT_TRUE(sawTraced);

    // Widths are minimums: a seven-digit id is printed whole; percent signs in
    // an argument pass through.
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(),
                        L"<P1234567><T00042><2026-01-02 03:04:05.006>(Tag::Fn)<0007>: 100% done\r\n"),
              run.lines.end());

    // Worker threads trace their begin and end under the thread entry's tag.
    int begins = 0, ends = 0;
    for (const auto& line : run.lines) {
        if (line.find(L"(Utils::Thread::CallBack)") != std::wstring::npos) {
            begins += line.find(L": THREAD BEGIN\r\n") != std::wstring::npos;
            ends += line.find(L": THREAD END\r\n") != std::wstring::npos;
        }
    }
    EXPECT_EQ(begins, 2);
    EXPECT_EQ(ends, 2);

    // Thread names: "ABDEF" as given, the unnamed one as "t" + its id.
    ASSERT_EQ(run.threadNames.size(), 2u);
    EXPECT_EQ(run.threadNames[0].second, "ABDEF");
    const DWORD unnamedId = static_cast<DWORD>(std::stoul(run.stdoutLine.substr(run.stdoutLine.find('=') + 1)));
    EXPECT_EQ(run.threadNames[1].second, "t" + std::to_string(unnamedId));
    EXPECT_EQ(run.threadNames[1].first, unnamedId);
}

} // namespace

namespace {

// Lines traced from several threads at once reach the log file whole, each
// once: the file is shared by every thread of the process.
TEST(TraceFile, LinesFromManyThreadsStayWhole)
{
    TempFolder folder;
    const std::wstring path = folder.File(L"trace.log");
    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    {
        Utils::TraceFile log;
        ASSERT_TRUE(log.Open(path));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i) TRACE(L"thread %d line %d 线程\r\n", t, i);
            });
        }
        for (std::thread& thread : threads) thread.join();
    }

    const std::string text = ReadFile(path);
    std::vector<std::vector<bool>> seen(kThreads, std::vector<bool>(kLines, false));
    size_t lines = 0;
    for (size_t begin = 0; begin < text.size();) {
        size_t end = text.find("\r\n", begin);
        ASSERT_NE(end, std::string::npos) << "unterminated: " << text.substr(begin);
        const std::string line = text.substr(begin, end - begin);
        int t = -1, i = -1, consumed = 0;
        const size_t body = line.find(">: thread ");
        ASSERT_NE(body, std::string::npos) << line;
        ASSERT_EQ(line.compare(0, 2, "<P"), 0) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + body, ">: thread %d line %d %n", &t, &i, &consumed), 2) << line;
        ASSERT_EQ(line.substr(body + consumed), u8"线程") << line;
        ASSERT_TRUE(t >= 0 && t < kThreads && i >= 0 && i < kLines) << line;
        EXPECT_FALSE(seen[t][i]) << line;
        seen[t][i] = true;
        ++lines;
        begin = end + 2;
    }
    EXPECT_EQ(lines, static_cast<size_t>(kThreads * kLines));
}

} // namespace
