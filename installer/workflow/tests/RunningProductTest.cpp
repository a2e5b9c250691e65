// The product an update waits for: only its program in the installation's
// folder counts, and a wait for it ends, whether it closes or not.
#include "RunningProduct.h"
#include "TempFolder.h"

#include "Utils/FileSystem.h"
#include "Utils/UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// The demo product copied to path and started there with args; its process.
Utils::UniqueHandle StartCopy(const std::wstring& path, const std::wstring& args, DWORD& id)
{
    // The copy overwrites any file already at path, and a failed copy or start gives back an empty
    // handle, which each test checks with ASSERT_TRUE before going on.
    if (!::CopyFileW((Utils::ModuleFolder() + L"\\Melvane.exe").c_str(), path.c_str(), FALSE)) {
        return Utils::UniqueHandle();
    }
    // The path is quoted so that spaces in the temporary folder do not split it. The command is
    // kept in a writable std::wstring because CreateProcessW may change the buffer it is given.
    std::wstring commandLine = L"\"" + path + L"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        return Utils::UniqueHandle();
    }
    ::CloseHandle(pi.hThread);
    ::WaitForInputIdle(pi.hProcess, 10000);
    // id is set only when the process has started; on either failure it keeps the caller's value.
    id = pi.dwProcessId;
    return Utils::UniqueHandle(pi.hProcess);
}

TEST(RunningProduct, OnlyTheProgramInTheInstallationsFolderCounts)
{
    TempFolder root(L"Installation");
    const std::wstring folder = root.Path() + L"\\Melvane";
    const std::wstring elsewhere = root.Path() + L"\\Elsewhere";
    ASSERT_TRUE(Utils::CreateDirectories(folder));
    ASSERT_TRUE(Utils::CreateDirectories(elsewhere));
    const struct {
        const char* name;
        std::wstring program;
        bool counts;
    } cases[] = {
        {"the product in the folder", folder + L"\\Melvane.exe", true},
        {"a program of its name elsewhere", elsewhere + L"\\Melvane.exe", false},
        {"another program in the folder", folder + L"\\Other.exe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD id = 0;
        Utils::UniqueHandle process = StartCopy(c.program, L"", id);
        ASSERT_TRUE(process);
        // The product is built for the same folder in every case, so Program() is always
        // folder\Melvane.exe. Only the first case, whose copy runs from that exact path, should
        // make Runs() true; a same-named program elsewhere or another program in the folder must
        // not.
        const RunningProduct product(folder);
        EXPECT_EQ(product.Program(), folder + L"\\Melvane.exe");
        EXPECT_EQ(product.Runs(), c.counts);
        ::TerminateProcess(process.Get(), 0);
        ::WaitForSingleObject(process.Get(), 10000);
        // Once the process has been killed and has finished, Runs() must be false in every case,
        // so the result follows the live process and is not fixed when the product is built.
        EXPECT_FALSE(product.Runs());
    }
}

TEST(RunningProduct, AWaitEndsWhenTheProductClosesAndGivesUpWhenItDoesNot)
{
    TempFolder folder(L"Melvane");
    const struct {
        const char* name;
        const wchar_t* args;
        bool ends;
    } cases[] = {
        {"a product that closes when asked", L"", true},
        {"a product that does not answer", L"-ignoreclose", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD id = 0;
        Utils::UniqueHandle process = StartCopy(folder.File(L"Melvane.exe"), c.args, id);
        ASSERT_TRUE(process);
        const RunningProduct product(folder.Path());
        ASSERT_TRUE(product.Runs());
        product.AskToClose();
        const DWORD begin = ::GetTickCount();
        // A product that closes must end the wait within 20000 ms and return true. One that stays
        // open must make a 1000 ms wait return false.
        EXPECT_EQ(product.WaitForExit(c.ends ? 20000 : 1000), c.ends);
        if (!c.ends) {
            // Unsigned DWORD subtraction still gives the right elapsed time if GetTickCount wraps.
            // This check shows the give-up case waited the whole timeout and did not return early.
            EXPECT_GE(::GetTickCount() - begin, 1000u);
        }
        // The real process must be signalled exactly when WaitForExit reported an end. The process
        // is then killed either way, so the second case leaves nothing running.
        EXPECT_EQ(::WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0, c.ends);
        ::TerminateProcess(process.Get(), 0);
        ::WaitForSingleObject(process.Get(), 10000);
    }
}

} // namespace
