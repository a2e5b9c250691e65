#include "ChildProcess.h"
#include "DlServer.h"
#include "InstallerTestSupport.h"
#include "TrackerTestSupport.h"

#include "Utils/FileSystem.h"
#include "Utils/SingleInstance.h"
#include "Utils/SystemInfo.h"
#include "Utils/Text.h"
#include "Utils/UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kRegistryKey = L"Software\\TavikSoft\\Melvane";

std::string Utf8(const std::wstring& text)
{
    return Utils::ToNarrow(text, Utils::kUtf8CodePage);
}

// The newest "Melvane_Setup_*.log" of the temporary folder.
std::wstring NewestDefaultLog()
{
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((std::wstring(temp) + L"Melvane_Setup_*.log").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return {};
    std::wstring newest;
    FILETIME newestTime{};
    do {
        if (newest.empty() || ::CompareFileTime(&found.ftLastWriteTime, &newestTime) > 0) {
            newest = std::wstring(temp) + found.cFileName;
            newestTime = found.ftLastWriteTime;
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return newest;
}

struct Outcome {
    DWORD exitCode = 0;
    std::string out;
    std::string err;
};

// Each test runs its own copy of the installer, with a configuration file
// beside it that points at the test server and names an analytics
// application of its own.
class SilentInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kRegistryKey);
        ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", nullptr);
        ::SetEnvironmentVariableW(L"MELVANE_ANALYTICS_URL", ToWide(collector_.Url()).c_str());
        id_ = UniqueName("silent");
        suffix_ = "." + id_;
        bin_ = folder_.WidePath() + L"bin";
        apps_ = folder_.WidePath() + L"Apps";
        product_ = apps_ + L"\\Melvane";
        ASSERT_TRUE(Utils::CreateDirectories(bin_));
        ASSERT_TRUE(::CopyFileW((TestFolder() + L"\\Melvane_Setup.exe").c_str(), (bin_ + L"\\Melvane_Setup.exe").c_str(),
                                FALSE));
        const std::string package = id_ + ".exe";
        ASSERT_TRUE(::CopyFileW((TestFolder() + L"\\sample-package.exe").c_str(),
                                (DlServer::Root() + L"\\" + ToWide(package)).c_str(), FALSE));
        DlServer::SetProduct(id_, package);
        Configure(ToWide(DlServer::Base() + "/software/" + id_));
    }

    void TearDown() override
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kRegistryKey);
        Utils::RemoveDirectoryTree(ToWide(DefaultDataFolder(AppName())));
    }

    void Configure(const std::wstring& url)
    {
        const std::wstring ini = bin_ + L"\\TavikInstallerConfig.ini";
        ::WritePrivateProfileStringW(L"Install", L"DownloadUrl", url.c_str(), ini.c_str());
        ::WritePrivateProfileStringW(L"Install", L"DownloadType", L"1", ini.c_str());
        ::WritePrivateProfileStringW(L"Install", L"DlAppNameSuffix", ToWide(suffix_).c_str(), ini.c_str());
    }

    std::string AppName() const { return "Melvane" + suffix_; }

    // Runs the installer with standard output and error in files; waits at
    // most two minutes.
    Outcome Install(const std::wstring& args)
    {
        Outcome run;
        const std::wstring run_id = std::to_wstring(++runs_);
        const std::wstring outPath = folder_.WidePath() + L"out" + run_id + L".txt";
        const std::wstring errPath = folder_.WidePath() + L"err" + run_id + L".txt";
        {
            SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
            Utils::UniqueHandle out(::CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                                  CREATE_ALWAYS, 0, nullptr));
            Utils::UniqueHandle err(::CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                                  CREATE_ALWAYS, 0, nullptr));
            if (!out || !err) {
                ADD_FAILURE() << "cannot create the output files: " << ::GetLastError();
                return run;
            }
            STARTUPINFOW si{};
            si.cb = sizeof(si);
            si.dwFlags = STARTF_USESTDHANDLES;
            si.hStdOutput = out.Get();
            si.hStdError = err.Get();
            std::wstring commandLine = L"\"" + bin_ + L"\\Melvane_Setup.exe\" " + args;
            PROCESS_INFORMATION pi{};
            if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
                ADD_FAILURE() << "cannot start the installer: " << ::GetLastError();
                return run;
            }
            Utils::UniqueHandle thread(pi.hThread);
            Utils::UniqueHandle process(pi.hProcess);
            if (::WaitForSingleObject(process.Get(), 120000) != WAIT_OBJECT_0) {
                ::TerminateProcess(process.Get(), 99);
                ADD_FAILURE() << "the installer did not end";
            }
            ::GetExitCodeProcess(process.Get(), &run.exitCode);
        }
        run.out = ReadFile(outPath);
        run.err = ReadFile(errPath);
        return run;
    }

    std::vector<Json::Value> Records() const
    {
        const std::string settings = DefaultDataFolder(AppName()) + AppName() + "_TKSConfigure.ini";
        return collector_.Records(ReadIni(settings, "Base", "DistinctId"));
    }

    Collector collector_{"ok"};
    TempFolder folder_;
    int runs_ = 0;
    std::string id_;
    std::string suffix_;
    std::wstring bin_;
    std::wstring apps_;
    std::wstring product_;
};

