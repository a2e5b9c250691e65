#include "TempFolder.h"
#include "Utils/FileSystem.h"
#include "Utils/Text.h"
#include "Utils/UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>
#include <string>
#include <vector>

namespace {

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Runs program with folder as its current folder; returns its output lines.
std::vector<std::string> RunIn(const std::wstring& program, const std::wstring& folder)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    EXPECT_TRUE(::CreatePipe(&read, &write, &inheritable, 0));
    Utils::UniqueHandle readEnd(read);
    Utils::UniqueHandle writeEnd(write);
    ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    PROCESS_INFORMATION info{};
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup,
                          &info)) {
        ADD_FAILURE() << "CreateProcessW failed: " << ::GetLastError();
        return {};
    }
    Utils::UniqueHandle process(info.hProcess);
    Utils::UniqueHandle thread(info.hThread);
    writeEnd.Reset();
    std::string output;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(read, buffer, sizeof(buffer), &got, nullptr) && got > 0) output.append(buffer, got);
    EXPECT_EQ(::WaitForSingleObject(process.Get(), 30000), WAIT_OBJECT_0);
    std::vector<std::string> lines;
    for (size_t at = 0; at < output.size();) {
        const size_t end = output.find('\n', at);
        std::string line = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end == std::string::npos ? output.size() : end + 1;
    }
    return lines;
}

// Installers run from the Downloads folder, where other downloads may leave
// DLLs named like system libraries. The program started there, with that
// folder also as its current folder, loads the system's copies only.
TEST(DllPlanting, SystemLibrariesComeFromTheSystemFolder)
{
    TempFolder downloads(L"Downloads");
    const std::wstring here = Utils::ModuleFolder();
    const std::wstring program = downloads.File(L"dll_search_probe.exe");
    ASSERT_TRUE(::CopyFileW((here + L"\\dll_search_probe.exe").c_str(), program.c_str(), FALSE));
    const wchar_t* const planted[] = {L"wtsapi32.dll", L"netapi32.dll", L"version.dll", L"dwmapi.dll"};
    for (const wchar_t* name : planted) {
        ASSERT_TRUE(::CopyFileW((here + L"\\planted.dll").c_str(), downloads.File(name).c_str(), FALSE));
    }

    // Wine prefers its own copy of a system library even when a file of that
    // name lies beside the program; asked to prefer files, it searches like
    // Windows, and a program importing these libraries statically then loads
    // the planted ones. The setting means nothing to Windows.
    wchar_t overrides[1024] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 1024);
    const std::wstring original = length < 1024 ? overrides : L"";
    const std::wstring preferFiles = L"wtsapi32,netapi32,version,dwmapi=n,b";
    ::SetEnvironmentVariableW(L"WINEDLLOVERRIDES", (original.empty() ? preferFiles : original + L";" + preferFiles).c_str());
    const std::vector<std::string> lines = RunIn(program, downloads.Path());
    ::SetEnvironmentVariableW(L"WINEDLLOVERRIDES", original.empty() ? nullptr : original.c_str());

    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        const std::wstring path = Lower(Utils::ToWide(line, CP_UTF8));
        EXPECT_EQ(path.rfind(Lower(system) + L"\\", 0), 0u) << line;
    }
    for (const wchar_t* name : planted) {
        EXPECT_FALSE(Utils::FileExists(downloads.File(std::wstring(name) + L".loaded")))
            << Utils::ToNarrow(name, CP_UTF8) << " was loaded from the program's folder";
    }
}

} // namespace
