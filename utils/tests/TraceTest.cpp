#include "DebugRun.h"

#include "Utils/Text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <regex>
#include <string>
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