TEST_F(SilentInstallTest, InstallsOnACleanMachineThenUpdatesTheInstallationFound)
{
    const std::wstring log = folder_.WidePath() + L"setup.log";
    const Outcome first = Install(L"-silent \"-instdir=" + apps_ + L"\" \"-log=" + log + L"\"");
    EXPECT_EQ(first.exitCode, 0u) << first.out << first.err;
    EXPECT_TRUE(Utils::FileExists(product_ + L"\\Melvane.exe"));
    EXPECT_FALSE(Utils::FileExists(product_ + L"\\__Package_Melvane.exe"));
    EXPECT_EQ(RegistryValue(L"InstallPath"), product_);
    EXPECT_EQ(RegistryValue(L"UnInstallEp"), product_ + L"\\uninst.ep");
    EXPECT_TRUE(Contains(ReadFile(product_ + L"\\set.ini"), "AppName=Melvane"));
    // Output to a file: the result line only, no progress, no events.
    EXPECT_EQ(first.out, Utf8(L"Melvane_Setup: installed into " + product_ + L" (exit code 0)\r\n"));
    EXPECT_EQ(first.err, "");

    const std::string text = ReadFile(log);
    for (const std::string& part : {std::string("(wWinMain)"), std::string("Melvane_Setup 1.7.9"),
                                    "command line: \"" + Utf8(bin_), "DownloadUrl=" + DlServer::Base(),
                                    std::string("DownloadType=1 DownloadScale=0.7"), std::string("event 1001 1 "),
                                    std::string("event 1003 0 "), std::string("event 2001 "),
                                    std::string("event 2003 0 "), std::string("installed into"),
                                    std::string("exit code 0\r\n")}) {
        EXPECT_TRUE(Contains(text, part)) << part << "\n" << text;
    }
    // Trace lines of the workers reach the file as well.
    EXPECT_TRUE(Contains(text, "(CDownloadInstaller::Start)")) << text;

    // The reports the window makes for these events, in one post at exit.
    const std::vector<Json::Value> records = Records();
    std::vector<std::string> names;
    for (const Json::Value& record : records) names.push_back(record["properties"]["tk_task_name"].asString());
    EXPECT_EQ(names, (std::vector<std::string>{u8"下载器启动", u8"开始下载大包", u8"大包下载完毕", u8"安装成功"}));
    for (const Json::Value& record : records) EXPECT_EQ(record["properties"]["tkc_ab"], "IN");
    EXPECT_EQ(collector_.Requests(ReadIni(DefaultDataFolder(AppName()) + AppName() + "_TKSConfigure.ini", "Base",
                                          "DistinctId"))
                  .size(),
              1u);

    // The second run finds the installation, removes the old version and
    // installs into the same folder; events on standard output, the log in
    // the temporary folder.
    const Outcome second = Install(L"/S -events");
    EXPECT_EQ(second.exitCode, 0u) << second.out << second.err;
    EXPECT_TRUE(Contains(second.out, "5003 ")) << second.out;
    EXPECT_TRUE(Contains(second.out, "\r\n1001 1 \r\n")) << second.out;
    EXPECT_TRUE(Contains(second.out, "\r\n2003 0 \r\n")) << second.out;
    EXPECT_TRUE(Contains(second.out, "installed into " + Utf8(product_))) << second.out;
    EXPECT_TRUE(Utils::FileExists(product_ + L"\\Melvane.exe"));
    const std::string defaultLog = ReadFile(NewestDefaultLog());
    EXPECT_TRUE(Contains(defaultLog, "/S -events")) << defaultLog;
    EXPECT_TRUE(Contains(defaultLog, "event 5003 ")) << defaultLog;
    EXPECT_TRUE(Contains(defaultLog, "exit code 0\r\n")) << defaultLog;
}

