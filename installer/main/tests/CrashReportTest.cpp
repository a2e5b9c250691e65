// The installer's crash filter in a real crash: a child process that starts
// analytics as the installer does and then crashes. What it queued, and the
// crash reports, leave before the process ends: posted to the collector, or,
// when no collector can be reached, staged for the next run.
#include "InstallerTestSupport.h"
#include "TrackerTestSupport.h"

#include "Utils/FileSystem.h"
#include "Utils/Text.h"
#include "Utils/UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kClosedPortUrl = "http://127.0.0.1:9/sa?project=pc";

std::wstring Wide(const std::string& text)
{
    return Utils::ToWide(text, Utils::kUtf8CodePage);
}

// "tk_task_name" of a task, the event's name otherwise.
std::vector<std::string> Names(const std::vector<Json::Value>& records)
{
    std::vector<std::string> names;
    for (const Json::Value& record : records) {
        const Json::Value& properties = record["properties"];
        names.push_back(properties.isMember("tk_task_name") ? properties["tk_task_name"].asString()
                                                             : record["event"].asString());
    }
    return names;
}

class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bin_ = folder_.WidePath() + L"bin";
        ASSERT_TRUE(Utils::CreateDirectories(bin_));
        ASSERT_TRUE(::CopyFileW((Utils::ModuleFolder() + L"\\crash_probe.exe").c_str(),
                                (bin_ + L"\\crash_probe.exe").c_str(), FALSE));
    }

    void TearDown() override
    {
        for (const std::string& name : appNames_) Utils::RemoveDirectoryTree(Wide(DefaultDataFolder(name)));
    }

    // The probe's next runs report as an application no other run uses.
    void NewApplication()
    {
        const std::string suffix = "." + UniqueName("crash");
        appName_ = "Melvane" + suffix;
        appNames_.push_back(appName_);
        ::WritePrivateProfileStringW(L"Install", L"DlAppNameSuffix", Wide(suffix).c_str(),
                                     (bin_ + L"\\TavikInstallerConfig.ini").c_str());
    }

    std::string DistinctId() const
    {
        return ReadIni(DefaultDataFolder(appName_) + appName_ + "_TKSConfigure.ini", "Base", "DistinctId");
    }

    // Runs the probe posting to url; its exit code, 0 when it did not end.
    DWORD Crash(const std::string& url, const std::wstring& args)
    {
        ::SetEnvironmentVariableW(L"MELVANE_ANALYTICS_URL", Wide(url).c_str());
        std::wstring commandLine = L"\"" + bin_ + L"\\crash_probe.exe\" " + args;
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        const BOOL started =
            ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
        ::SetEnvironmentVariableW(L"MELVANE_ANALYTICS_URL", nullptr);
        if (!started) {
            ADD_FAILURE() << "cannot start the probe: " << ::GetLastError();
            return 0;
        }
        Utils::UniqueHandle thread(pi.hThread);
        Utils::UniqueHandle process(pi.hProcess);
        DWORD code = 0;
        if (::WaitForSingleObject(process.Get(), 120000) == WAIT_OBJECT_0) {
            ::GetExitCodeProcess(process.Get(), &code);
        } else {
            ADD_FAILURE() << "the probe did not end";
            ::TerminateProcess(process.Get(), 0);
            ::WaitForSingleObject(process.Get(), 10000);
        }
        return code;
    }

    Collector collector_{"ok"};
    TempFolder folder_;
    std::string appName_;
    std::vector<std::string> appNames_;
    std::wstring bin_;
};

TEST_F(CrashReportTest, ReportsLeaveBeforeTheCrashedProcessEnds)
{
    struct Case {
        const char* name;
        std::wstring args;
        bool collectorReachable;
    };
    const Case cases[] = {
        {"main thread", L"", true},
        {"worker thread", L"worker", true},
        {"no collector", L"", false},
    };
    const std::vector<std::string> expected{u8"崩溃之前", u8"崩溃退出", "AppCrashed"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewApplication();
        // The system's own handling still ends the process, with the
        // exception's code.
        EXPECT_EQ(Crash(c.collectorReachable ? collector_.Url() : kClosedPortUrl, c.args),
                  static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
        const std::vector<Json::Value> records =
            c.collectorReachable ? collector_.Records(DistinctId()) : StagedRecords(appName_);
        EXPECT_EQ(Names(records), expected);
        if (records.size() == expected.size()) {
            EXPECT_EQ(records[2]["properties"]["app_crashed_reason"].asString(), u8"崩溃");
        }
        if (c.collectorReachable) {
            EXPECT_EQ(collector_.Requests(DistinctId()).size(), 1u);
        }
    }
}

} // namespace
