#include "ChildProcess.h"
#include "DlServer.h"
#include "InstallerConfig.h"
#include "InstallerTestSupport.h"
#include "TrackerTestSupport.h"

#include "Utils/ComApartment.h"
#include "Utils/Digest.h"
#include "Utils/FileSystem.h"
#include "Utils/Network.h"
#include "Utils/Process.h"
#include "Utils/SingleInstance.h"
#include "Utils/SystemInfo.h"
#include "Utils/Text.h"
#include "Utils/UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kRegistryKey = L"Software\\TavikSoft\\Melvane";

std::string Utf8(const std::wstring& text)
{
    return Utils::ToNarrow(text, Utils::kUtf8CodePage);
}

// "X:" for the last drive letter the machine does not have.
std::wstring MissingDrive()
{
    const DWORD drives = ::GetLogicalDrives();
    for (int i = 25; i >= 3; --i) {
        if ((drives & (1u << i)) == 0) return std::wstring(1, static_cast<wchar_t>(L'A' + i)) + L":";
    }
    return {};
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

// The id of a process running the program at path; 0 when none does.
DWORD ProcessOf(const std::wstring& path)
{
    const std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
    DWORD id = 0;
    Utils::FindProcess([&](const Utils::ProcessEntry& entry) {
        if (::lstrcmpiW(entry.exeName, name.c_str()) != 0) return false;
        Utils::UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.id));
        wchar_t image[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        if (!process || !::QueryFullProcessImageNameW(process.Get(), 0, image, &size) ||
            ::lstrcmpiW(image, path.c_str()) != 0) {
            return false;
        }
        id = entry.id;
        return true;
    });
    return id;
}

// Waits at most ten seconds for the program at path to run, then ends it;
// false when it did not run.
bool EndProgram(const std::wstring& path)
{
    DWORD id = 0;
    for (int i = 0; i < 100 && (id = ProcessOf(path)) == 0; ++i) ::Sleep(100);
    Utils::UniqueHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
    if (!process) return false;
    ::TerminateProcess(process.Get(), 0);
    ::WaitForSingleObject(process.Get(), 10000);
    return true;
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
        // The network check depends on the machine; the tests that want it
        // ask for it.
        ::WritePrivateProfileStringW(L"Install", L"IsCheckNet", L"false", ini.c_str());
    }

    std::string AppName() const { return "Melvane" + suffix_; }

    // Starts the installer with standard output and error on out and err;
    // with neither, as a console program starts it: nothing redirected.
    Utils::UniqueHandle Start(const std::wstring& args, HANDLE out = nullptr, HANDLE err = nullptr)
    {
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        if (out || err) si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = out;
        si.hStdError = err;
        std::wstring commandLine = L"\"" + bin_ + L"\\Melvane_Setup.exe\" " + args;
        PROCESS_INFORMATION pi{};
        if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
            ADD_FAILURE() << "cannot start the installer: " << ::GetLastError();
            return Utils::UniqueHandle();
        }
        ::CloseHandle(pi.hThread);
        return Utils::UniqueHandle(pi.hProcess);
    }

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
            const Utils::UniqueHandle process = Start(args, out.Get(), err.Get());
            if (!process) return run;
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
    // A package that asks for the product to start at once: the silent mode
    // starts it only when told to.
    ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", L"startup:AutoStartup");
    const Outcome first = Install(L"-silent \"-instdir=" + apps_ + L"\" \"-log=" + log + L"\"");
    ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", nullptr);
    EXPECT_EQ(first.exitCode, 0u) << first.out << first.err;
    EXPECT_EQ(ProcessOf(product_ + L"\\Melvane.exe"), 0u);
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
    // installs into the same folder, keeping the language the installation
    // uses; events on standard output, the log in the temporary folder; the
    // product starts at the end.
    ASSERT_TRUE(::WritePrivateProfileStringW(L"Install", L"Language", L"zh-TW", (product_ + L"\\config.ini").c_str()));
    const Outcome second = Install(L"/S -events -startproduct");
    EXPECT_EQ(second.exitCode, 0u) << second.out << second.err;
    EXPECT_TRUE(EndProgram(product_ + L"\\Melvane.exe")) << "the product did not start";
    EXPECT_TRUE(Contains(second.out, "5003 ")) << second.out;
    EXPECT_TRUE(Contains(second.out, "\r\n1001 1 \r\n")) << second.out;
    EXPECT_TRUE(Contains(second.out, "\r\n2003 0 \r\n")) << second.out;
    EXPECT_TRUE(Contains(second.out, "installed into " + Utf8(product_))) << second.out;
    EXPECT_TRUE(Utils::FileExists(product_ + L"\\Melvane.exe"));
    EXPECT_TRUE(Contains(ReadFile(product_ + L"\\config.ini"), "Language=zh-TW"));
    const std::string defaultLog = ReadFile(NewestDefaultLog());
    EXPECT_TRUE(Contains(defaultLog, "/S -events")) << defaultLog;
    EXPECT_TRUE(Contains(defaultLog, "event 5003 ")) << defaultLog;
    EXPECT_TRUE(Contains(defaultLog, "exit code 0\r\n")) << defaultLog;
}