TEST_F(SilentInstallTest, FailuresEndWithTheirExitCodeAndSayWhy)
{
    // The demo product running blocks the install.
    const std::wstring running = folder_.WidePath() + L"Melvane.exe";
    ASSERT_TRUE(::CopyFileW((TestFolder() + L"\\Melvane.exe").c_str(), running.c_str(), FALSE));
    std::wstring productLine = L"\"" + running + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(::CreateProcessW(nullptr, productLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    Utils::UniqueHandle productThread(pi.hThread);
    Utils::UniqueHandle product(pi.hProcess);
    ::WaitForInputIdle(product.Get(), 10000);
    const Outcome blocked = Install(L"-silent \"-instdir=" + apps_ + L"\"");
    ::TerminateProcess(product.Get(), 0);
    ::WaitForSingleObject(product.Get(), 10000);
    EXPECT_EQ(blocked.exitCode, 4u) << blocked.out;
    EXPECT_TRUE(Contains(blocked.out, u8"正在运行")) << blocked.out;

    struct Case {
        const char* name;
        std::wstring args;
        const wchar_t* sample;
        DWORD exitCode;
        std::vector<std::string> inLog;
    };
    const std::string missing = DlServer::Base() + "/missing-" + id_ + ".exe";
    const Case cases[] = {
        {"404", L"-downloadurl=" + ToWide(missing), nullptr, 1, {"event 1004 ", missing, "404"}},
        {"package fails", L"", L"error", 2, {"event 2004 ", u8"磁盘写入失败", "exit code 2\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring log = folder_.WidePath() + ToWide(c.name) + L".log";
        ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", c.sample);
        const Outcome run = Install(L"-silent \"-instdir=" + apps_ + L"\" \"-log=" + log + L"\" " + c.args);
        ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", nullptr);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
        const std::string text = ReadFile(log);
        for (const std::string& part : c.inLog) EXPECT_TRUE(Contains(text, part)) << part << "\n" << text;
        EXPECT_FALSE(Utils::FileExists(product_ + L"\\__Package_Melvane.exe"));
        EXPECT_EQ(RegistryValue(L"InstallPath"), L"");
    }
}

TEST_F(SilentInstallTest, CommandLineAndLogProblems)
{
    // Unknown switches and switches without their value: exit 5, nothing done.
    const Outcome bad = Install(L"-silent -bogus -downloadtype /log=");
    EXPECT_EQ(bad.exitCode, 5u);
    EXPECT_TRUE(Contains(bad.err, "unknown switch: -bogus")) << bad.err;
    EXPECT_TRUE(Contains(bad.err, "-downloadtype needs a value")) << bad.err;
    EXPECT_TRUE(Contains(bad.err, "/log needs a path")) << bad.err;
    EXPECT_TRUE(Contains(bad.err, "usage: ")) << bad.err;
    EXPECT_FALSE(Utils::DirectoryExists(product_));

    // A log that cannot be written is reported once; the install goes on.
    const std::wstring unwritable = folder_.WidePath() + L"no-such-folder\\setup.log";
    const Outcome run = Install(L"/S \"/log=" + unwritable + L"\" \"-instdir=" + apps_ + L"\"");
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_TRUE(Utils::FileExists(product_ + L"\\Melvane.exe"));
    const size_t first = run.err.find(Utf8(unwritable));
    ASSERT_NE(first, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(Utf8(unwritable), first + 1), std::string::npos) << run.err;
    EXPECT_TRUE(Contains(ReadFile(NewestDefaultLog()), "exit code 0\r\n"));

    // A second instance ends at once with -1 and says nothing.
    Utils::SingleInstance first_instance(L"Installer_Melvane");
    ASSERT_TRUE(first_instance.Acquire());
    const Outcome second = Install(L"-silent -bogus");
    EXPECT_EQ(second.exitCode, static_cast<DWORD>(-1));
    EXPECT_EQ(second.out + second.err, "");
}

} // namespace
