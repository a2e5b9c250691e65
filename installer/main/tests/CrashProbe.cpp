// Starts analytics as the installer does, queues one report, installs the
// installer's crash filter and then crashes with an access violation: on the
// main thread, or with "worker" on a thread of its own.
#include "CrashFilter.h"
#include "EventReporting.h"

#include <windows.h>

#include <cwchar>
#include <thread>

namespace {

// Writes to a page reserved without access. (Not to address 0: Wine run as
// root can have the first pages of the address space mapped.)
void Crash()
{
    auto* page = static_cast<volatile int*>(::VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS));
    *page = 1;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    StartAnalytics();
    ReportTask(L"崩溃之前", 0.0f, L"", {});
    InstallCrashFilter();
    if (argc > 1 && std::wcscmp(argv[1], L"worker") == 0) {
        std::thread(Crash).join();
    } else {
        Crash();
    }
    return 0;
}