TEST_F(SilentInstallTest, FailuresEndWithTheirExitCodeAndSayWhy)
{
    // The product running blocks the install, and so does a copy of the old
    // version's uninstaller still at work (the demo product plays both).
    for (const wchar_t* name : {L"Melvane.exe", L"Melvane_un_asa.exe"}) {
        SCOPED_TRACE(Utf8(name));
        const std::wstring running = folder_.WidePath() + name;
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
    }

    // An install folder that cannot be made: below a file, or on a drive the
    // machine does not have.
    const std::wstring file = folder_.WidePath() + L"a-file";
    ASSERT_TRUE(::CloseHandle(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)));
    const std::wstring missingDrive = MissingDrive() + L"\\Apps";
    // A file where the product's folder would go.
    const std::wstring taken = folder_.WidePath() + L"taken";
    ASSERT_TRUE(Utils::CreateDirectories(taken));
    ASSERT_TRUE(::CloseHandle(::CreateFileW((taken + L"\\Melvane").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            0, nullptr)));

    struct Case {
        const char* name;
        std::wstring folder;  // -instdir
        const wchar_t* sample;
        std::wstring args;
        DWORD exitCode;
        std::vector<std::string> inLog;
        std::vector<std::string> inOut;
    };
    const std::string missing = DlServer::Base() + "/missing-" + id_ + ".exe";
    // A sign-in portal answers the package's address with its login page.
    const DlServer::Package portal = DlServer::Publish("portal-" + id_, 4096);
    DlServer::Script(portal.path, "[]", R"({"page": "<!DOCTYPE html><html><body>login</body></html>"})");
    const std::wstring portalUrl = DlServer::ProductUrl("portal-" + id_);
    const Case cases[] = {
        // The failure says its cause first: the server's, not the user's network.
        {"404", apps_, nullptr, L"-downloadurl=" + ToWide(missing), 1, {"event 1004 ", missing, "404", "server-error"},
         {u8"下载服务器出错（HTTP 404），并非您的网络问题", "the download from " + missing + " failed", "server-error)",
          "(exit code 1)"}},
        {"portal", apps_, nullptr, L"-downloadurl=" + portalUrl, 1, {"event 1004 ", "captive-portal"},
         {u8"当前网络需要登录，请在浏览器中完成登录后重试: the download from", "captive-portal)", "(exit code 1)"}},
        {"package fails", apps_, L"error", L"", 2, {"event 2004 ", u8"磁盘写入失败", "exit code 2\r\n"},
         {u8"the installation failed: 磁盘写入失败 (exit code 2)"}},
        // Values print whole: the crashed package's exit code is the access
        // violation's number.
        {"package crashes", apps_, L"crash", L"-events", 2, {"event 2004 3221225477 "},
         {"\r\n2002 0.1 \r\n", "\r\n2004 3221225477 ", "(exit code 2)"}},
        // The folder check names these before anything is made.
        {"folder below a file", file, nullptr, L"", 2, {u8"安装路径中有同名文件"},
         {Utf8(L"安装路径中有同名文件，请选择其他安装位置: " + file + L"\\Melvane (exit code 2)")}},
        {"a file in its place", taken, nullptr, L"", 2, {u8"安装路径中有同名文件"},
         {Utf8(L"安装路径中有同名文件，请选择其他安装位置: " + taken + L"\\Melvane (exit code 2)")}},
        {"missing drive", missingDrive, nullptr, L"", 2, {u8"所选磁盘不存在或未就绪"},
         {Utf8(L"所选磁盘不存在或未就绪，请选择其他安装位置: " + missingDrive + L"\\Melvane (exit code 2)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring log = folder_.WidePath() + ToWide(c.name) + L".log";
        ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", c.sample);
        const Outcome run = Install(L"-silent \"-instdir=" + c.folder + L"\" \"-log=" + log + L"\" " + c.args);
        ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", nullptr);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
        const std::string text = ReadFile(log);
        for (const std::string& part : c.inLog) EXPECT_TRUE(Contains(text, part)) << part << "\n" << text;
        for (const std::string& part : c.inOut) EXPECT_TRUE(Contains(run.out, part)) << part << "\n" << run.out;
        EXPECT_FALSE(Utils::FileExists(product_ + L"\\__Package_Melvane.exe"));
        EXPECT_EQ(RegistryValue(L"InstallPath"), L"");
    }
    EXPECT_FALSE(Utils::DirectoryExists(file));

    // The failure reports carry the cause as their last detail.
    std::vector<std::string> causes;
    for (const Json::Value& record : Records()) {
        if (record["properties"]["tk_task_name"].asString() != u8"下载失败原因") continue;
        const std::string detail = record["properties"]["tk_reason"].asString();
        const size_t at = detail.find(u8"6.诊断=");
        if (at != std::string::npos) causes.push_back(detail.substr(at + std::string(u8"6.诊断=").size()));
    }
    EXPECT_EQ(causes, (std::vector<std::string>{"server-error", "captive-portal"}));
}

TEST_F(SilentInstallTest, AFailedUninstallEndsWithThreeAndKeepsTheOldVersion)
{
    const Outcome installed = Install(L"-silent \"-instdir=" + apps_ + L"\"");
    ASSERT_EQ(installed.exitCode, 0u) << installed.out;

    // The old version's uninstaller reports a failure, by its state or by an
    // error line: nothing is downloaded and the old version stays.
    struct Case {
        const wchar_t* mode;
        std::string text;
    };
    const Case cases[] = {{L"fail", u8"安装包卸载失败"}, {L"error", u8"卸载程序被拒绝访问"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.mode));
        const std::wstring log = folder_.WidePath() + L"uninstall-" + c.mode + L".log";
        ::SetEnvironmentVariableW(L"MELVANE_SAMPLE_UNINSTALL", c.mode);
        const Outcome run = Install(L"-silent \"-log=" + log + L"\"");
        ::SetEnvironmentVariableW(L"MELVANE_SAMPLE_UNINSTALL", nullptr);
        EXPECT_EQ(run.exitCode, 3u) << run.out;
        EXPECT_TRUE(Contains(run.out, "the old version's uninstall failed with code 0 (" + c.text + ") (exit code 3)"))
            << run.out;
        const std::string text = ReadFile(log);
        EXPECT_TRUE(Contains(text, "event 5005 0 " + c.text)) << text;
        EXPECT_FALSE(Contains(text, "event 1001 ")) << text;
        EXPECT_TRUE(Utils::FileExists(product_ + L"\\Melvane.exe"));
        EXPECT_EQ(RegistryValue(L"InstallPath"), product_);
    }
}

// An update (-insnew) waits only for the product of the installation it
// replaces, and not without end: a program of its name elsewhere is not
// waited for; the product itself still running after the limit ends the
// run with 4 and a line that names it, the old version kept.
TEST_F(SilentInstallTest, AnUpdateWaitsForItsOwnProductOnlyAndNotForever)
{
    const Outcome installed = Install(L"-silent \"-instdir=" + apps_ + L"\"");
    ASSERT_EQ(installed.exitCode, 0u) << installed.out;
    const std::wstring elsewhere = folder_.WidePath() + L"Elsewhere";
    ASSERT_TRUE(Utils::CreateDirectories(elsewhere));
    ASSERT_TRUE(::CopyFileW((TestFolder() + L"\\Melvane.exe").c_str(), (elsewhere + L"\\Melvane.exe").c_str(), FALSE));
    const struct {
        const char* name;
        std::wstring program;
        DWORD exitCode;
        std::string out;
    } cases[] = {
        {"a program of its name elsewhere", elsewhere + L"\\Melvane.exe", 0,
         "installed into " + Utf8(product_) + " (exit code 0)"},
        {"the installation's product, not ending", product_ + L"\\Melvane.exe", 4,
         Utf8(L"正在运行，请退出程序后再安装: " + product_ + L"\\Melvane.exe did not end within 2 s (exit code 4)")},
    };
    ::SetEnvironmentVariableW(L"MELVANE_PRODUCT_EXIT_LIMIT_MS", L"2000");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring commandLine = L"\"" + c.program + L"\" -ignoreclose";
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        Utils::UniqueHandle thread(pi.hThread);
        Utils::UniqueHandle product(pi.hProcess);
        ::WaitForInputIdle(product.Get(), 10000);
        const std::wstring log = folder_.WidePath() + L"update-" + std::to_wstring(c.exitCode) + L".log";
        const Outcome run = Install(L"-silent -insnew=true \"-log=" + log + L"\"");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
        EXPECT_TRUE(Contains(run.out, c.out)) << run.out;
        // The product kept running throughout; the old version went only
        // where the update went on.
        EXPECT_EQ(::WaitForSingleObject(product.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_EQ(Contains(ReadFile(log), "event 5002 "), c.exitCode == 0) << ReadFile(log);
        EXPECT_TRUE(Utils::FileExists(product_ + L"\\uninst.ep"));
        ::TerminateProcess(product.Get(), 0);
        ::WaitForSingleObject(product.Get(), 10000);
    }
    ::SetEnvironmentVariableW(L"MELVANE_PRODUCT_EXIT_LIMIT_MS", nullptr);
}

// A relative -instdir is taken from the current folder, as the person who
// typed it means it, and recorded in full.
TEST_F(SilentInstallTest, ARelativeInstallFolderIsTakenFromTheCurrentFolder)
{
    wchar_t current[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, current);
    ASSERT_TRUE(::SetCurrentDirectoryW(folder_.WidePath().c_str()));
    const Outcome run = Install(L"-silent -instdir=Apps");
    ::SetCurrentDirectoryW(current);
    EXPECT_EQ(run.exitCode, 0u) << run.out;
    EXPECT_EQ(RegistryValue(L"InstallPath"), product_);
    EXPECT_TRUE(Utils::FileExists(product_ + L"\\Melvane.exe"));
}

// Install folders that cannot work are refused before anything is made or
// downloaded, each with a message that names the problem and exit code 2; a
// folder with blanks around it is used without them.
TEST_F(SilentInstallTest, RefusesUnusableInstallFoldersBeforeDownloading)
{
    const std::wstring base = folder_.WidePath();
    ASSERT_TRUE(WriteFileBytes(base + L"file.txt", "a file\r\n"));
    // A drive letter the prefix does not map.
    wchar_t missing = L'\0';
    for (wchar_t letter = L'Y'; letter > L'D' && !missing; --letter) {
        if ((::GetLogicalDrives() & (1u << (letter - L'A'))) == 0) missing = letter;
    }
    ASSERT_TRUE(missing);
    struct Case {
        std::wstring instdir;
        std::string message;  // "" for an install that goes ahead
        std::wstring created;
    };
    const Case cases[] = {
        {L"   ", u8"请选择安装位置", L""},
        {base + L"a|b", u8"无效路径：文件夹名称不能包含", base + L"a|b"},
        {base + L"dot.", u8"无效路径：文件夹名称不能包含", base + L"dot"},
        // (A device name reads as existing: nothing to look for.)
        {base + L"CON", u8"系统保留的名称", L""},
        {base + L"aux.txt\\Apps", u8"系统保留的名称", L""},
        {base + std::wstring(230, L'x'), u8"安装路径过长", base + std::wstring(230, L'x')},
        {std::wstring(1, missing) + L":\\Apps", u8"所选磁盘不存在或未就绪", L""},
        {base + L"file.txt\\Apps", u8"安装路径中有同名文件", L""},
        {L"  " + apps_ + L"\\  ", "", product_ + L"\\Melvane.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utils::ToNarrow(c.instdir, CP_UTF8));
        const std::wstring log = base + L"folder.log";
        ::DeleteFileW(log.c_str());
        const Outcome run = Install(L"-silent \"-instdir=" + c.instdir + L"\" \"-log=" + log + L"\"");
        const std::string text = ReadFile(log);
        if (c.message.empty()) {
            EXPECT_EQ(run.exitCode, 0u) << run.out;
            EXPECT_TRUE(Utils::FileExists(c.created));
            EXPECT_EQ(RegistryValue(L"InstallPath"), product_);
            continue;
        }
        EXPECT_EQ(run.exitCode, 2u) << run.out;
        EXPECT_TRUE(Contains(run.out, c.message)) << run.out;
        EXPECT_TRUE(Contains(text, c.message)) << text;
        EXPECT_FALSE(Contains(text, "DL_TYPE=")) << text;
        if (!c.created.empty()) {
            EXPECT_EQ(::GetFileAttributesW(c.created.c_str()), INVALID_FILE_ATTRIBUTES);
        }
        EXPECT_TRUE(DlServer::Requests("/software/" + id_).empty()) << "a refused folder asked the server";
    }
    EXPECT_FALSE(DlServer::Requests("/software/" + id_).empty()) << "the last case downloads";
}

// A package that reports a folder too long for any record: the records go to
// the folder in use, and nothing lands anywhere else.
TEST_F(SilentInstallTest, AnOverLongFolderFromThePackageIsIgnored)
{
    wchar_t current[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, current);
    const std::wstring work = folder_.WidePath() + L"cwd";
    ASSERT_TRUE(Utils::CreateDirectories(work));
    ASSERT_TRUE(::SetCurrentDirectoryW(work.c_str()));
    ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", L"longpath");
    const std::wstring log = folder_.WidePath() + L"longpath.log";
    const Outcome run = Install(L"-silent \"-instdir=" + apps_ + L"\" \"-log=" + log + L"\"");
    ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", nullptr);
    ::SetCurrentDirectoryW(current);
    EXPECT_EQ(run.exitCode, 0u) << run.out;
    EXPECT_EQ(RegistryValue(L"InstallPath"), product_);
    EXPECT_TRUE(Contains(ReadFile(product_ + L"\\set.ini"), "AppName=Melvane"));
    EXPECT_TRUE(Contains(ReadFile(product_ + L"\\config.ini"), "Language="));
    EXPECT_TRUE(Contains(ReadFile(log), u8"the package's folder is ignored (安装路径过长")) << ReadFile(log);
    // The installer's current folder and its own folder hold nothing new.
    EXPECT_TRUE(::RemoveDirectoryW(work.c_str())) << "files were left in the current folder";
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((bin_ + L"\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
        const std::wstring name = found.cFileName;
        EXPECT_TRUE(name == L"." || name == L".." || name == L"Melvane_Setup.exe" || name == L"TavikInstallerConfig.ini")
            << Utils::ToNarrow(name, CP_UTF8);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// With the download address out of reach, the configured file name and
// digest name the package beside the installer, but the configuration file
// lies where anybody may put one: its digest stands only for a package signed
// by the publisher in force. With none (this build has none), a matching file
// is not used either, with one trace line, and the download is tried (and
// fails). (A publisher's package installed this way: PackageSwap, label
// cache.)
TEST_F(SilentInstallTest, OfflineTheConfiguredDigestAloneNamesNoPackage)
{
    const std::wstring ini = bin_ + L"\\TavikInstallerConfig.ini";
    Configure(L"http://127.0.0.1:1/software/" + ToWide(id_));
    ::WritePrivateProfileStringW(L"Install", L"PackageFileName", L"Melvane_full.exe", ini.c_str());
    const std::string md5 = Utils::FileMd5Hex(TestFolder() + L"\\sample-package.exe");
    const std::wstring beside = bin_ + L"\\Melvane_full.exe";
    ASSERT_TRUE(::CopyFileW((TestFolder() + L"\\sample-package.exe").c_str(), beside.c_str(), FALSE));
    const struct {
        std::string digest;
        const char* trace;
    } cases[] = {
        {md5, "the configured package digest is not used: no publisher is required"},
        {std::string(32, 'a'), "the configured package digest is not used: no publisher is required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digest);
        ::WritePrivateProfileStringW(L"Install", L"PackageMd5", ToWide(c.digest).c_str(), ini.c_str());
        const std::wstring log = folder_.WidePath() + L"offline.log";
        ::DeleteFileW(log.c_str());
        const Outcome run = Install(L"-silent \"-instdir=" + apps_ + L"\" \"-log=" + log + L"\"");
        EXPECT_EQ(run.exitCode, 1u) << run.out;
        EXPECT_TRUE(Contains(ReadFile(log), c.trace)) << ReadFile(log);
        EXPECT_FALSE(Contains(ReadFile(log), "the package beside the installer is used")) << ReadFile(log);
        EXPECT_TRUE(Utils::FileExists(beside));
    }
    EXPECT_TRUE(RegistryValue(L"InstallPath").empty());
}

// Asked to check the network, the silent mode asks the system as the window
// does and goes on only when the answer is not a definite "no". (A machine
// without any network is tried by silent_isolated_offline.)
TEST_F(SilentInstallTest, ChecksTheNetworkWhenAsked)
{
    int network = 0;
    {
        const Utils::ComApartment com;
        network = Utils::CheckNetwork();
    }
    const std::wstring log = folder_.WidePath() + L"network.log";
    const Outcome run = Install(L"-silent -ischecknet=true \"-instdir=" + apps_ + L"\" \"-log=" + log + L"\"");
    char checked[64];
    std::snprintf(checked, sizeof(checked), "network check 0x%x\r\n", static_cast<unsigned>(network));
    const std::string text = ReadFile(log);
    EXPECT_TRUE(Contains(text, checked)) << text;
    if (network < Utils::kNetworkPoor) {
        EXPECT_EQ(run.exitCode, 0u) << run.out;
    } else {
        EXPECT_EQ(run.exitCode, 1u) << run.out;
        EXPECT_TRUE(Contains(run.out, u8"当前网络环境较差，请在网络通畅时进行安装 (exit code 1)")) << run.out;
    }
}

// The text of row y of a console screen buffer, without trailing blanks.
std::wstring ConsoleRow(HANDLE screen, SHORT y)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(screen, &info);
    std::wstring row(static_cast<size_t>(info.dwSize.X), L' ');
    DWORD read = 0;
    ::ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read);
    row.resize(read);
    while (!row.empty() && row.back() == L' ') row.pop_back();
    return row;
}

// Started from a console with nothing redirected, as from a command prompt,
// the silent mode writes into that console: its progress on one line that
// it rewrites, then the result line below it.
TEST_F(SilentInstallTest, ShowsItsProgressOnOneConsoleLine)
{
    // A console of the test's own, wide enough for the result line.
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
    Utils::UniqueHandle screen(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(::SetConsoleScreenBufferSize(screen.Get(), COORD{400, 50})) << ::GetLastError();

    // Ten install steps, 300 ms apart: the first row is read meanwhile.
    ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", L"slow");
    const Utils::UniqueHandle installer = Start(L"-silent \"-instdir=" + apps_ + L"\"");
    ::SetEnvironmentVariableW(L"MELVANE_SAMPLE", nullptr);
    ASSERT_TRUE(installer);
    std::vector<std::wstring> shown;
    const DWORD started = ::GetTickCount();
    DWORD wait = WAIT_TIMEOUT;
    while (wait == WAIT_TIMEOUT && ::GetTickCount() - started < 120000) {
        const std::wstring row = ConsoleRow(screen.Get(), 0);
        if (shown.empty() || shown.back() != row) shown.push_back(row);
        wait = ::WaitForSingleObject(installer.Get(), 20);
    }
    if (wait != WAIT_OBJECT_0) {
        ::TerminateProcess(installer.Get(), 99);
        ::WaitForSingleObject(installer.Get(), 10000);
        FAIL() << "the installer did not end";
    }
    DWORD exitCode = 99;
    ::GetExitCodeProcess(installer.Get(), &exitCode);
    EXPECT_EQ(exitCode, 0u);

    EXPECT_EQ(ConsoleRow(screen.Get(), 0), L"Installing 100%");
    EXPECT_EQ(ConsoleRow(screen.Get(), 1), L"Melvane_Setup: installed into " + product_ + L" (exit code 0)");
    EXPECT_EQ(ConsoleRow(screen.Get(), 2), L"");
    int installing = 0;
    for (const std::wstring& row : shown) installing += row.rfind(L"Installing ", 0) == 0 ? 1 : 0;
    EXPECT_GE(installing, 3) << Utf8(shown.back());
}

// Every configuration switch the installer knows is taken in silent mode:
// one install given all of them, each with a value the install can go on
// with.
TEST_F(SilentInstallTest, TakesEveryConfigurationSwitch)
{
    // A product of its own: the install downloads from the switch's address.
    const std::string other = id_ + "-switch";
    ASSERT_TRUE(::CopyFileW((TestFolder() + L"\\sample-package.exe").c_str(),
                            (DlServer::Root() + L"\\" + ToWide(other) + L".exe").c_str(), FALSE));
    DlServer::SetProduct(other, other + ".exe");
    const std::wstring base = ToWide(DlServer::Base());
    const std::map<std::wstring, std::wstring> values = {
        {L"-downloadurl", base + L"/software/" + ToWide(other)},
        {L"-downloadtype", L"3"},
        {L"-downloadscale", L"0.5"},
        {L"-ischecknet", L"false"},
        {L"-isenableanalytics", L"true"},
        {L"-dlappnamesuffix", ToWide(suffix_)},
        {L"-dlappversion", L"2.0"},
        {L"-instcmd", L"-fromswitch=1"},
        {L"-language", L"1"},
        {L"-insnew", L"false"},
        {L"-earlydownload", L"false"},
        {L"-probeurl", base + L"/connectivity-probe.txt"},
        {L"-manualdownloadurl", base + L"/manual-download.html"},
    };
    const std::wstring log = folder_.WidePath() + L"switches.log";
    std::wstring args = L"-silent \"-instdir=" + apps_ + L"\" \"-log=" + log + L"\"";
    for (const std::wstring& name : InstallerConfig::SwitchNames()) {
        const auto value = values.find(name);
        if (value == values.end()) {
            ADD_FAILURE() << "no value to try " << Utf8(name) << " with";
            continue;
        }
        args += L" \"" + name + L"=" + value->second + L"\"";
    }
    const Outcome run = Install(args);
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    const std::string text = ReadFile(log);
    EXPECT_TRUE(Contains(text, "DownloadUrl=" + DlServer::Base() + "/software/" + other)) << text;
    EXPECT_TRUE(Contains(text, "DownloadType=3 DownloadScale=0.5")) << text;
    EXPECT_TRUE(Contains(ReadFile(product_ + L"\\install.log"), "-fromswitch=1\r\n"));
    EXPECT_FALSE(DlServer::Requests("/software/" + other).empty());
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
