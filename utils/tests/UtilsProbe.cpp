// Helper process for the utility tests: the other side of the single-instance
// and the debugger-output tests.
#include "Utils/HardDiskManager.h"
#include "Utils/Network.h"
#include "Utils/SingleInstance.h"
#include "Utils/Thread.h"
#include "Utils/Trace.h"

#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <string>

namespace {

// Prints 1 or 0 for whether it got the guard, and flushes so the parent's ReadLine sees it while
// this process keeps running.
int HoldGuard(const std::wstring& name)
{
    Utils::SingleInstance guard(name);
    std::printf("%d\n", guard.Acquire() ? 1 : 0);
    std::fflush(stdout);
    // Keep the guard until the parent closes our standard input.
    char buffer[64];
    DWORD read = 0;
    // Reading until end of file or failure keeps the guard alive exactly as long as the parent
    // keeps the pipe open.
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &read, nullptr) && read > 0) {
    }
    return 0;
}

int EmitTrace()
{
    TRACE(L"probe line %d\r\n", 42);
    // Fixed ids, date, tag and line number, so the test can look for one exact line, including a
    // seven-digit id and a literal percent sign passed as an argument.
    TraceLine(MELVANE_TRACE_PREFIX L"%ls\r\n", 1234567, 42, 2026, 1, 2, 3, 4, 5, 6, L"Tag::Fn", 7, L"100% done");
    int ran = 0;
    {
        // Each thread object ends with its block, so both functions have run or been dropped
        // before ran is checked.
        Utils::Thread named(&ran, L"ABDEF", [](void* arg) { ++*static_cast<int*>(arg); });
        named.Resume();
    }
    {
        Utils::Thread unnamed(&ran, L"", [](void* arg) { ++*static_cast<int*>(arg); });
        // The id is printed before the thread runs, so the test can match it against the name
        // reported to the debugger.
        std::printf("unnamed=%lu\n", static_cast<unsigned long>(unnamed.Id()));
        std::fflush(stdout);
        unnamed.Resume();
    }
    // 3 means at least one thread function did not run.
    return ran == 2 ? 0 : 3;
}

int CheckDisk(const std::wstring& directory)
{
    Utils::HardDiskManager disk;
    const bool ok = disk.CheckFreeSpace(directory);
    std::printf("ok=%d free=%llu total=%llu totalfree=%llu\n", ok ? 1 : 0, disk.freeBytesAvailable, disk.totalBytes,
                disk.totalFreeBytes);
    return 0;
}

int CheckNetwork()
{
    // The network check runs inside a single-threaded COM apartment, which is released before the
    // result is printed.
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 3;
    const int result = Utils::CheckNetwork();
    ::CoUninitialize();
    std::printf("result=%d\n", result);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"hold" && argc > 2) return HoldGuard(argv[2]);
    if (mode == L"trace") return EmitTrace();
    if (mode == L"disk" && argc > 2) return CheckDisk(argv[2]);
    if (mode == L"network") return CheckNetwork();
    // 2 means an unknown mode or a missing argument.
    return 2;
}
